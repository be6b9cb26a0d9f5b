/*
 * Keeps a list of cell models, stored row by row, in step with the grid's counts, titles and
 * snapshots. A resize swaps the counts under propLock_, sorts the old cells into kept and removed
 * under the list's write lock, and only then tears down, inserts and titles cells, publishes and
 * refreshes the views. Loading needs an order: the shared settings come first because they size
 * the grid, then the cell snapshots, which are matched to existing cells by index. The setters for
 * size, titles and echo velocities ignore a deleted group.
 */
#include "app/uiviews/groups/CellGroup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Log.h"

namespace {
// One side of a size: rounded, clamped to 0...kMaxCount; nullopt when not finite.
std::optional<int> side(double v, bool& clamped) {
    // Must come before the cast below, since NaN and infinity have no int value.
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::clamp(std::round(v), 0.0, double(CellGroup::kMaxCount));
    // Rounding alone also sets the flag: 2.5 becomes 3 and is logged as clamped, just like 90
    // becoming 64 or -4 becoming 0.
    if (r != v) clamped = true;
    return int(r);
}
}  // namespace

CellGroup::Counts CellGroup::clampedCounts(double columns, double rows, const char* op) {
    bool clamped = false;
    auto c = side(columns, clamped), r = side(rows, clamped);
    // One non-finite side empties both, so the result is 0 x 0 and never a half-valid size.
    if (!c || !r) {
        KXLog("\t\terr: grid size %g x %g is not finite, %s", columns, rows, op);
        return {};
    }
    if (clamped) KXLog("\t\terr: grid size %g x %g clamped to %d x %d, %s", columns, rows, *c, *r, op);
    return {*c, *r};
}

std::optional<CellGroup::Counts> CellGroup::countsFromSizeString(const Value& v, const char* op) {
    if (!v.isString()) {
        KXLog("\t\terr: grid size is not a size string, %s", op);
        return std::nullopt;
    }
    const std::string& s = v.asString();
    // The brace and comma are optional and text after the second number is ignored, so "{4, 2}"
    // and "4 2" both give 4 columns and 2 rows.
    const char* p = s.c_str();
    while (*p == ' ') ++p;
    if (*p == '{') ++p;
    char* end = nullptr;
    const double c = std::strtod(p, &end);
    // strtod leaves end at its start when it finds no number, which tells unreadable text from a
    // real 0.
    if (end == p) {
        KXLog("\t\terr: grid size '%s' unreadable, %s", s.c_str(), op);
        return std::nullopt;
    }
    p = end;
    while (*p == ' ' || *p == ',') ++p;
    const double r = std::strtod(p, &end);
    if (end == p) {
        KXLog("\t\terr: grid size '%s' unreadable, %s", s.c_str(), op);
        return std::nullopt;
    }
    bool clamped = false;
    auto cc = side(c, clamped), rr = side(r, clamped);
    // strtod also accepts "nan" and "inf", so text that parsed can still be refused here.
    if (!cc || !rr) {
        KXLog("\t\terr: grid size '%s' is not finite, ignored, %s", s.c_str(), op);
        return std::nullopt;
    }
    if (clamped) KXLog("\t\terr: grid size '%s' clamped to {%d, %d}, %s", s.c_str(), *cc, *rr, op);
    return Counts{*cc, *rr};
}

std::string CellGroup::sizeString(Counts c) {
    return "{" + std::to_string(c.columns) + ", " + std::to_string(c.rows) + "}";
}

std::vector<gfx::Rect> CellGroup::cellFrames(double w, double h, Counts c) {
    std::vector<gfx::Rect> out;
    if (c.columns < 1 || c.rows < 1) return out;
    // Each cell gives up 2 points for spacing and the rest is rounded down. For 100 x 50 points
    // and 4 x 2 cells, cw = floor(92 / 4) = 23 and ch = floor(46 / 2) = 23; columns start at x =
    // 1, 26, 51 and 76, row 0 at y = 26 and row 1 at y = 1, as y grows upwards.
    const double cw = std::floor((w - 2.0 * c.columns) / c.columns);
    const double ch = std::floor((h - 2.0 * c.rows) / c.rows);
    out.reserve(size_t(c.cells()));
    for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < c.columns; ++col)
            out.emplace_back(1 + col * (cw + 2), h - 1 - 2 * r - (r + 1) * ch, cw, ch);
    return out;
}

std::string CellGroup::cellTitle(int column, int row, Counts c, bool titleFlag) {
    if (!titleFlag) return "";
    // A 1 x 1 grid takes this branch too and its cell is titled "0".
    if (c.columns <= 1) return std::to_string(row);
    if (c.rows <= 1) return std::to_string(column);
    return std::to_string(column) + "," + std::to_string(row);
}

void CellGroup::generalInit() { KXUIObject::generalInit(); }

void CellGroup::prepareToBeDeleted() {
    if (deleted()) return;
    KXUIObject::prepareToBeDeleted();
    // Walks a copy, so the list is not locked while the cells tear themselves down.
    for (const auto& c : cells_->lockCreateArrayCopy())
        if (c) c->prepareToBeDeleted();
}

CellGroup::Counts CellGroup::counts() const {
    // Both sides are read under one lock, so a caller never gets the columns of one size with the
    // rows of another.
    std::lock_guard lk(propLock_);
    return counts_;
}

bool CellGroup::titleFlag() const {
    if (deleted()) return true;
    std::lock_guard lk(propLock_);
    return titleFlag_;
}

void CellGroup::setCounts(Counts next, bool output) {
    if (deleted()) return;
    next = clampedCounts(next.columns, next.rows, "-[CellGroup setCounts:andOutput:]");
    Counts old;
    bool titles;
    {
        std::lock_guard lk(propLock_);
        old = counts_;
        titles = titleFlag_;
        // An unchanged size ends here, so nothing is published even when output is set.
        if (old == next) return;
        counts_ = next;
    }
    // The cells outside the new grid leave under the write lock and are torn down after it.
    std::vector<Ref<KXUIObject>> removed;
    cells_->writeLocked([&] {
        auto all = cells_->createArrayCopy();
        std::vector<Ref<KXUIObject>> kept;
        for (size_t i = 0; i < all.size(); ++i) {
            // The list is still in the old order, so positions come from the old width. Going from
            // 3 x 2 to 2 x 2, cells 2 and 5 lie in column 2 and are removed, while 0, 1, 3 and 4
            // stay in order.
            const int c = old.columns > 0 ? int(i) % old.columns : 0, r = old.columns > 0 ? int(i) / old.columns : 0;
            if (r >= old.rows) break;
            (c >= next.columns || r >= next.rows ? removed : kept).push_back(all[i]);
        }
        cells_->removeAllObjects();
        for (const auto& k : kept) cells_->addObject(k);
    });
    for (const auto& c : removed) c->prepareToBeDeleted();
    cellsRemoved(removed);
    const std::string description = uiItemDescription();
    // Going row by row makes each insertion index right, because the slots before it are already
    // final. From 2 x 2 to 3 x 2, the kept a b c d becomes a b new c d at index 2, then gains its
    // last cell at index 5.
    for (int r = 0; r < next.rows; ++r)
        for (int c = 0; c < next.columns; ++c) {
            const long i = long(r) * next.columns + c;
            if (c >= old.columns || r >= old.rows) {
                Ref<KXUIObject> cell = makeCell();
                if (!description.empty()) cell->setUIItemDescription(description);
                cells_->lockInsertObject(cell, i);
            }
            // Kept cells are retitled as well, since a title depends on the grid's shape: "1" in a
            // single column becomes "0,1" once there is a second.
            if (auto cell = cells_->lockObjectAtIndex(i)) titleCell(*cell, cellTitle(c, r, next, titles));
        }
    // Publishing waits until the grid is filled and titled, so receivers get the new set of cells.
    if (output) bang();
    gridChanged();
    if (inspected()) inspector().setNeedsRefresh();
    allViewsSpritesNeedUpdate();
}

void CellGroup::retitle(Counts c, bool titles) {
    auto all = cells_->lockCreateArrayCopy();
    // The columns test also guards the division and remainder below against zero.
    for (size_t i = 0; i < all.size() && c.columns > 0; ++i) {
        const int r = int(i) / c.columns;
        if (r >= c.rows) break;
        titleCell(*all[i], cellTitle(int(i) % c.columns, r, c, titles));
    }
}

void CellGroup::setTitleFlag(bool flag) {
    if (deleted()) return;
    Counts c;
    {
        std::lock_guard lk(propLock_);
        if (titleFlag_ == flag) return;
        titleFlag_ = flag;
        c = counts_;
    }
    // Runs after propLock_ is released, because titleCell calls out to the subclass.
    retitle(c, flag);
    if (inspected()) inspector().setNeedsRefresh();
}

std::vector<double> CellGroup::normalizedValArray() const {
    std::vector<double> out;
    if (deleted()) return out;
    cells_->lockForEach([&](const Ref<KXUIObject>& c) { out.push_back(cellValue(*c)); });
    return out;
}

long CellGroup::indexOfReceiver(const KXNodeReceiver* receiver) const {
    return receiver ? receiverArray()->lockIndexOfIdenticalPtr(receiver) : -1;
}

namespace {
int32_t velocity(int32_t v, const char* op) {
    const int32_t c = std::clamp(v, 0, 127);
    if (c != v) KXLog("\t\terr: echo velocity %d clamped to %d, %s", v, c, op);
    return c;
}
}  // namespace

void CellGroup::setEchoNoteOnVel(int32_t v) {
    if (deleted()) return;
    echoNoteOnVel_.store(velocity(v, "-[CellGroup setEchoNoteOnVel:]"));
    bang();
    if (inspected()) inspector().setTablesNeedRefresh();
}

void CellGroup::setEchoNoteOffVel(int32_t v) {
    if (deleted()) return;
    echoNoteOffVel_.store(velocity(v, "-[CellGroup setEchoNoteOffVel:]"));
    bang();
    if (inspected()) inspector().setTablesNeedRefresh();
}

void CellGroup::storeEchoVelocities(const Value& d) {
    auto read = [](const Value& v, int32_t fallback) {
        if (!v.isNumber()) return fallback;
        const double x = v.toDouble(fallback);
        // Limited before the cast, as converting an out-of-range double to int is undefined. The
        // bounds lie one step outside 0 to 127 so that velocity still logs the excess: 300 becomes
        // 128 here, then 127.
        return velocity(int32_t(std::clamp(std::isfinite(x) ? x : double(fallback), -1.0, 128.0)),
                        "-[CellGroup loadSnapshot:]");
    };
    // The fallbacks equal the values createGroupSnapshot leaves out, so a missing key restores the
    // default.
    echoNoteOnVel_.store(read(d["echNOn"], 127));
    echoNoteOffVel_.store(read(d["echNOff"], 0));
}

Ref<KXNodeReceiver> CellGroup::createNewReceiver() {
    if (deleted()) return nullptr;
    auto r = makeReceiverWithSrc(kNoSrcChosen, false);
    if (!r) return nullptr;
    r->setReceiverDescription(uiItemDescription());
    // Appended: receiver k keeps driving cell k.
    receiverArray()->lockAddObject(r);
    // Set after the append, so a delegate callback can already find the receiver's index.
    r->setDelegate(shared_from_this());
    if (inspected()) inspector().setTablesNeedRefresh();
    return r;
}

void CellGroup::deleteReceiverAtIndex(int32_t index) {
    KXUIObject::deleteReceiverAtIndex(index);
    if (inspected()) inspector().setTablesNeedRefresh();
}

void CellGroup::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    // Cells made later get the same description from the group in setCounts.
    cells_->lockForEach([&](const Ref<KXUIObject>& c) { c->setUIItemDescription(description); });
    KXUIObject::setUIItemDescription(description);
}

void CellGroup::setInspected(bool flag) {
    // Compared before the base call changes the state; views and inspectChanged react only to a
    // real change.
    const bool changed = inspected() != flag;
    KXUIObject::setInspected(flag);
    if (!changed) return;
    allViewsNeedRender();
    inspectChanged();
}

Value CellGroup::createGroupSnapshot(const char* countsKey, const char* cellsKey) const {
    Value d = Value::dictionary();
    Counts c;
    {
        // Counts and title flag are taken together, then the lock is dropped before receivers and
        // cells are called.
        std::lock_guard lk(propLock_);
        c = counts_;
        d.set("title", Value(titleFlag_));
    }
    d.set(countsKey, Value(sizeString(c)));
    if (ignoreReceiversIfNotVisible()) d.set("NoRcrNoVis", Value(true));
    if (echoNoteOnVel() != 127) d.set("echNOn", Value(int64_t(echoNoteOnVel())));
    if (echoNoteOffVel() != 0) d.set("echNOff", Value(int64_t(echoNoteOffVel())));
    Value rcvrs = Value::array();
    receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { rcvrs.push_back(r->createSnapshot()); });
    if (!rcvrs.empty()) d.set("rcvrs", rcvrs);
    Value snaps = Value::array();
    // Each cell adds an entry, even one in its default state, because loading pairs entries with
    // cells by position.
    for (const auto& cell : cells_->lockCreateArrayCopy()) snaps.push_back(cell->createSnapshot());
    if (!snaps.empty()) d.set(cellsKey, snaps);
    return d;
}

void CellGroup::loadSharedSettings(const Value& d, const char* countsKey, const char* op) {
    // A missing key means false here, whereas a missing title or size below leaves the current
    // one.
    setIgnoreReceiversIfNotVisible(d["NoRcrNoVis"].isBool() && d["NoRcrNoVis"].toBool());
    storeEchoVelocities(d);
    // Set before the size, so cells made by setCounts are titled with the loaded flag at once.
    if (d["title"].isBool()) setTitleFlag(d["title"].toBool());
    if (!d[countsKey].isNull())
        if (auto c = countsFromSizeString(d[countsKey], op)) setCounts(*c, false);
}

void CellGroup::loadCellSnapshots(const Value& snaps, const std::function<void(KXUIObject&)>& after) {
    if (!snaps.isArray()) return;
    const auto cells = cells_->lockCreateArrayCopy();
    const auto& list = snaps.asArray();
    // Surplus entries or cells are left alone: 4 entries for 6 cells leave cells 4 and 5 as they
    // were. An entry that is no dictionary is skipped but keeps its place, so later ones still
    // match.
    for (size_t i = 0; i < list.size() && i < cells.size(); ++i) {
        if (!list[i].isDictionary()) continue;
        cells[i]->loadSnapshotAndOutput(list[i], false);
        if (after) after(*cells[i]);
    }
}

void CellGroup::inspectGroup(bool too) {
    if (deleted()) return;
    // Done for both choices, so adding a group alongside others also clears the low-level items.
    appservices::uninspectLowLevelUIItems();
    auto self = shared_from_this();
    if (too)
        inspector().inspectThisObjectToo(self);
    else
        inspector().inspectThisObject(self);
}
