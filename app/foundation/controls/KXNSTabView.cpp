/*
 * Lays toggle buttons over the tab titles, keeps them in step with the selected index and shows
 * the selected tab's view beneath them. The button array runs parallel to the front of items_, so
 * position i means the same tab in both, and tabs added later have no button. A click arrives in
 * buttonUsed and goes through selectTabViewItem to showSelected; then bang tells the target and
 * the button states are pushed back. Selection by index or title joins the same path. Button
 * frames are worked out afresh from bounds, type and labels, also while drawing.
 */
#include "app/foundation/controls/KXNSTabView.h"

#include <algorithm>
#include <cmath>

#include "app/foundation/controls/KXControlArtwork.h"
#include "app/foundation/controls/ThemeObservers.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {
constexpr double kTabStripHeight = 22, kTitleHeight = 14, kTitleGap = 14, kTitlePadding = 8;
// A button is its title's rectangle and half a gap on each side.
constexpr double kMinTitlePadding = 2 - kTitleGap;

const ui::Font& tabFont() {
    static const ui::Font font = ui::Font::systemFont(ui::Font::smallSystemFontSize());
    return font;
}

// Relies on the enum order: the four types with tabs come first, as 0 to 3.
bool showsTabs(int type) {
    return type >= KXNSTabView::kTopTabsBezelBorder && type <= KXNSTabView::kRightTabsBezelBorder;
}
}  // namespace

Ref<KXNSTabViewItem> KXNSTabViewItem::initWithIdentifier(const std::string& identifier, const std::string& label,
                                                         const Ref<ui::View>& view) {
    return makeObject<KXNSTabViewItem>(identifier, label.empty() ? identifier : label, view);
}

Ref<KXNSTabView> KXNSTabView::initWithFrame(const gfx::Rect& frame, std::vector<Ref<KXNSTabViewItem>> items, int type) {
    Ref<KXNSTabView> tabView = makeObject<KXNSTabView>(frame, std::move(items), type);
    // Set-up that hands out selfRef runs here, once makeObject has returned, and not in the
    // constructor.
    tabView->generalInit();
    return tabView;
}

KXNSTabView::KXNSTabView(const gfx::Rect& frame, std::vector<Ref<KXNSTabViewItem>> items, int type)
    : ui::View(frame), items_(std::move(items)), type_(type) {}

void KXNSTabView::generalInit() {
    // Null items go first because the loops over items_ dereference every entry without a check.
    std::erase(items_, nullptr);
    // The first selection calls showSelected directly, so no action is performed for it.
    if (!items_.empty()) showSelected(0);  // the platform selects the first tab
    createButtonsForTabs();
    pushSelectedTabStateToButtons();
    redrawObserver_ = themeobservers::observe("KXRedrawTablesNotification", selfRef<KXNSTabView>(),
                                              &KXNSTabView::tableRedrawNotification);
}

void KXNSTabView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The redraw observer is stopped before the teardown of the view and its buttons begins.
    themeobservers::stop(redrawObserver_);
    ui::View::prepareToBeDeleted();  // from here on the public operations do nothing
    action_ = ui::Action();
    reselectAction_ = ui::Action();
    // Walks a copy, so the array's lock is not held while the buttons tear themselves down.
    for (const Ref<ui::View>& b : buttonArray_->lockCreateArrayCopy()) b->prepareToBeDeleted();
    setBezelPath(std::nullopt);
}

void KXNSTabView::awakeFromNib() {
    tableRedrawNotification();
    if (items_.size() >= 2 && selected_ != kNotFound) showSelected(selected_);
}

// ---- geometry

gfx::Rect KXNSTabView::titleRectForTabViewItem(const KXNSTabViewItem& item) const {
    // Types without tabs give an empty rectangle, as does an item that is not in items_.
    if (!showsTabs(type_)) return gfx::Rect();
    std::vector<double> widths;
    double labels = 0;
    for (const Ref<KXNSTabViewItem>& i : items_) {
        widths.push_back(std::ceil(tabFont().widthOfString(i->label())));
        labels += widths.back();
    }
    // Each title's padding, less where the row and its buttons' ends would pass the view's
    // edges, down to what leaves a button two points wider than its label.
    const double n = double(items_.size()), gaps = kTitleGap * (n > 0 ? n - 1 : 0);
    // With width 300 and labels of 40, 50 and 60, (300 - 14 - 28 - 150) / 3 is 36, cut to the
    // maximum of 8. With width 200 it is 8 / 3, floored to 2, and the row with its button ends
    // spans 1 to 199.
    const double padding = n > 0 ? std::clamp(std::floor((bounds().width() - kTitleGap - gaps - labels) / n),
                                              kMinTitlePadding, kTitlePadding)
                                 : kTitlePadding;
    for (double& w : widths) w += padding;
    const double total = labels + padding * n + gaps;
    // Centres the row. In the 300 wide example the total is 150 + 24 + 28 = 202, so x starts at
    // 49; the second title starts at 49 + 48 + 14 = 111. Widened by 7 on both sides, the first
    // button ends at 104, exactly where the second begins.
    double x = std::floor((bounds().width() - total) / 2);
    const double y = type_ == kBottomTabsBezelBorder ? bounds().height() - kTabStripHeight + 4 : 4;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item) return gfx::Rect(x, y, widths[i], kTitleHeight);
        x += widths[i] + kTitleGap;
    }
    return gfx::Rect();
}

// For bounds of 300 by 200, top tabs leave (3, 22, 294, 175) and bottom tabs (3, 3, 294, 175).
// Left and right tabs fall under the default and are laid out like top tabs, as they are in
// titleRectForTabViewItem.
gfx::Rect KXNSTabView::contentRect() const {
    const gfx::Rect b = bounds();
    switch (type_) {
        case kNoTabsBezelBorder: return b.insetBy(3, 3);
        case kNoTabsLineBorder: return b.insetBy(1, 1);
        case kNoTabsNoBorder: return b;
        case kBottomTabsBezelBorder:
            return gfx::Rect(b.x() + 3, b.y() + 3, b.width() - 6, b.height() - kTabStripHeight - 3);
        default: return gfx::Rect(b.x() + 3, b.y() + kTabStripHeight, b.width() - 6, b.height() - kTabStripHeight - 3);
    }
}

gfx::Rect KXNSTabView::bezelFrame() const {
    const gfx::Rect b = bounds();
    if (!showsTabs(type_)) return b;
    // The bezel's edge runs through the middle of the tab strip, so the buttons straddle it.
    const double half = kTabStripHeight / 2;
    if (type_ == kBottomTabsBezelBorder) return gfx::Rect(b.x(), b.y(), b.width(), b.height() - half);
    return gfx::Rect(b.x(), b.y() + half, b.width(), b.height() - half);
}

void KXNSTabView::setFrame(const gfx::Rect& frame) {
    // A stored path belongs to the old size, so it is dropped. The base class must take the new
    // frame before contentRect is asked, since that reads bounds().
    setBezelPath(std::nullopt);
    ui::View::setFrame(frame);
    if (Ref<KXNSTabViewItem> item = selectedTabViewItem(); item && item->view()) item->view()->setFrame(contentRect());
}

std::optional<gfx::Path> KXNSTabView::bezelPath() const {
    // The path is copied out under the lock, so a caller never holds a reference that setBezelPath
    // could change.
    std::lock_guard<std::mutex> g(bezelLock_);
    return bezelPath_;
}

void KXNSTabView::setBezelPath(const std::optional<gfx::Path>& path) {
    std::lock_guard<std::mutex> g(bezelLock_);
    bezelPath_ = path;
}

// ---- tabs and buttons

void KXNSTabView::addTabViewItem(const Ref<KXNSTabViewItem>& item) {
    if (!item) return;
    items_.push_back(item);
    // Applies when the view had no tabs until now: the new item is at index 0 and becomes the
    // selection, without an action.
    if (selected_ == kNotFound) showSelected(0);
}

void KXNSTabView::setTabViewType(int type) {
    type_ = type;
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) { b->setHidden(!showsTabs(type)); });
    updateButtonPositions();
    setNeedsDisplay(true);
}

Hook<Ref<ui::View>(const gfx::Rect& frame)>& KXNSTabView::tabButtonMaker() {
    // Allocated once and never destroyed, so the hook stays usable while other statics are being
    // destroyed at exit.
    static auto* hook = new Hook<Ref<ui::View>(const gfx::Rect&)>("KXNSTabView::tabButtonMaker", nullptr);
    return *hook;
}

void KXNSTabView::createButtonsForTabs() {
    std::vector<Ref<ui::View>> made;
    for (const Ref<KXNSTabViewItem>& item : items_) {
        Ref<ui::View> view = tabButtonMaker()(buttonFrameForTitleRect(titleRectForTabViewItem(*item)));
        KXTabButton* button = asTabButton(view);
        if (!button) {
            if (view) view->prepareToBeDeleted();
            // Stopping here, instead of skipping one tab, keeps button i over tab i; a gap would
            // shift the later buttons onto the wrong tabs.
            break;  // no button control: the tabs are selected from code only
        }
        button->setAction(ui::Action::bind(selfRef<KXNSTabView>(), &KXNSTabView::buttonUsed));
        button->setTitle(item->label());
        button->setTitle2(item->label());
        button->setButtonType(1);  // toggle
        button->setTriggerOnMain(true);
        button->setPreventClickInspect(preventClickInspect_);
        view->setHidden(!showsTabs(type_));
        addSubview(view);
        made.push_back(view);
    }
    buttonArray_->lockAddObjectsFromArray(made);
    // The draw types depend on how many buttons there are, so they are set once the whole row is
    // in the array.
    updateButtonPositions();
}

// Sets the selected tab's button to 1 and the others to 0. Output is passed as false because this
// mirrors a selection already made and is not a new click.
void KXNSTabView::pushSelectedTabStateToButtons() {
    const long s = selected_;
    if (s == kNotFound) return;
    long i = 0;
    buttonArray_->lockForEach(
        [&](const Ref<ui::View>& b) { asTabButton(b)->setIntValueAndOutput(i++ == s ? 1 : 0, false); });
}

void KXNSTabView::updateButtonPositions() {
    std::vector<Ref<ui::View>> buttons = buttonArray_->lockCreateArrayCopy();
    const size_t n = std::min(buttons.size(), items_.size());
    for (size_t i = 0; i < n; ++i) {
        // Three buttons get 1, 2, 3 and two get 1, 3; a single button gets 1.
        asTabButton(buttons[i])->setButtonDrawType(n == 1 || i == 0 ? 1 : i + 1 == n ? 3 : 2);
        gfx::Rect f = buttonFrameForTitleRect(titleRectForTabViewItem(*items_[i]));
        // drawRect calls this on every draw, so a frame is set only when it differs. That also
        // lets a label changed through setLabel move the buttons at the next draw.
        if (f != buttons[i]->frame()) buttons[i]->setFrame(f);
    }
}

void KXNSTabView::buttonUsed(Object* sender) {
    auto* view = dynamic_cast<ui::View*>(sender);
    KXTabButton* button = dynamic_cast<KXTabButton*>(sender);
    if (deleted() || !button || !view) return;
    const long index = buttonArray_->lockIndexOfIdenticalPtr(view);
    if (index == kNotFound) return;
    // The selected tab clicked again, or a button turned off (its action may run after another
    // tab was chosen): the buttons show the selection again; a click on the chosen tab reselects it.
    if (index == selected_ || button->intValue() == 0) {
        pushSelectedTabStateToButtons();
        if (index == selected_ && reselectAction_) reselectAction_.perform(this);
        return;
    }
    selectTabViewItemAtIndex(index);
}

// The index must be valid, as it is used unchecked for the new tab. Passing the current index
// again takes its view out and puts it back, fitted to the content area. A tab without a view
// leaves that area empty.
void KXNSTabView::showSelected(long index) {
    if (selected_ != kNotFound && size_t(selected_) < items_.size())
        if (const Ref<ui::View>& old = items_[size_t(selected_)]->view(); old && old->superview() == this)
            old->removeFromSuperview();
    selected_ = index;
    if (const Ref<ui::View>& view = items_[size_t(index)]->view()) {
        view->setFrame(contentRect());
        // Inserted below its siblings, so the tab buttons stay in front of the content.
        addSubview(view, ui::View::Order::Below, nullptr);
    }
    setNeedsDisplay(true);
}

Ref<KXNSTabViewItem> KXNSTabView::selectedTabViewItem() const {
    return selected_ != kNotFound && size_t(selected_) < items_.size() ? items_[size_t(selected_)] : nullptr;
}

// Callers test for -1, so kNotFound is translated and not cast to int.
int KXNSTabView::selectedTabViewIndex() const { return selected_ == kNotFound ? -1 : int(selected_); }

std::optional<std::string> KXNSTabView::selectedTabViewTitle() const {
    // The title is read from the button, not from the item's label, so a selected tab without a
    // button gives nullopt.
    Ref<ui::View> button = selected_ == kNotFound ? nullptr : buttonArray_->lockObjectAtIndex(selected_);
    return button ? std::optional<std::string>(asTabButton(button)->title()) : std::nullopt;
}

void KXNSTabView::selectTabViewItem(const Ref<KXNSTabViewItem>& item) {
    if (!dispatch::isMainThread()) {
        KXLog("*********** ERR: %s", "-[KXNSTabView selectTabViewItem:]");
        Ref<KXNSTabView> self = selfRef<KXNSTabView>();
        // The block holds references to the view and the item, so both live until the main queue
        // runs it.
        dispatch::async(dispatch::main(), [self, item] { self->selectTabViewItem(item); });
        return;
    }
    if (!item) return;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    long index = long(it - items_.begin());
    if (index != selected_) {
        // The new view is in place before the target is told, so an action that asks for the
        // selection gets the new tab. Selecting the current tab again skips this block and sends
        // nothing.
        showSelected(index);
        bang();
        if (const Ref<ui::View>& view = item->view()) views::formatSupplierMayHaveChanged(view.get());
    }
    // Reads selected_ afresh, so if the action in bang chose another tab, the buttons show that
    // one.
    pushSelectedTabStateToButtons();
}

void KXNSTabView::selectTabViewItemAtIndex(long index) {
    if (index >= 0 && size_t(index) < items_.size()) selectTabViewItem(items_[size_t(index)]);
}

void KXNSTabView::selectTabViewWithTitle(const std::string& title) {
    if (deleted()) return;
    long found = kNotFound, i = 0;
    // Finds the first button with this title; returning false ends the walk. The selection waits
    // until the walk is over because it goes through the locked button array again.
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) {
        if (asTabButton(b)->title() == title) {
            found = i;
            return false;
        }
        ++i;
        return true;
    });
    if (found == kNotFound) return;
    selectTabViewItemAtIndex(found);
    pushSelectedTabStateToButtons();
}

void KXNSTabView::setButtonEnableMask(int mask) {
    const uint32_t bits = uint32_t(mask);
    long i = 0;
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) {
        // The test for 32 comes first, since shifting a 32-bit value by 32 or more is undefined. A
        // mask of 5 enables tabs 0 and 2.
        asTabButton(b)->setEnabled(i >= 32 || (bits >> i) & 1u);
        ++i;
    });
    Ref<ui::View> selected = selected_ == kNotFound ? nullptr : buttonArray_->lockObjectAtIndex(selected_);
    // The selection moves only if its own button was just disabled. With mask 5 and tab 1
    // selected, tab 0 is chosen; with mask 0 no button among the first 32 is enabled, and without
    // a later one the selection stays.
    if (!selected || asTabButton(selected)->enabled()) return;
    long firstEnabled = kNotFound;
    i = 0;
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) {
        if (asTabButton(b)->enabled()) {
            firstEnabled = i;
            return false;
        }
        ++i;
        return true;
    });
    if (firstEnabled != kNotFound) selectTabViewItemAtIndex(firstEnabled);
}

void KXNSTabView::setAction(ui::Action action) { action_ = std::move(action); }

void KXNSTabView::bang() {
    if (deleted()) return;
    if (!dispatch::isMainThread()) {
        Ref<KXNSTabView> self = selfRef<KXNSTabView>();
        // Hops before touching action_, so the action is performed on the main thread; the
        // captured reference keeps the view alive until then.
        dispatch::async(dispatch::main(), [self] { self->bang(); });
        return;
    }
    if (action_) action_.perform(this);
}

void KXNSTabView::setPreventClickInspect(bool on) {
    preventClickInspect_ = on;
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) { asTabButton(b)->setPreventClickInspect(on); });
}

void KXNSTabView::setUIItemDescription(const std::string& description) {
    uiItemDescription_ = description;
    buttonArray_->lockForEach([&](const Ref<ui::View>& b) { asTabButton(b)->setUIItemDescription(description); });
}

void KXNSTabView::resetToDefault() {
    buttonArray_->lockForEach([](const Ref<ui::View>& b) { asTabButton(b)->resetToDefaultAndOutput(false); });
}

void KXNSTabView::paramSnapUpdated() {
    if (deleted()) return;
    if (Ref<KXNSTabViewDelegate> d = delegate_.lock()) d->tabViewElementChanged(this);
}

// ---- snapshots

Value KXNSTabView::createSnapshot() {
    // A tab view without buttons saves an empty dictionary.
    Value snap = Value::dictionary();
    std::vector<Ref<ui::View>> buttons = buttonArray_->lockCreateArrayCopy();
    const size_t n = std::min(buttons.size(), items_.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string& id = items_[i]->identifier();
        Value buttonSnap = asTabButton(buttons[i])->createSnapshot();
        // A tab with an empty identifier has no key to be stored under and is left out.
        if (!id.empty() && !buttonSnap.isNull()) snap[id] = buttonSnap;
    }
    if (key_) snap["key"] = Value(*key_);
    return snap;
}

void KXNSTabView::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (!snap.isDictionary() || snap.empty()) return;
    KXTabButton* remembered = nullptr;
    for (const std::string& k : snap.keys()) {
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const Ref<KXNSTabViewItem>& i) { return i->identifier() == k; });
        // Entries that match no tab's identifier are passed over.
        if (it == items_.end()) continue;
        Ref<ui::View> view = buttonArray_->lockObjectAtIndex(long(it - items_.begin()));
        KXTabButton* button = view ? asTabButton(view) : nullptr;
        if (!button) continue;
        // Buttons load silently, and at most one bang follows at the end, so restoring many tabs
        // doesn't run through several selections. If more than one loads as 1, the last in key
        // order is used.
        button->loadSnapshotAndOutput(snap[k], false);
        if (button->intValue() == 1) remembered = button;
    }
    if (remembered && output) remembered->bang();
}

// ---- colours and drawing

void KXNSTabView::tableRedrawNotification() {
    needsColors_ = true;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    // Without a supplier needsColors_ stays true, which records that the colours are still to be
    // fetched.
    if (!supplier) return;
    if (auto attrs = supplier->tableAttribs(); attrs && attrs->frame) frameColor_ = attrs->frame;
    setNeedsDisplay(true);
    needsColors_ = false;
}

void KXNSTabView::formatSupplierMayHaveChanged() {
    needsColors_ = true;
    setNeedsDisplay(true);
    views::passFormatSupplierChange(this);
}

Ref<ColorDict> KXNSTabView::getRelevantColorDict() const {
    Ref<ColorDict> unselected = buttontheme::colorDict()->subset("unselected");
    return unselected ? unselected->subset("unsync") : nullptr;
}

void KXNSTabView::drawBorder(gfx::Context& ctx) {
    if (type_ == kNoTabsNoBorder) return;
    gfx::Rect r = type_ == kNoTabsLineBorder ? bounds() : bezelFrame().insetBy(2, 2);
    Ref<ColorDict> dict = getRelevantColorDict();
    std::optional<ui::Color> stroke = dict ? dict->colorAt({"offStrokeColor"}) : std::nullopt;
    if (!stroke) return;
    ctx.setFillColor(*stroke);
    // The frame is drawn 3 points higher while its bottom edge stays put. For 300 by 200 with top
    // tabs, the bezel (0, 11, 300, 189) is inset to (2, 13, 296, 185) and drawn as (2, 10, 296,
    // 188).
    controlart::frameRect(ctx, gfx::Rect(r.x(), r.y() - 3, r.width(), r.height() + 3));
}

void KXNSTabView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    drawBorder(ctx);
    updateButtonPositions();
}

// ---- events

void KXNSTabView::keyDown(const ui::Event& e) {
    ui::Window* w = window();
    if (w && dynamic_cast<ui::TableView*>(w->firstResponder())) return;  // the table has dealt with it
    appservices::keyPressed(e);
}

// Releases take the same route as presses, including the test for a table.
void KXNSTabView::keyUp(const ui::Event& e) { keyDown(e); }

void KXNSTabView::mouseDown(const ui::Event&) {
    if (deleted()) return;
    ui::Window* w = window();
    // Nothing to do when this view has the focus already, so repeated clicks don't ask the window
    // again.
    if (!w || w->firstResponder() == this) return;
    if (!w->makeFirstResponder(this)) KXLog("\terr: tab view couldn't make itself the first responder");
}

bool KXNSTabView::becomeFirstResponder() {
    // Taking the focus clears the inspected items, unless click inspection is turned off for this
    // view.
    if (!preventClickInspect_) appservices::uninspectLowLevelUIItems();
    return true;
}

namespace tabviews {
int indexOfSelectedTabViewItem(const KXNSTabView& tabView) { return tabView.selectedTabViewIndex(); }
}  // namespace tabviews
