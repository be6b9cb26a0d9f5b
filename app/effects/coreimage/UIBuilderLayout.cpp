// The builder's grid: its size, the items' frames in whole cells, placing, minimising and
// turning. Sizes and frames from fields, snapshots and presets are rounded and clamped here, so a
// typed 1e9 never makes a view of billions of points.

#include <cmath>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/base/ElementBox.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Log.h"

namespace {
// The log names the caller by these strings; kSetGridFrame also appears for frames that
// autoPositionGrid places, because both go through sanitisedGridFrame.
const char* const kSetGridSize = "-[UIBuilder setGridSize:]";
const char* const kSetGridFrame = "-[UIBuilder setGridFrame:]";

// Must run before rounding and clamping: std::clamp hands a NaN straight back, so it would end up
// in a stored frame.
bool finiteRect(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// An all-zero frame marks an item that has no cells yet. Every loop over frames here tests for it,
// so unplaced items neither count towards sizes nor get moved.
bool zero(const gfx::Rect& r) { return r == gfx::Rect(); }

bool isControl(UIBuilder::Kind kind) {
    return kind == UIBuilder::Kind::Slider || kind == UIBuilder::Kind::Toggle || kind == UIBuilder::Kind::Momentary ||
           kind == UIBuilder::Kind::PopUpButton;
}

// The first element that is set wins; the result is null when the item has none of the four.
Ref<ElementBox> boxOf(const Ref<ElementBox>& element, const Ref<ElementBox>& popUp, const Ref<ElementBox>& position,
                      const Ref<ElementBox>& string) {
    if (element) return element;
    if (popUp) return popUp;
    if (position) return position;
    return string;
}
}  // namespace

void UIBuilder::setGridMode(bool on) {
    if (objectDeleted()) return;
    {
        // The block ends before the calls below because autoPositionGrid takes lock_ itself.
        std::lock_guard lock(lock_);
        if (gridMode_ == on) return;
        gridMode_ = on;
    }
    refreshInspector();
    // Turning the mode on gives cells to the items that have none. Turning it off leaves all
    // frames as they are, so turning it on again restores the same layout.
    if (on) autoPositionGrid();
    postChanged();
}

bool UIBuilder::gridMode() const {
    std::lock_guard lock(lock_);
    return gridMode_;
}

// Listeners hear only of a real change, while the inspector is refreshed either way.
void UIBuilder::setGridModeEditFlag(bool flag) {
    bool changed = false;
    {
        std::lock_guard lock(lock_);
        changed = gridModeEditFlag_ != flag;
        gridModeEditFlag_ = flag;
    }
    if (changed && !objectDeleted()) postChanged();
    refreshInspector();
}

bool UIBuilder::gridModeEditFlag() const {
    std::lock_guard lock(lock_);
    return gridModeEditFlag_;
}

gfx::Size UIBuilder::gridSize() const {
    std::lock_guard lock(lock_);
    return gridSize_;
}

int32_t UIBuilder::gridRotate() const {
    std::lock_guard lock(lock_);
    return gridRotate_;
}

// Returns true only when the stored size changed, so false means refused or already that size. A
// request of 7.6 x 0.3 becomes 8 x 1, and then grows if the placed items reach further.
bool UIBuilder::setGridSize(gfx::Size size) {
    if (objectDeleted()) return false;
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || !(size.width > 0) || !(size.height > 0)) {
        KXLog("\t\terr: %s - refused %g x %g", kSetGridSize, size.width, size.height);
        return false;
    }
    gfx::Size whole{std::clamp(std::round(size.width), 1.0, kMaxGridSide),
                    std::clamp(std::round(size.height), 1.0, kMaxGridSide)};
    if (!(whole == size))
        KXLog("\t\terr: %s - %g x %g is kept as %g x %g", kSetGridSize, size.width, size.height, whole.width,
              whole.height);
    {
        std::lock_guard lock(lock_);
        // The grid may not end before its items do. Measuring them and storing the size happen
        // under one lock, so no frame can change in between.
        const gfx::Size minimum = minGridSizeLocked();
        whole.width = std::max(whole.width, minimum.width);
        whole.height = std::max(whole.height, minimum.height);
        if (whole == gridSize_) return false;
        gridSize_ = whole;
    }
    postChanged();
    refreshInspector();
    return true;
}

// Gives the minimum size first and the initial size second. Controls have fixed sizes, other items
// ask their element, and an unknown key gives two default sizes, which autoPositionGrid raises to
// one cell.
std::pair<gfx::Size, gfx::Size> UIBuilder::gridSizesForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return {};
    if (isControl(it->second.kind)) return {{4, 1}, {8, 2}};
    const Item& i = it->second;
    // The element's size methods are called with lock_ held.
    Ref<ElementBox> box = boxOf(i.element, i.popUp, i.position, i.string);
    if (!box) return {{3, 2}, {8, 2}};
    return {box->minGridSize(), box->initialGridSize()};
}

gfx::Size UIBuilder::minGridSizeForKey(const std::string& key) const { return gridSizesForKey(key).first; }

gfx::Size UIBuilder::initialGridSizeForKey(const std::string& key) const { return gridSizesForKey(key).second; }

// Gives the frame in whole cells inside the grid limit, or nullopt when a number is not finite.
// For example x -2.4, y 3.6, width 0.2, height 2.5 becomes 0, 4, 1, 3: halves round away from
// zero, a side is at least one cell and the origin is not negative.
std::optional<gfx::Rect> UIBuilder::sanitisedGridFrame(const gfx::Rect& frame, const std::string& key) const {
    if (!finiteRect(frame)) {
        KXLog("\t\terr: %s - refused a frame that is not finite for \"%s\"", kSetGridFrame, key.c_str());
        return std::nullopt;
    }
    // The all-zero frame passes through unrounded, since the clamps below would turn "no cells"
    // into a 1 x 1 frame at the origin.
    if (zero(frame)) return frame;
    // Whole cells, at least one a side: a turned frame may be narrower than its kind's minimum.
    const double w = std::clamp(std::round(frame.width()), 1.0, kMaxGridSide);
    const double h = std::clamp(std::round(frame.height()), 1.0, kMaxGridSide);
    // The origin is clamped with the sides already clamped: as w and h are at most kMaxGridSide,
    // the upper bound cannot fall below zero, which std::clamp requires.
    const gfx::Rect whole(std::clamp(std::round(frame.x()), 0.0, kMaxGridSide - w),
                          std::clamp(std::round(frame.y()), 0.0, kMaxGridSide - h), w, h);
    if (!(whole == frame))
        KXLog("\t\terr: %s - the frame of \"%s\" is kept as %s", kSetGridFrame, key.c_str(),
              windowgeom::stringFromRect(whole).c_str());
    return whole;
}

// An unchanged frame counts as success but posts nothing; false means a deleted builder, a frame
// that is not finite or an unknown key. The grid's own size is not touched here.
bool UIBuilder::setGridFrameForKey(const gfx::Rect& frame, const std::string& key) {
    if (objectDeleted()) return false;
    const std::optional<gfx::Rect> whole = sanitisedGridFrame(frame, key);
    if (!whole) return false;
    {
        std::lock_guard lock(lock_);
        auto it = items_.find(key);
        if (it == items_.end()) {
            KXLog("\t\terr: %s - no item \"%s\"", kSetGridFrame, key.c_str());
            return false;
        }
        if (it->second.gridFrame == *whole) return true;
        it->second.gridFrame = *whole;
    }
    postChanged();
    return true;
}

gfx::Rect UIBuilder::gridFrameForKey(const std::string& key) const {
    std::lock_guard lock(lock_);
    auto it = items_.find(key);
    return it == items_.end() ? gfx::Rect() : it->second.gridFrame;
}

// The caller holds lock_. The size is measured from the grid's origin and not from the first item:
// a single item at 2, 1 of 3 x 2 cells needs a grid of 5 x 3.
gfx::Size UIBuilder::minGridSizeLocked() const {
    gfx::Rect all;
    for (const auto& [key, item] : items_)
        if (!zero(item.gridFrame)) all = all.unionWith(item.gridFrame);
    return zero(all) ? gfx::Size{} : gfx::Size{all.maxX(), all.maxY()};
}

gfx::Size UIBuilder::calculateMinGridSize() const {
    std::lock_guard lock(lock_);
    return minGridSizeLocked();
}

// Stacks the unplaced items at column 0 in the order of order_, then grows the grid if they stick
// out. lock_ is taken for short steps only, because the size helpers called in between take it
// too.
void UIBuilder::autoPositionGrid() {
    if (objectDeleted()) return;
    gfx::Size started, minimum;
    std::vector<std::string> unplaced;
    {
        std::lock_guard lock(lock_);
        started = gridSize_;
        // Every key in order_ must also be in items_, or at() throws.
        for (const std::string& key : order_)
            if (zero(items_.at(key).gridFrame)) unplaced.push_back(key);
    }
    // Each one below everything placed so far.
    for (const std::string& key : unplaced) {
        // At least a cell: a placed item is never all zero again.
        const gfx::Size initial{std::max(initialGridSizeForKey(key).width, 1.0),
                                std::max(initialGridSizeForKey(key).height, 1.0)};
        // Measured again for each item so that the ones just placed count. With items ending at
        // row 3, two new sliders of 8 x 2 go to rows 3 and 5, and the grid then needs 7 rows.
        const double below = calculateMinGridSize().height;
        // Near kMaxGridSide the clamped frame is held inside the limit and may then share rows
        // with other items.
        if (const auto frame = sanitisedGridFrame(gfx::Rect(0, below, initial.width, initial.height), key)) {
            std::lock_guard lock(lock_);
            // The item is looked up again because it may have gone while the lock was released.
            if (auto it = items_.find(key); it != items_.end()) it->second.gridFrame = *frame;
        }
    }
    minimum = calculateMinGridSize();
    // setGridSize posts the change itself, so the other branch posts only when items were placed
    // and the grid already had room. Both sides take the minimum: a 10 x 4 grid whose items need 8
    // x 6 becomes 8 x 6.
    if (minimum.width > started.width || minimum.height > started.height)
        setGridSize({std::max(minimum.width, 1.0), std::max(minimum.height, 1.0)});
    else if (!unplaced.empty())
        postChanged();
}

// Moves the items' common box to the origin and cuts the grid to it, keeping the items' distances.
// If that box starts at 2, 1 and measures 4 x 4, an item at 5, 4 moves to 3, 3 and the grid
// becomes 4 x 4.
void UIBuilder::minimizeGrid() {
    gfx::Rect all;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, item] : items_)
            if (!zero(item.gridFrame)) all = all.unionWith(item.gridFrame);
        // With nothing placed the grid keeps its size and nobody is told.
        if (zero(all)) return;
        for (auto& [key, item] : items_)
            if (!zero(item.gridFrame))
                item.gridFrame = gfx::Rect(item.gridFrame.x() - all.x(), item.gridFrame.y() - all.y(),
                                           item.gridFrame.width(), item.gridFrame.height());
        // The shrunk grid may be smaller than the one set.
        gridSize_ = {all.width(), all.height()};
    }
    postChanged();
    refreshInspector();
}

// Swaps a button or slider grid's counts and reorders its receivers to match the turn in
// rotateGrid. A snapshot without that part, or with counts outside 1 to 1024, comes back
// unchanged, which rotateGrid takes as nothing to load.
Value UIBuilder::_turnedGridElementSnapshot(const Value& snap, const std::string& part, const std::string& countsKey) {
    const Value& group = snap[part];
    if (!group.isDictionary() || !group[countsKey].isString()) return snap;
    const gfx::Size counts = windowgeom::sizeFromString(group[countsKey].asString());
    const auto columns = int64_t(counts.width), rows = int64_t(counts.height);
    // The upper limit also bounds the loops below to 1024 x 1024 steps, whatever the snapshot
    // says.
    if (!(columns >= 1 && rows >= 1 && columns <= 1024 && rows <= 1024)) return snap;
    Value turned = group;
    turned.set(countsKey, windowgeom::stringFromSize({counts.height, counts.width}));
    if (group["rcvrs"].isArray()) {
        const std::vector<Value>& old = group["rcvrs"].asArray();
        // Receivers are stored row by row. Three columns and two rows holding a b c d e f become c
        // f b e a d, in two columns and three rows. A list shorter than the grid keeps its length,
        // and entries beyond the grid are not carried over.
        Value receivers = Value::array();
        // The last column becomes the first row.
        for (int64_t column = columns - 1; column >= 0; --column)
            for (int64_t row = 0; row < rows; ++row)
                if (const size_t index = size_t(row * columns + column); index < old.size())
                    receivers.push_back(old[index]);
        turned.set("rcvrs", std::move(receivers));
    }
    Value out = snap;
    out.set(part, std::move(turned));
    return out;
}

// Swaps the two axes with their receivers and sets the directions for the number of turns made.
// The result is null when either axis is missing, and rotateGrid then leaves the element alone.
Value UIBuilder::_turnedPositionSnapshot(const Value& snap, int32_t gridRotate) {
    if (!snap.isDictionary() || !snap["X"].isDictionary() || !snap["Y"].isDictionary()) return Value();
    Value out = snap;
    Value x = snap["Y"], y = snap["X"];
    // Which new axis runs against its receiver, by the turns made.
    static constexpr bool kInvert[4][2] = {{false, true}, {false, false}, {true, false}, {true, true}};
    // Only an axis's first receiver is changed. "inv" is set or removed from the table, not
    // toggled, so what it held before does not matter.
    const auto invert = [](Value& axis, bool on) {
        Value::Array* receivers = axis.has("rcvrs") ? axis["rcvrs"].arrayPtr() : nullptr;
        if (!receivers || receivers->empty() || !receivers->front().isDictionary()) return;
        if (on)
            receivers->front().set("inv", true);
        else
            receivers->front().remove("inv");
    };
    // The second modulo brings negative counts into the table's range: -1 becomes 3.
    const int32_t turn = ((gridRotate % 4) + 4) % 4;
    invert(x, kInvert[turn][0]);
    invert(y, kInvert[turn][1]);
    out.set("X", std::move(x));
    out.set("Y", std::move(y));
    return out;
}

// Makes a quarter turn in which the last column becomes the first row. Frames, grid size and turn
// count change together under the lock; the elements that have an inner layout follow through
// their snapshots.
void UIBuilder::rotateGrid() {
    gfx::Size turned;
    std::vector<std::pair<Kind, Ref<ElementBox>>> elements;
    int32_t turns = 0;
    {
        std::lock_guard lock(lock_);
        if (items_.empty()) return;
        // A grid never sized turns around the items it holds.
        gfx::Size size = gridSize_;
        const gfx::Size minimum = minGridSizeLocked();
        if (!(size.width > 0) || !(size.height > 0)) size = minimum;
        // The width must reach past every frame, or the subtraction from it below would give a
        // negative row.
        size.width = std::max(size.width, minimum.width);
        size.height = std::max(size.height, minimum.height);
        gridRotate_ = (gridRotate_ + 1) % 4;
        for (auto& [key, item] : items_) {
            const gfx::Rect& f = item.gridFrame;
            // Turning an all-zero frame would put it at row size.width, and it would no longer
            // count as unplaced.
            if (zero(f)) continue;
            // In an 8 x 4 grid an item at 5, 1 of 2 x 1 cells goes to 1, 1 with 1 x 2 cells, in a
            // grid now 4 x 8.
            item.gridFrame = gfx::Rect(f.minY(), size.width - f.maxX(), f.height(), f.width());
        }
        turned = {size.height, size.width};
        // A grid never sized and without placed items comes out as 1 x 1.
        gridSize_ = {std::clamp(turned.width, 1.0, kMaxGridSide), std::clamp(turned.height, 1.0, kMaxGridSide)};
        turns = gridRotate_;
        for (const std::string& key : order_) {
            const Item& item = items_.at(key);
            // The copied references keep the elements alive once the lock is released. Other kinds
            // turn by their frame alone.
            if ((item.kind == Kind::ButtonGrid || item.kind == Kind::SliderGrid) && item.element)
                elements.emplace_back(item.kind, item.element);
            else if (item.kind == Kind::Position && item.position)
                elements.emplace_back(item.kind, item.position);
        }
    }
    // The elements turn outside the lock: loading a snapshot tells the builder of their changes.
    for (const auto& [kind, element] : elements) {
        const Value snap = element->createSnapshot();
        if (!snap.isDictionary()) continue;
        const Value changed = kind == Kind::ButtonGrid   ? _turnedGridElementSnapshot(snap, "mbg", "btnCount")
                              : kind == Kind::SliderGrid ? _turnedGridElementSnapshot(snap, "msg", "sldrCount")
                                                         : _turnedPositionSnapshot(snap, turns);
        // An element whose snapshot did not change is not loaded again.
        if (changed.isDictionary() && !(changed == snap)) element->loadSnapshot(changed);
    }
    postChanged();
    refreshInspector();
}

// A missing size keeps the present one, while a missing mode turns the grid off. The size goes
// first, so that placing items starts from the loaded grid.
void UIBuilder::applyGridSnapshot(const Value& snap) {
    const Value& size = snap["KXGridSize"];
    if (size.isString()) {
        const gfx::Size s = windowgeom::sizeFromString(size.asString());
        // A grid never sized is stored as -1 x -1 and stays unsized.
        if (!(s == gfx::Size{-1, -1})) setGridSize(s);
    } else if (!size.isNull()) {
        KXLog("\t\terr: %s - bad value for \"KXGridSize\"", "-[UIBuilder loadSnapshot:]");
    }
    const Value& mode = snap["KXGridMode"];
    setGridMode(mode.isBool() || mode.isNumber() ? mode.toBool() : false);
    setGridModeEditFlag(false);
    // Items the snapshot gives no cells take theirs below the others.
    if (gridMode()) autoPositionGrid();
    refreshInspector();
}

// Does nothing unless this builder is being inspected. The callers here release lock_ first.
void UIBuilder::refreshInspector() {
    if (!inspected()) return;
    if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->setNeedsRefresh();
}
