/*
 * Holds one corner of a quad: its point, its name and a pair of value receivers, X and Y, that are
 * made only on demand. Points from setters, receivers, snapshots and group moves are range-checked
 * and, where output is asked for, go through bangDelegate(), which tells the delegate and then
 * echoes the point to the receivers. All vertices share one inspector, whose selection the static
 * methods change. Point, name, delegate and receivers have separate locks, and the delegate is
 * called with none of them held.
 */
#include "app/render/quads/CompositeeQuadVertex.h"

#include <charconv>
#include <cstdio>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/render/quads/CompositeeQuadVertexInspector.h"

namespace quadpoints {
std::string pointString(gfx::Point p) {
    // Seventeen significant digits bring a double back exactly: 0.1 is written as
    // 0.10000000000000001 and parses to the same value. A number takes at most 24 characters, so
    // the text fits in 52 plus the terminator.
    char buf[96];
    std::snprintf(buf, sizeof buf, "{%.17g, %.17g}", p.x, p.y);
    return buf;
}

// Takes one braced pair with spaces or tabs between the parts: " { +10 , 20 } " gives {10, 20},
// while "{10 20}" and "{10, 20} x" give nothing.
std::optional<gfx::Point> parsePointString(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
    };
    auto number = [&](double& out) {
        skip();
        // from_chars() does not accept a leading plus sign, so it is stepped over here.
        if (p < end && *p == '+') ++p;
        auto r = std::from_chars(p, end, out);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        skip();
        return true;
    };
    gfx::Point pt;
    skip();
    // The order of the tests matters: each look at a character comes after the check for the end,
    // and number() has already skipped the blanks behind its value.
    if (p == end || *p++ != '{' || !number(pt.x) || p == end || *p++ != ',' || !number(pt.y) || p == end || *p++ != '}')
        return std::nullopt;
    skip();
    if (p != end || !acceptable(pt.x) || !acceptable(pt.y)) return std::nullopt;
    return pt;
}
}  // namespace quadpoints

// ---- vertex

CompositeeQuadVertex::CompositeeQuadVertex() = default;

Ref<CompositeeQuadVertex> CompositeeQuadVertex::make() { return makeObject<CompositeeQuadVertex>(); }

// Few vertices ever have a receiver bound: they are made when something first asks for one (the
// inspector, a snapshot that sets one, a test), not with every vertex.
const CompositeeQuadVertex::Receivers& CompositeeQuadVertex::makeReceivers() const {
    std::lock_guard lk(rcvrLock_);
    // Tested again under the lock, because another thread may have made the pair since the caller
    // looked. Once creation is closed or the vertex is deleted, the pair returned can be empty, so
    // callers test x before using it.
    if (rcvrsMade_.load(std::memory_order_acquire) || rcvrsClosed_ || deleted_) return rcvrs_;
    // Not while the last reference goes (the teardown runs then).
    auto self =
        std::dynamic_pointer_cast<CompositeeQuadVertex>(std::const_pointer_cast<Object>(weak_from_this().lock()));
    if (!self) return rcvrs_;
    Receivers made{FloatNodeReceiver::createWithSrc(kNoSrcChosen, false),
                   FloatNodeReceiver::createWithSrc(kNoSrcChosen, false)};
    made.x->setDelegate(self);
    made.y->setDelegate(self);
    // Catches up on what was asked for while there were no receivers: the description kept by
    // setUIItemDescription() and the reset noted by resetToDefault().
    if (rcvrDescription_) describeReceivers(made, *rcvrDescription_);
    if (plainUnmade_) {
        makePlain(*made.x);
        makePlain(*made.y);
    }
    rcvrs_ = std::move(made);
    // The flag is released after the pair is stored, so a thread that reads it with acquire sees
    // finished receivers.
    rcvrsMade_.store(true, std::memory_order_release);
    return rcvrs_;
}

void CompositeeQuadVertex::describeReceivers(const Receivers& r, const std::string& description) {
    r.x->setReceiverDescription(description + " -> X Receiver");
    r.y->setReceiverDescription(description + " -> Y Receiver");
}

Ref<CompositeeQuadVertex> CompositeeQuadVertex::createWithPoint(gfx::Point point, const Ref<Object>& quad) {
    auto v = make();
    if (quad) v->quad_ = quad;
    // An unacceptable point is dropped and the vertex keeps its initial one. Writing the field
    // directly is enough, as no delegate is set yet.
    if (quadpoints::acceptable(point.x) && quadpoints::acceptable(point.y)) v->point_ = point;
    return v;
}

void CompositeeQuadVertex::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Uninspecting comes first, while the delegate and the receivers are still in place.
    if (inspected())
        if (auto self = std::dynamic_pointer_cast<CompositeeQuadVertex>(weak_from_this().lock()))
            uninspectThisObject(self);
    {
        std::lock_guard lk(delegateLock_);
        delegate_.reset();
    }
    quad_.reset();
    {
        // Nothing makes them from here on; those made go with the vertex.
        std::lock_guard lk(rcvrLock_);
        // Closing creation before looking for a pair means that none can appear after the look and
        // miss its teardown.
        rcvrsClosed_ = true;
    }
    if (const Receivers* r = madeReceivers()) {
        r->x->prepareToBeDeleted();
        r->y->prepareToBeDeleted();
    }
    deleted_ = true;
    Object::prepareToBeDeleted();
}

gfx::Point CompositeeQuadVertex::point() const {
    std::lock_guard lk(pointLock_);
    return point_;
}

// A point is taken whole or not at all: one bad axis refuses both. An equal point returns without
// any notice, which stops a value from going round between the vertex and its listeners. The
// notice waits until pointLock_ is free, because the quad reads point() while handling it.
void CompositeeQuadVertex::setPoint(gfx::Point p, bool output) {
    if (deleted_ || !quadpoints::acceptable(p.x) || !quadpoints::acceptable(p.y)) return;
    {
        std::lock_guard lk(pointLock_);
        if (point_ == p) return;
        point_ = p;
    }
    pointChanged(output);
}

void CompositeeQuadVertex::setPointX(double x, bool output) {
    if (deleted_ || !quadpoints::acceptable(x)) return;
    {
        std::lock_guard lk(pointLock_);
        if (point_.x == x) return;
        point_.x = x;
    }
    pointChanged(output);
}

void CompositeeQuadVertex::setPointY(double y, bool output) {
    if (deleted_ || !quadpoints::acceptable(y)) return;
    {
        std::lock_guard lk(pointLock_);
        if (point_.y == y) return;
        point_.y = y;
    }
    pointChanged(output);
}

void CompositeeQuadVertex::pointChanged(bool output) {
    // With output off, neither the delegate nor the receivers hear of the change, but an inspector
    // showing the vertex is still refreshed.
    if (output) bangDelegate();
    if (inspected()) sharedInspector()->setNeedsRefresh();
}

void CompositeeQuadVertex::nudge(double dx, double dy) {
    const gfx::Point p = point();
    // If the sum leaves the accepted range on either axis, setPoint() refuses it and the vertex
    // does not move at all.
    setPoint({p.x + dx, p.y + dy});
}

std::shared_ptr<CompositeeQuadVertexDelegate> CompositeeQuadVertex::delegate() const {
    std::lock_guard lk(delegateLock_);
    return delegate_.lock();
}

void CompositeeQuadVertex::bangDelegate() {
    if (auto d = delegate()) d->compQuadVertexUpdated(this);
    const Receivers* r = madeReceivers();
    if (!r) return;
    // Read after the delegate has run, so the echo carries the position the vertex has by then. A
    // vertex without receivers returns earlier and does not make them just to echo.
    const gfx::Point p = point();
    r->x->echoNonNormalizedDouble(p.x);
    r->y->echoNonNormalizedDouble(p.y);
}

void CompositeeQuadVertex::moveInspectedVertices(gfx::Point delta) {
    if (!quadpoints::acceptable(delta.x) || !quadpoints::acceptable(delta.y)) return;
    // One copy of the inspected set serves both passes, so both see the same vertices; nothing
    // is called while the inspector's lock is held.
    std::vector<Ref<CompositeeQuadVertex>> vertices;
    for (const auto& o : sharedInspector()->inspectedObjects()->lockCreateArrayCopy())
        if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(o)) vertices.push_back(v);
    if (vertices.empty()) return;
    // The first pass moves every vertex silently and the second tells each delegate once, so a
    // delegate sees the finished move. With three vertices of one quad and one of another, four
    // points move and two delegates are told.
    for (const auto& v : vertices) {
        const gfx::Point p = v->point();
        v->setPoint({p.x + delta.x, p.y + delta.y}, false);
    }
    std::vector<const CompositeeQuadVertexDelegate*> told;
    for (const auto& v : vertices) {
        auto d = v->delegate();
        if (!d || std::find(told.begin(), told.end(), d.get()) != told.end()) continue;
        // The stored pointers are only compared, not followed, so they need not keep the delegates
        // alive.
        told.push_back(d.get());
        v->bangDelegate();
    }
}

std::string CompositeeQuadVertex::vertexName() const {
    std::lock_guard lk(nameLock_);
    return vertexName_;
}

void CompositeeQuadVertex::setVertexName(const std::string& name) {
    std::lock_guard lk(nameLock_);
    vertexName_ = name;
}

void CompositeeQuadVertex::setDelegate(const WeakRef<CompositeeQuadVertexDelegate>& delegate) {
    if (deleted_) return;
    std::lock_guard lk(delegateLock_);
    delegate_ = delegate;
}

void CompositeeQuadVertex::setUIItemDescription(const std::string& description) {
    {
        // Unmade receivers take it when they are made.
        std::lock_guard lk(rcvrLock_);
        // Decided under the lock that makeReceivers() holds, so the description is either kept for
        // a pair still to come or given to the finished pair below.
        if (!receiversMade()) rcvrDescription_ = description;
    }
    if (const Receivers* r = madeReceivers()) describeReceivers(*r, description);
}

// Used on existing receivers, on late-made ones and on the sample in plainSnapshot(), so that a
// reset means the same whether or not the receivers existed at the time.
void CompositeeQuadVertex::makePlain(FloatNodeReceiver& r) {
    r.setEnabled(false);
    r.setUseNumFX(false);
    r.setScaleFlag(false);
    r.setNormalizedFlag(false);
}

// What a fresh receiver stores once reset as the vertex resets its own.
const Value& CompositeeQuadVertex::plainSnapshot() {
    static const Value snap = [] {
        auto r = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
        makePlain(*r);
        // Null says that a receiver reset this way still counts as default, and createSnapshot()
        // then stores nothing for it. The sample receiver is used once and torn down.
        Value s = r->defaultState() ? Value() : r->createSnapshot();
        r->prepareToBeDeleted();
        return s;
    }();
    return snap;
}

bool CompositeeQuadVertex::plainUnmade() const {
    std::lock_guard lk(rcvrLock_);
    return plainUnmade_;
}

void CompositeeQuadVertex::resetToDefault() {
    if (deleted_) return;
    {
        std::lock_guard lk(rcvrLock_);
        if (!receiversMade()) {
            // Only notes the reset, which spares making two receivers just to reset them. The
            // point is not changed in either case.
            plainUnmade_ = true;
            return;
        }
    }
    const Receivers* made = madeReceivers();
    makePlain(*made->x);
    makePlain(*made->y);
}

Value CompositeeQuadVertex::createSnapshot() const {
    if (deleted_) return Value();
    // A vertex at {50, 480} whose receivers were neither made nor reset stores just "pt" with
    // "{50, 480}". Receivers add their own entries only when they differ from their default state.
    Value snap = Value::dictionary({{"pt", Value(quadpoints::pointString(point()))}});
    // Unmade ones store what fresh receivers would, or fresh ones this vertex has reset.
    if (const Receivers* r = madeReceivers()) {
        if (!r->x->defaultState()) snap.set("xRcvr", r->x->createSnapshot());
        if (!r->y->defaultState()) snap.set("yRcvr", r->y->createSnapshot());
    } else if (plainUnmade() && !plainSnapshot().isNull()) {
        snap.set("xRcvr", plainSnapshot());
        snap.set("yRcvr", plainSnapshot());
    }
    return snap;
}

void CompositeeQuadVertex::loadSnapshot(const Value& snapshot) {
    if (deleted_ || !snapshot.isDictionary()) return;
    // A stored receiver makes them; without one, unmade ones stay so (they are as fresh).
    const Receivers* made = madeReceivers();
    if (!made && (snapshot["xRcvr"].isDictionary() || snapshot["yRcvr"].isDictionary())) {
        made = &receivers();
        if (!made->x) return;  // torn down meanwhile
    }
    if (!made) {
        std::lock_guard lk(rcvrLock_);
        if (!receiversMade()) plainUnmade_ = false;  // as fresh, as reset receivers are
    }
    if (made)
        for (auto [key, r] : {std::pair{"xRcvr", made->x}, std::pair{"yRcvr", made->y}}) {
            // A made receiver without an entry is reset, so its earlier settings do not survive
            // the load.
            if (snapshot[key].isDictionary())
                r->loadSnapshot(snapshot[key]);
            else
                r->resetToDefault();
        }
    // The point comes after the receivers and with output on, so the delegate learns of it and the
    // loaded receivers get the echo. A missing or malformed "pt" leaves the position as it was.
    if (snapshot["pt"].isString())
        if (auto p = quadpoints::parsePointString(snapshot["pt"].asString())) setPoint(*p, true);
    if (inspected()) sharedInspector()->setNeedsRefresh();
}

// ---- receivers

Hook<void(CompositeeQuadVertex&, FloatNodeReceiver*)> CompositeeQuadVertex::receivedValueWindow(
    "CompositeeQuadVertex::receivedValueWindow");

void CompositeeQuadVertex::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    if (deleted_ || !receiver) return;
    // The hook runs before the value is applied, so the vertex still has its old point at that
    // moment.
    receivedValueWindow(*this, receiver);
    const Receivers* r = madeReceivers();
    if (!r) return;
    // One locked update of one axis: values for X and Y from two threads never undo each other.
    if (receiver == r->x.get())
        setPointX(value);
    else if (receiver == r->y.get())
        setPointY(value);
}

void CompositeeQuadVertex::floatReceiverEnableFlagChanged(FloatNodeReceiver*) {
    if (!deleted_ && inspected()) sharedInspector()->setTablesNeedRefresh(true);
}

void CompositeeQuadVertex::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (inspected()) sharedInspector()->setTablesNeedRefresh(true);
}

void CompositeeQuadVertex::nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (inspected()) sharedInspector()->setTablesNeedRefresh(true);
}

// ---- inspection

Ref<CompositeeQuadVertexInspector> CompositeeQuadVertex::sharedInspector() {
    // The language runs a static's initialiser once even when threads race, so a single inspector
    // is made and registered.
    static const Ref<CompositeeQuadVertexInspector> instance = [] {
        auto i = CompositeeQuadVertexInspector::make();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return instance;
}

Ref<InspectorObject> CompositeeQuadVertex::inspectorInstance() const { return sharedInspector(); }

void CompositeeQuadVertex::inspectThisObject(const Ref<CompositeeQuadVertex>& vertex) {
    // Other inspected controls are cleared even when the vertex is null, so a null call still
    // empties their selection.
    appservices::uninspectLowLevelUIItems();
    if (vertex) sharedInspector()->inspectThisObject(vertex);
}

void CompositeeQuadVertex::inspectThisObjectToo(const Ref<CompositeeQuadVertex>& vertex) {
    // The other vertices stay selected; the controls inspected beside them go.
    appservices::uninspectLowLevelUIItemsExceptClass(typeid(CompositeeQuadVertex));
    // A vertex already inspected is left alone, so it is not added twice.
    if (vertex && !vertex->inspected()) sharedInspector()->inspectThisObjectToo(vertex);
}

void CompositeeQuadVertex::uninspectThisObject(const Ref<CompositeeQuadVertex>& vertex) {
    if (vertex) sharedInspector()->uninspectThisObject(vertex);
}

void CompositeeQuadVertex::uninspectAll() { sharedInspector()->uninspectAll(); }

Ref<CompositeeQuadVertex> CompositeeQuadVertex::firstInspectedObject() {
    return std::dynamic_pointer_cast<CompositeeQuadVertex>(sharedInspector()->firstInspectedObject());
}

void CompositeeQuadVertex::setInspected(bool flag) {
    // exchange() returns the old flag, so the tables and receivers are touched only on a real
    // change. Leaving inspection passes -1, which uninspects both receivers.
    if (inspected_.exchange(flag) != flag) {
        if (flag)
            sharedInspector()->setTablesNeedRefresh(true);
        else
            inspectNavReceiverAtIndex(-1);
    }
    // Sent on every call, changed or not, so that the quad's delegate can redraw the handles.
    if (auto d = delegate()) d->compQuadVertexInspectUpdated(this);
}

void CompositeeQuadVertex::navReceiver(int index, bool additional) {
    if (deleted_) return;
    // 0 is X and 1 is Y; any other index uninspects whichever of the two is inspected.
    if (index != 0 && index != 1) {
        // Unmade ones are inspected by no one.
        if (const Receivers* made = madeReceivers())
            for (const auto& r : {made->x, made->y})
                if (r->inspected()) FloatNodeReceiver::uninspectThisObject(r.get());
        return;
    }
    const Receivers& rs = receivers();
    // The pair is empty when teardown has closed creation in the meantime.
    if (!rs.x) return;
    const Ref<FloatNodeReceiver>& chosen = index == 0 ? rs.x : rs.y;
    const Ref<FloatNodeReceiver>& other = index == 0 ? rs.y : rs.x;
    // A plain choice drops the other axis first, while an additional one keeps it, so X and Y can
    // be inspected together.
    if (!additional && other->inspected()) FloatNodeReceiver::uninspectThisObject(other.get());
    if (additional)
        FloatNodeReceiver::inspectThisObjectToo(chosen);
    else
        FloatNodeReceiver::inspectThisObject(chosen);
}

void CompositeeQuadVertex::inspectNavReceiverAtIndex(int index) { navReceiver(index, false); }

void CompositeeQuadVertex::inspectAdditionalNavReceiverAtIndex(int index) { navReceiver(index, true); }
