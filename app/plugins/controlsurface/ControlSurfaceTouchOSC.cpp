// ControlSurfaceView: the TouchOSC page loader, its label search and the items' labels.
#include <algorithm>
#include <cmath>

#include "app/elements/grids/GridElements.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceLayoutFile.h"
#include "app/plugins/controlsurface/ControlSurfaceLog.h"
#include "app/plugins/controlsurface/ControlSurfaceView.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCPath.h"

namespace {
using K = UIBuilder::Kind;
const char* const kLoad =
    "-[ControlSurfaceView loadTouchOSCDict:pageNamed:createReceivers:ignoreIfHidden:enableEcho:useEchoOutputNamed:]";
constexpr double kPixelsPerCell = 20;
constexpr double kMaxPixels = 1e6;  // frames past it are pulled in before they are rounded

// The load options that are the same for each control of a page, passed together to the helpers
// that build receivers and snapshots.
struct Import {
    bool receivers, hidden, echo;
    std::string echoOutput;
};

// Clamped before rounding because lround has no defined result for a number too large for its
// type; the limit of 1e6 pixels is 50000 cells, which fits an int. 50 pixels are 2.5 cells and
// round to 3, since lround takes halves away from zero.
int cells(double pixels) { return int(std::lround(std::clamp(pixels, -kMaxPixels, kMaxPixels) / kPixelsPerCell)); }

// The origin is kept from going negative and each side is at least one cell: a control 8 pixels
// wide comes to 0.4, rounds to 0 and is widened to 1.
gfx::Rect gridFrameOf(const gfx::Rect& pixels) {
    return gfx::Rect(std::max(0, cells(pixels.x())), std::max(0, cells(pixels.y())), std::max(1, cells(pixels.width())),
                     std::max(1, cells(pixels.height())));
}

std::optional<double> number(const Value& control, const char* key) {
    const Value& v = control[key];
    // An entry that is absent, not a number, infinite or NaN gives nothing, so callers need only
    // one test or a default.
    if (!v.isNumber() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

// A count from the control, 1 when absent, within 1...max.
int count(const Value& control, const char* key, int max) {
    const double n = number(control, key).value_or(1);
    // With a max of 16, 3.6 gives 4, 0 gives 1 and 40 gives 16. Clamping before the conversion
    // keeps the number within an int.
    return int(std::clamp(std::round(n), 1.0, double(max)));
}

// The node a control's messages reach: "/OSC" and its own address, else /OSC/<page>/<key>.
std::string sourceAddress(const Value& control, const std::string& pageName, const std::string& key) {
    // The control's own address counts only if something is left of it after sanitising; otherwise
    // the page and key are used, as for a control without one.
    if (control["osc_cs"].isString())
        if (std::string safe = osc::stringBySanitizingForOSCPath(control["osc_cs"].asString()); !safe.empty())
            return "/OSC" + safe;
    // Page "Mix" and key "volume" give /OSC/Mix/volume, if sanitising leaves those names as they
    // are.
    return osc::stringBySanitizingForOSCPath("/OSC/" + pageName + "/" + key);
}

Value receiver(const std::string& src, const Import& o, bool echo) {
    Value r = Value::dictionary({{"src", src}, {"wantsEnbl", true}});
    // Echo needs both the load option and the caller's consent: the xy pads and encoders pass
    // false and so stay without it. The echo output's name below is set regardless of either.
    if (o.echo && echo) r.set("echo", true);
    if (!o.echoOutput.empty()) r.set("echNm2", o.echoOutput);
    return r;
}

// Starts from the common receiver and adds the defaults for float controls; the encoder case in
// the loader overrides two of them afterwards.
Value floatReceiver(const std::string& src, const Import& o, bool echo = true) {
    Value r = receiver(src, o, echo);
    r.set("useNFX", false);
    r.set("norm", false);
    r.set("skDp", true);
    return r;
}

Value boolReceiver(const std::string& src, const Import& o) {
    Value r = receiver(src, o, true);
    r.set("thr", 0.5);
    r.set("ltch", false);
    r.set("tog", false);
    return r;
}

// The receivers part of a control's or group's snapshot.
Value controlSnapshot(const Import& o, Value receivers) {
    Value snap = Value::dictionary();
    // Options that are off leave their key out instead of writing false, so the snapshot says
    // nothing about them.
    if (o.hidden) snap.set("NoRcrNoVis", true);
    if (o.receivers) snap.set("rcvrs", std::move(receivers));
    return snap;
}

bool isOneOf(const std::string& type, std::initializer_list<const char*> types) {
    // Since type is a std::string, == compares the characters and not the pointers.
    return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}
}  // namespace

// ---- labels

std::optional<std::string> ControlSurfaceView::itemLabel(const std::string& key) const {
    const std::optional<K> kind = kindForKey(key);
    if (!kind) return std::nullopt;
    // Sliders and buttons keep their label in the canvas's options, the other kinds in their own
    // element; setItemLabel writes to the same two places.
    if (*kind == K::Slider || *kind == K::Toggle || *kind == K::Momentary) return options(key).label;
    Ref<ElementBox> box = *kind == K::PopUp      ? popUpElementForKey(key)
                          : *kind == K::Position ? positionElementForKey(key)
                          : *kind == K::String   ? stringElementForKey(key)
                                                 : elementForKey(key);
    // An element that does not use its label gives nothing even if it still holds a text, while a
    // label in use may be an empty string.
    return box && box->useLabel() ? std::optional<std::string>(box->label()) : std::nullopt;
}

void ControlSurfaceView::setItemLabel(const std::string& key, const std::optional<std::string>& label) {
    const std::optional<K> kind = kindForKey(key);
    if (objectDeleted() || !kind) return;
    if (*kind == K::Slider || *kind == K::Toggle || *kind == K::Momentary) {
        {
            // Covers options_ alone and ends with this block, before the slider, the button or the
            // node sync is called. Removing a label does not create an options entry just to clear
            // it.
            std::lock_guard lock(optionsLock_);
            if (label)
                options_[key].label = label;
            else if (auto it = options_.find(key); it != options_.end())
                it->second.label.reset();
        }
        // Without a label the item shows its key again.
        const std::string title = label.value_or(key);
        if (Ref<SliderUIObject> s = sliderForKey(key)) s->setSliderName(title);
        if (Ref<ButtonUIObject> b = buttonForKey(key)) {
            b->setTitle(title);
            b->setTitle2(title);
        }
        // The OSCQuery node is described by the name.
        if (!loading_.load()) syncQueryNodes(true);
        return;
    }
    Ref<ElementBox> box = *kind == K::PopUp      ? popUpElementForKey(key)
                          : *kind == K::Position ? positionElementForKey(key)
                          : *kind == K::String   ? stringElementForKey(key)
                                                 : elementForKey(key);
    if (!box) return;
    // Set from whether a label was given and not from its text, so an empty label stays different
    // from none.
    box->setUseLabel(label.has_value());
    // The grids keep their group's key in step with the title.
    if (auto buttons = std::dynamic_pointer_cast<MultiButtonElement>(box))
        buttons->setLabel(label.value_or(""));
    else if (auto sliders = std::dynamic_pointer_cast<MultiSliderElement>(box))
        sliders->setLabel(label.value_or(""));
    else
        box->setLabel(label.value_or(""));
}

// ---- TouchOSC pages

std::optional<std::string> ControlSurfaceView::titleOfLabelInTouchOSCDict(const Value& page,
                                                                          const gfx::Rect& itemRect) const {
    if (objectDeleted() || !page.isDictionary()) return std::nullopt;
    std::optional<std::string> title;
    // Starting at 0 and comparing with > means the first of two labels with equal overlap is kept.
    double largest = 0;
    for (const std::string& key : page.keys()) {
        const Value& control = page[key];
        if (!control.isDictionary() || !control["type"].isString() ||
            !isOneOf(control["type"].asString(), {"labelh", "labelv"}) || !control["frame"].isString() ||
            !control["text"].isString())
            continue;
        const gfx::Rect frame = windowgeom::rectFromString(control["frame"].asString());
        // The overlap is the smaller right edge minus the larger left edge: a label from 10 to 60
        // and an item from 40 to 100 share 60 - 40 = 20. It comes out negative when the two are
        // apart.
        const double w = std::min(frame.maxX(), itemRect.maxX()) - std::max(frame.minX(), itemRect.minX());
        const double h = std::min(frame.maxY(), itemRect.maxY()) - std::max(frame.minY(), itemRect.minY());
        // Both sides are tested for themselves, because two negative ones would multiply to a
        // positive area and a label far off diagonally would win.
        if (w > 0 && h > 0 && w * h > largest) {
            largest = w * h;
            title = control["text"].asString();
        }
    }
    return title;
}

int ControlSurfaceView::cellsLeftFor(const std::string& key) const {
    // The item's own cells are left out of the count, so they are free to be used again when its
    // grid gets a new size.
    const size_t others = cellCount() - cellsOfItem(key);
    // The inner min keeps the unsigned subtraction from wrapping when the others already exceed
    // the limit. Were the limit 100, 97 cells elsewhere would leave 3, and 120 would leave 0,
    // raised to 1, so a grid gets at least one cell.
    return int(std::max<size_t>(
        1, ControlSurfaceLayoutFile::kMaxCells - std::min(others, ControlSurfaceLayoutFile::kMaxCells)));
}

// Replaces the canvas's whole content with one page: the old items go first, then each control of
// a known type becomes an item with receivers, frame and label. The nodes are synced once at the
// end, when all the items are there.
void ControlSurfaceView::loadTouchOSCDict(const Value& page, const std::string& pageName, bool createReceivers,
                                          bool ignoreIfHidden, bool enableEcho, const std::string& echoOutput) {
    if (objectDeleted() || !page.isDictionary()) return;
    const LoadingScope loading(*this);
    const HoldCellNodes hold(*this);
    const Import o{createReceivers, ignoreIfHidden, enableEcho, echoOutput};
    for (const std::string& key : keys()) deleteItem(key);
    clearInterface();
    while (gridRotate() != 0) rotateGrid();
    // Off the grid while the items come: each would otherwise grow the grid below the others.
    setGridMode(false);
    // Counts items really made, so labels and unknown types do not use up the page's limit.
    size_t made = 0;
    for (const std::string& controlKey : page.keys()) {
        const Value& control = page[controlKey];
        if (!control.isDictionary() || !control["type"].isString()) continue;
        const std::string type = control["type"].asString();
        const std::string key = control["name"].isString() ? control["name"].asString() : controlKey;
        const gfx::Rect pixels =
            windowgeom::rectFromString(control["frame"].isString() ? control["frame"].asString() : std::string());
        // Found by overlap in the page's own pixels, before the frame is turned into cells. The
        // label controls themselves match no kind below and make no item.
        const std::optional<std::string> label = titleOfLabelInTouchOSCDict(page, pixels);
        const std::optional<double> from = number(control, "scalef"), to = number(control, "scalet");
        const std::string src = sourceAddress(control, pageName, key);
        const char* kind = isOneOf(type, {"faderh", "faderv", "rotaryh", "rotaryv", "encoder"}) ? "Slider"
                           : isOneOf(type, {"push", "toggle"})                                  ? "Button"
                           : isOneOf(type, {"multifaderv", "multifaderh"})                      ? "MultiSliderElement"
                           : isOneOf(type, {"multipush", "multitoggle"})                        ? "MultiButtonElement"
                           : type == "xy"                                                       ? "PositionElement"
                                                                                                : nullptr;
        if (!kind) continue;
        // A position is given only a size and no lower end, so a pad is taken only when its scale
        // has both ends and starts at 0.
        if (type == "xy" && (!from || !to || *from != 0)) continue;
        if (type == "xy" && *to <= 0) {
            cslog::entryLine("xy end", "\t\terr: %s - the xy pad \"%s\" ends at %g: no position is made", kLoad,
                             key.c_str(), *to);
            continue;
        }
        if (made == kMaxItems) {
            KXLog("\t\terr: %s - the page keeps its first %zu items", kLoad, kMaxItems);
            break;
        }
        // Names the page keeps apart may clean to one key: the later control gets the next free one.
        const std::optional<std::string> item = createItemOfKind(kind, key, true);
        if (!item) continue;
        // From here on the item is addressed by the key that was returned, which may differ from
        // the control's name; src was built from the name and keeps it.
        ++made;
        if (type == "xy") {
            Ref<PositionElement> p = positionElementForKey(*item);
            if (!p) continue;
            // The pad has one scale for both axes, so its upper end is both the width and the
            // height.
            p->setSize({*to, *to});
            // Both axes listen to the same address. y is copied before x gets its LII, then each
            // gets its own, and y alone is marked inv.
            Value x = floatReceiver(src, o, false), y = x;
            x.set("LII", 0);
            y.set("LII", 1);
            y.set("inv", true);
            p->xSlider()->loadSnapshotAndOutput(controlSnapshot(o, Value::array({x})), false);
            p->ySlider()->loadSnapshotAndOutput(controlSnapshot(o, Value::array({y})), false);
        } else if (std::string(kind) == "Slider") {
            Ref<SliderUIObject> s = sliderForKey(*item);
            // A scale with only one end is ignored, and the slider keeps the range it was made
            // with.
            if (from && to) {
                s->setMaxRange(*to);
                s->setMinRange(*from);
            }
            Value r = floatReceiver(src, o, type != "encoder");
            // These follow floatReceiver, which has already set norm to false and skDp to true,
            // and have to come after it to win.
            if (type == "encoder") {
                r.set("norm", true);
                r.set("endF", true);
                r.set("skDp", false);
            }
            s->loadSnapshotAndOutput(controlSnapshot(o, Value::array({r})), false);
        } else if (std::string(kind) == "Button") {
            buttonForKey(*item)->loadSnapshotAndOutput(controlSnapshot(o, Value::array({boolReceiver(src, o)})), false);
            setMutexFlag(*item, false);
        } else if (std::string(kind) == "MultiSliderElement") {
            auto e = std::dynamic_pointer_cast<MultiSliderElement>(elementForKey(*item));
            if (!e) continue;
            const double given = number(control, "number").value_or(1);
            // An absent number reads as 1 and makes one slider, 8 makes eight, but a number below
            // 1 makes five, where count alone would give one. The result is then cut to the cells
            // still free.
            const int n = std::min(given < 1 ? 5 : count(control, "number", ControlSurfaceLayoutFile::kMaxGridSide),
                                   cellsLeftFor(*item));
            Value rcvrs = Value::array();
            // The addresses count from 1: three sliders listen at src/1, src/2 and src/3.
            for (int i = 1; i <= n; ++i) rcvrs.push_back(floatReceiver(src + "/" + std::to_string(i), o));
            Value group = controlSnapshot(o, std::move(rcvrs));
            group.set("title", false);
            // Columns come first: upright faders stand side by side in n columns of one row, lying
            // ones are stacked in one column of n rows.
            const CellGroup::Counts counts = type == "multifaderv" ? CellGroup::Counts{n, 1} : CellGroup::Counts{1, n};
            group.set("sldrCount", CellGroup::sizeString(counts));
            e->loadSnapshot(Value::dictionary({{"msg", std::move(group)}}));
            if (from && to) {
                e->setMaxRange(*to);
                e->setMinRange(*from);
            }
            if (control["centered"].toBool(false)) e->group()->setFillValue(0.5);
        } else {
            auto e = std::dynamic_pointer_cast<MultiButtonElement>(elementForKey(*item));
            if (!e) continue;
            const int room = cellsLeftFor(*item);
            const int columns = std::min(count(control, "number_x", ControlSurfaceLayoutFile::kMaxGridSide), room);
            // Rows get what the columns leave: with 20 cells free and 6 columns, 20 / 6 gives 3
            // rows, 18 cells in all. The divisor is at least 1, because count and cellsLeftFor
            // both are, and the outer max keeps one row when the columns alone use up the room.
            const int rows = std::min(count(control, "number_y", ControlSurfaceLayoutFile::kMaxGridSide),
                                      std::max(1, std::min(ControlSurfaceLayoutFile::kMaxGridCells, room) / columns));
            Value rcvrs = Value::array();
            // Receivers are listed row by row, while the address names the column first: two
            // columns by two rows give /1/1, /2/1, /1/2 and /2/2.
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    rcvrs.push_back(boolReceiver(src + "/" + std::to_string(c) + "/" + std::to_string(r), o));
            Value group = controlSnapshot(o, std::move(rcvrs));
            group.set("toggle", true);
            group.set("mutex", control["ex_mode"].toBool(false));
            group.set("title", false);
            group.set("btnCount", CellGroup::sizeString({columns, rows}));
            e->loadSnapshot(Value::dictionary({{"mbg", std::move(group)}}));
        }
        setGridFrameForKey(gridFrameOf(pixels), *item);
        setSendEnabled(*item, true);
        // Without an overlapping label the item keeps the title it was made with.
        if (label) setItemLabel(*item, label);
    }
    setGridMode(true);
    // Has to follow the loop, so the nodes are described with the final labels and ranges, and
    // precede the notice, so clients that look again find the new nodes.
    syncQueryNodes(false);
    if (Ref<ControlSurface> surface = controlSurface(); surface && surface->oscQueryEnableState())
        ControlSurface::oscQueryNotice({ControlSurface::OSCQueryNotice::Kind::Changed, surface->oscQueryPath(), {}});
    noteItemsChanged();
}
