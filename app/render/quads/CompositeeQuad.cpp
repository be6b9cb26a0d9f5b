/*
 * Keeps four corner vertices together as one quad and reports their changes to a delegate. A
 * vertex that moves calls compQuadVertexUpdated(), which in rectangle mode brings two neighbours
 * along before bangDelegate() passes the news on. Bulk setters move the corners with output off,
 * so the vertices do not report one by one. valLock_ covers the corner references and multi-corner
 * writes, delegateLock_ covers the delegate reference, and the delegate is called with neither
 * held. The overlay colours are separate, process-wide state: an immutable dictionary that is
 * replaced whole under its own lock.
 */
#include "app/render/quads/CompositeeQuad.h"

#include "app/foundation/additions/DictionaryAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace {
struct Corner {
    const char* name;
    gfx::Point point;
};
// The order is the index order used by kKeys, corner() and the point arrays below: 0 top left, 1
// top right, 2 bottom left, 3 bottom right. With y up, the top corners have the larger y.
constexpr Corner kCorners[4] = {
    {"Top Left", {50, 480}}, {"Top Right", {640, 430}}, {"Bottom Left", {0, 50}}, {"Bottom Right", {590, 0}}};

Value rgba(double r, double g, double b, double a) {
    return Value::dictionary({{"$rgba", Value::array({r, g, b, a})}});
}

std::mutex& colorLock() {
    static auto* m = new std::mutex;
    return *m;
}

// Callers hold colorLock() while they use the returned reference, including the first call, which
// builds the dictionary. It starts from the defaults, so a key that the stored set lacks still has
// a colour.
std::shared_ptr<const Value>& colorSlot() {
    static auto* slot = new std::shared_ptr<const Value>([] {
        Value dict = CompositeeQuad::defaultCompQuadColorDict();
        Value stored = UserDefaults::standard().objectForKey("colors");
        if (!stored.isNull())
            if (auto colors = keyedarchive::unarchiveStored(stored); colors && colors->isDictionary())
                if ((*colors)["compQuadColorDict"].isDictionary())
                    dicts::recursivelyAddThisDict(dict, (*colors)["compQuadColorDict"]);
        return std::make_shared<const Value>(std::move(dict));
    }());
    return *slot;
}
}  // namespace

Value CompositeeQuad::defaultCompQuadColorDict() {
    return Value::dictionary({{"vertexColor", rgba(0, 0, 0, 1)},
                              {"inspVertexColor", rgba(1, 1, 0, 1)},
                              {"overQuadColor", rgba(1, 0.957919, 0, 0.25)},
                              {"outputVertexColor", rgba(1, 0, 0, 1)},
                              {"outputInspVertexColor", rgba(0.980717, 0.992369, 1, 1)},
                              {"outputOverQuadColor", rgba(1, 0.957919, 0, 0.5)}});
}

std::shared_ptr<const Value> CompositeeQuad::compQuadColorDict() {
    // The lock covers only the copy of the pointer. A reader keeps the dictionary it got,
    // unchanged, however many edits are published afterwards.
    std::lock_guard lk(colorLock());
    return colorSlot();
}

void CompositeeQuad::setCompQuadColor(const std::string& key, const Value& color) {
    // The defaults double as the list of known keys: a key that is null there is refused.
    if (!color.isDictionary() || defaultCompQuadColorDict()[key].isNull()) return;
    {
        std::lock_guard lk(colorLock());
        // Copying, changing and publishing happen under one lock, so two threads that set
        // different keys do not lose each other's colour.
        Value next = *colorSlot();
        next.set(key, color);
        colorSlot() = std::make_shared<const Value>(std::move(next));
    }
    // Posted after the lock is released, because an observer that reads the colours takes the same
    // non-recursive mutex.
    NotificationCenter::defaultCenter().post(KXRedrawCompQuadNotification);
}

void CompositeeQuad::mergeStoredCompQuadColors(const Value& stored) {
    if (!stored.isDictionary()) return;
    const Value defaults = defaultCompQuadColorDict();
    {
        std::lock_guard lk(colorLock());
        Value next = *colorSlot();
        for (const auto& [key, color] : defaults.asDictionary())
            if (keyedarchive::isColorValue(stored[key])) next.set(key, stored[key]);
        colorSlot() = std::make_shared<const Value>(std::move(next));
    }
    NotificationCenter::defaultCenter().post(KXRedrawCompQuadNotification);
}

Ref<CompositeeQuad> CompositeeQuad::create() {
    auto quad = makeObject<CompositeeQuad>();
    // The corners are wired up here and not in the constructor, because each needs a reference to
    // the finished quad as its parent and delegate.
    for (int i = 0; i < 4; ++i) {
        auto v = CompositeeQuadVertex::createWithPoint(kCorners[i].point, quad);
        v->setVertexName(kCorners[i].name);
        v->setDelegate(std::static_pointer_cast<CompositeeQuadVertexDelegate>(quad));
        quad->corners_[size_t(i)] = v;
    }
    return quad;
}

void CompositeeQuad::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        // The delegate goes first, so nothing the corners raise during their own teardown reaches
        // it. deleted_ is set only after the corners are done.
        std::lock_guard lk(delegateLock_);
        delegate_.reset();
    }
    for (const auto& c : corners())
        if (c) c->prepareToBeDeleted();
    deleted_ = true;
    Object::prepareToBeDeleted();
}

Ref<CompositeeQuadVertex> CompositeeQuad::corner(int i) const {
    std::lock_guard lk(valLock_);
    return corners_[size_t(i)];
}

// Returns a copy of the references, so callers can use the vertices without holding valLock_ and
// without risk of locking it twice.
std::array<Ref<CompositeeQuadVertex>, 4> CompositeeQuad::corners() const {
    std::lock_guard lk(valLock_);
    return corners_;
}

Value CompositeeQuad::createSnapshot() const {
    if (deleted_) return Value();
    Value snap = Value::dictionary();
    const auto cs = corners();
    for (int i = 0; i < 4; ++i)
        if (cs[size_t(i)]) snap.set(kKeys[i], cs[size_t(i)]->createSnapshot());
    return snap;
}

void CompositeeQuad::loadSnapshot(const Value& snapshot) {
    if (deleted_) return;
    const auto cs = corners();
    // Each corner that moves reports for itself here, unlike in setVertices(), which reports once
    // for all four.
    for (int i = 0; i < 4; ++i) {
        if (!cs[size_t(i)]) continue;
        // A corner missing from the snapshot has its receivers reset but keeps its position, since
        // a vertex's resetToDefault() leaves the point alone.
        if (snapshot.isDictionary() && snapshot[kKeys[i]].isDictionary())
            cs[size_t(i)]->loadSnapshot(snapshot[kKeys[i]]);
        else
            cs[size_t(i)]->resetToDefault();
    }
}

Value CompositeeQuad::vertices() const {
    if (deleted_) return Value();
    Value out = Value::dictionary();
    const auto cs = corners();
    for (int i = 0; i < 4; ++i)
        if (cs[size_t(i)]) out.set(kKeys[i], quadpoints::pointString(cs[size_t(i)]->point()));
    return out;
}

void CompositeeQuad::setVertices(const Value& vertices) {
    if (deleted_ || !vertices.isDictionary()) return;
    std::array<gfx::Point, 4> points;
    for (int i = 0; i < 4; ++i) {
        const Value& v = vertices[kKeys[i]];
        auto p = v.isString() ? quadpoints::parsePointString(v.asString()) : std::nullopt;
        if (!p) return;  // all four or nothing
        points[size_t(i)] = *p;
    }
    {
        // Output is off for these moves: a vertex that reported now would enter
        // compQuadVertexUpdated(), which in rectangle mode locks valLock_ again and would
        // deadlock.
        std::lock_guard lk(valLock_);
        for (int i = 0; i < 4; ++i)
            if (corners_[size_t(i)]) corners_[size_t(i)]->setPoint(points[size_t(i)], false);
    }
    bangDelegate();
}

void CompositeeQuad::setRect(const gfx::Rect& r) {
    if (deleted_) return;
    // Negative sizes are turned round first: x 100 with width -40 gives left 60 and right 100.
    const double left = r.width() >= 0 ? r.x() : r.x() + r.width();
    const double right = r.width() >= 0 ? r.x() + r.width() : r.x();
    const double bottom = r.height() >= 0 ? r.y() : r.y() + r.height();
    const double top = r.height() >= 0 ? r.y() + r.height() : r.y();
    // All four edges are checked before a corner moves, so one unacceptable edge leaves the whole
    // quad as it was.
    for (double v : {left, right, bottom, top})
        if (!quadpoints::acceptable(v)) return;
    const gfx::Point points[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    std::lock_guard lk(valLock_);
    for (int i = 0; i < 4; ++i)
        if (corners_[size_t(i)]) corners_[size_t(i)]->setPoint(points[i], false);
}

void CompositeeQuad::copyVerticesToArray(float* out) const {
    if (deleted_ || !out) return;
    std::lock_guard lk(valLock_);
    // This walks round the outline counter-clockwise instead of row by row as the corners are
    // stored. A new quad gives 0, 50, 590, 0, 640, 430, 50, 480.
    constexpr int order[4] = {2, 3, 1, 0};  // bottom-left, bottom-right, top-right, top-left
    for (int i = 0; i < 4; ++i) {
        const auto& c = corners_[size_t(order[i])];
        const gfx::Point p = c ? c->point() : gfx::Point{};
        out[2 * i] = float(p.x);
        out[2 * i + 1] = float(p.y);
    }
}

gfx::Rect CompositeeQuad::calculateBoundingRect() const {
    if (deleted_) return {};
    const auto cs = corners();
    gfx::Rect r;
    for (const auto& c : cs) {
        if (!c) return {};
        const gfx::Point p = c->point();
        // Each corner counts as a box of one by one, so a rightmost corner at x 20 puts the right
        // edge at 21, and coinciding corners still cover an area.
        r = r.unionWith(gfx::Rect(p.x, p.y, 1, 1));
    }
    return r;
}

void CompositeeQuad::compQuadVertexUpdated(CompositeeQuadVertex* vertex) {
    if (deleted_ || !vertex) return;
    // Each neighbour takes the one coordinate it shares with the moved corner, and the opposite
    // corner stays. Moving top left to {20, 400} sets top right's y to 400 and bottom left's x to
    // 20. Output is off, so the neighbours do not call back in while valLock_ is held.
    if (rectMode()) {
        std::lock_guard lk(valLock_);
        const auto& [tl, tr, bl, br] = corners_;
        const gfx::Point p = vertex->point();
        if (vertex == tl.get()) {
            tr->setPointY(p.y, false);
            bl->setPointX(p.x, false);
        } else if (vertex == tr.get()) {
            tl->setPointY(p.y, false);
            br->setPointX(p.x, false);
        } else if (vertex == bl.get()) {
            tl->setPointX(p.x, false);
            br->setPointY(p.y, false);
        } else if (vertex == br.get()) {
            tr->setPointX(p.x, false);
            bl->setPointY(p.y, false);
        }
    }
    bangDelegate();
}

void CompositeeQuad::compQuadVertexInspectUpdated(CompositeeQuadVertex*) {
    std::shared_ptr<CompositeeQuadDelegate> d;
    {
        // The weak reference becomes a strong one under the lock and is used after it, so the
        // delegate stays alive during the call and may itself call setDelegate().
        std::lock_guard lk(delegateLock_);
        d = delegate_.lock();
    }
    if (d) d->compositeeQuadNeedsRedraw(this);
}

void CompositeeQuad::bangDelegate() {
    if (deleted_) return;
    std::shared_ptr<CompositeeQuadDelegate> d;
    {
        std::lock_guard lk(delegateLock_);
        d = delegate_.lock();
    }
    if (d) d->compositeeQuadUpdated(this);
}

void CompositeeQuad::setUIItemDescription(const std::string& description) {
    static constexpr const char* kSuffix[4] = {" -> Top Left Vertex", " -> Top Right Vertex", " -> Bottom Left Vertex",
                                               " -> Bottom Right Vertex"};
    std::lock_guard lk(valLock_);
    for (int i = 0; i < 4; ++i)
        if (corners_[size_t(i)]) corners_[size_t(i)]->setUIItemDescription(description + kSuffix[i]);
}

void CompositeeQuad::inspectVertexAtIndex(int index) {
    if (deleted_) return;
    if (index >= 1 && index <= 4) {
        CompositeeQuadVertex::inspectThisObject(corner(index - 1));
    } else if (index == 0 || index == -1) {
        // uninspectAll() clears the vertices of every quad, so it is called only when this quad
        // has an inspected one; otherwise another quad's selection would be lost.
        if (inspectedVerticesCount() > 0) CompositeeQuadVertex::uninspectAll();
    }
}

void CompositeeQuad::inspectAllVertices() {
    CompositeeQuadVertex::uninspectAll();
    const auto cs = corners();
    // The first corner replaces the selection and the other three join it.
    CompositeeQuadVertex::inspectThisObject(cs[0]);
    for (int i = 1; i < 4; ++i) CompositeeQuadVertex::inspectThisObjectToo(cs[size_t(i)]);
}

void CompositeeQuad::inspectAllVerticesToo() {
    for (const auto& c : corners()) CompositeeQuadVertex::inspectThisObjectToo(c);
}

void CompositeeQuad::uninspectAllVertices() {
    for (const auto& c : corners())
        if (c) CompositeeQuadVertex::uninspectThisObject(c);
}

std::vector<Ref<CompositeeQuadVertex>> CompositeeQuad::inspectedVertices() const {
    std::vector<Ref<CompositeeQuadVertex>> out;
    if (deleted_) return out;
    for (const auto& c : corners())
        if (c && c->inspected()) out.push_back(c);
    return out;
}

int CompositeeQuad::inspectedVerticesCount() const { return int(inspectedVertices().size()); }

void CompositeeQuad::resetToDefault() {
    for (const auto& c : corners())
        if (c) c->resetToDefault();
}

void CompositeeQuad::setDelegate(const WeakRef<CompositeeQuadDelegate>& delegate) {
    if (deleted_) return;
    std::lock_guard lk(delegateLock_);
    delegate_ = delegate;
}
