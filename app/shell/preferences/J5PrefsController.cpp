/*
 * Builds the preferences window, with the list of sections on the left and a scroll view on the
 * right that shows one pane at a time. installShared replaces the shared controller and hooks it
 * to the request to show preferences. build creates the panes, records the designed size of their
 * views and wakes them, so panes_ and viewMinSizes_ share one index. displayPrefsForIndex uses
 * that index to swap a view in, fit it to the window and highlight its row. Closing the window
 * stops detection in the panes, which stay until prepareToBeDeleted.
 */
#include "app/shell/preferences/J5PrefsController.h"

#include <cmath>

#include "app/devices/J5LightingPrefsController.h"
#include "app/shell/application/ShellProviders.h"
#include "app/shell/preferences/J5ButtonPrefsController.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "app/shell/preferences/J5FilePrefsController.h"
#include "app/shell/preferences/J5MIDIPrefsController.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsListController.h"
#include "app/shell/preferences/J5ProjFilesPrefsController.h"
#include "app/shell/preferences/J5SliderPrefsController.h"
#include "app/shell/preferences/J5UserPathPrefsController.h"
#include "app/shell/preferences/MiscPrefsController.h"
#include "app/shell/preferences/NDIPrefsController.h"
#include "app/shell/preferences/RecordingPrefsController.h"
#include "app/shell/preferences/RenderingPrefsController.h"
#include "app/shell/preferences/TogglePrefsController.h"

namespace {
// A pane whose view another object builds (or an empty one when there is none).
class HostedPane : public PrefsPane {
    friend struct ::ObjectFactory;

public:
    static Ref<HostedPane> make(std::function<Ref<ui::View>()> build) {
        return makeObject<HostedPane>(std::move(build));
    }

protected:
    explicit HostedPane(std::function<Ref<ui::View>()> build) : build_(std::move(build)) {}
    Ref<ui::View> makePane() override {
        // A missing builder and a builder that returns null both end in an empty view, so the pane
        // has something to show either way.
        Ref<ui::View> v = build_ ? build_() : nullptr;
        return v ? v : ui::View::initWithFrame(gfx::Rect(0, 0, 400, 200));
    }

private:
    std::function<Ref<ui::View>()> build_;
};
}  // namespace

// Made in two steps because build hands out references to the object itself, which needs an owning
// Ref first.
Ref<J5PrefsController> J5PrefsController::initWithContext(const Context& context) {
    auto c = makeObject<J5PrefsController>();
    c->build(context);
    return c;
}

namespace {
Ref<J5PrefsController>& sharedSlot() {
    static Ref<J5PrefsController> shared;
    return shared;
}
}  // namespace

Ref<J5PrefsController> J5PrefsController::installShared(const Context& context) {
    // The previous controller is torn down before the new one is built, so the two sets of panes
    // do not overlap.
    removeShared();
    sharedSlot() = initWithContext(context);
    // The handler looks in the slot at each call and holds no reference of its own, so it does not
    // prolong the controller's life and does nothing when the slot is empty.
    ShellProviders::showPreferences.install([] {
        if (const Ref<J5PrefsController>& c = sharedSlot()) c->showWindow();
    });
    return sharedSlot();
}

Ref<J5PrefsController> J5PrefsController::sharedController() { return sharedSlot(); }

void J5PrefsController::removeShared() {
    // Moving out of the slot empties it first, so sharedController already gives null while the
    // teardown runs.
    if (Ref<J5PrefsController> c = std::move(sharedSlot())) c->prepareToBeDeleted();
    ShellProviders::showPreferences.reset();
}

void J5PrefsController::build(const Context& context) {
    Ref<OSCAddressSpace> space = context.addressSpace ? context.addressSpace : OSCAddressSpace::mainAddressSpace();
    Ref<J5LightingPrefsController> lighting =
        context.dmxManager ? J5LightingPrefsController::make(context.dmxManager) : nullptr;
    // The position here is the index that paneForIndex and viewMinSizes_ use, so moving an entry
    // changes what an index means. Without a DMX manager the lighting section keeps its place as
    // an empty pane, and the later indices stay the same.
    panes_ = {
        J5ButtonPrefsController::make(),
        J5ColorPrefsController::make(),
        HostedPane::make(lighting ? std::function<Ref<ui::View>()>([lighting] { return lighting->makePane(); })
                                  : std::function<Ref<ui::View>()>()),
        J5FilePrefsController::make(),
        J5MIDIPrefsController::make(context.midiManager, space),
        MiscPrefsController::make(context.itemRenderLoop),
        NDIPrefsController::make(),
        J5OSCPrefsController::make(context.oscManager, space),
        J5ProjFilesPrefsController::make(),
        RecordingPrefsController::make(),
        RenderingPrefsController::make(),
        TogglePrefsController::sectionPresets(),
        J5SliderPrefsController::make(),
        J5UserPathPrefsController::make(),
        TogglePrefsController::vuo(),
    };
    if (lighting) hosted_ = lighting;

    window_ = ui::Window::initWithContentRect(
        gfx::Rect(200, 200, 860, 600), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    window_->setTitle("Preferences");
    window_->setClosesOnEscape(true);
    window_->setDelegate(std::static_pointer_cast<ui::WindowDelegate>(selfRef<J5PrefsController>()));
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 860, 600));
    list_ = J5PrefsListController::make(selfRef<J5PrefsController>());
    auto table = ui::TableView::initWithFrame(gfx::Rect(0, 0, 160, 600));
    auto column = ui::TableColumn::initWithIdentifier("title");
    column->setWidth(160);
    column->setEditable(false);
    table->addTableColumn(column);
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(list_));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(list_));
    // highlightShownRow reaches the table through the list, so this is set before the first
    // displayPrefsForIndex.
    list_->tableView = table;
    auto listScroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 160, 600));
    listScroll->setDocumentView(table);
    listScroll->setAutoresizingMask(ui::kViewHeightSizable);
    content->addSubview(listScroll);
    scrollView_ = ui::ScrollView::initWithFrame(gfx::Rect(160, 0, 700, 600));
    scrollView_->setHasVerticalScroller(true);
    scrollView_->setHasHorizontalScroller(true);
    scrollView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(scrollView_);
    window_->setContentView(content);

    for (const auto& pane : panes_) {
        const Ref<ui::View>& v = pane->view();
        // Taken before displayPrefsForIndex can stretch the frame. A missing view still gets an
        // entry, which keeps the indices aligned.
        viewMinSizes_.push_back(v ? v->frame().size : gfx::Size{});
        // Comes after view(), since a pane such as the OSC one uses the controls from makePane
        // here.
        pane->awakeFromNib();
    }
    table->reloadData();
    displayPrefsForIndex(0);
}

void J5PrefsController::prepareToBeDeleted() {
    for (const auto& pane : panes_) pane->prepareToBeDeleted();
    // Keeps the window from calling back into a controller that is being torn down.
    if (window_) window_->setDelegate({});
    Object::prepareToBeDeleted();
}

void J5PrefsController::showWindow() {
    if (window_) window_->makeKeyAndOrderFront();
}

Ref<PrefsPane> J5PrefsController::paneForIndex(long index) const {
    return index >= 0 && index < long(panes_.size()) ? panes_[size_t(index)] : nullptr;
}

Ref<ui::View> J5PrefsController::viewForIndex(long index) const {
    Ref<PrefsPane> pane = paneForIndex(index);
    return pane ? pane->view() : nullptr;
}

// An index without a view leaves the scroll view empty, shown_ at -1 and the highlight moved to
// match.
void J5PrefsController::displayPrefsForIndex(long index) {
    scrollView_->setDocumentView(nullptr);
    shown_ = -1;
    Ref<ui::View> view = viewForIndex(index);
    if (!view) {
        highlightShownRow();
        return;
    }
    // A view was found, so the index is in range for the sizes too.
    const gfx::Size design = viewMinSizes_[size_t(index)];
    const gfx::Size content = scrollView_->contentSize();
    gfx::Size size = view->frame().size;
    const unsigned mask = view->autoresizingMask();
    // Only a direction that the mask marks as sizable follows the window, with the designed size
    // as the floor: a view designed 600 wide becomes 700 in a 700-wide area but stays 600 in a
    // 500-wide one and scrolls. A NaN content size falls back to the designed one.
    if (mask & ui::kViewWidthSizable)
        size.width = std::isnan(content.width) ? design.width : std::max(design.width, content.width);
    if (mask & ui::kViewHeightSizable)
        size.height = std::isnan(content.height) ? design.height : std::max(design.height, content.height);
    view->setFrameSize(size);
    scrollView_->setDocumentView(view);
    // With y running upward, the top of a tall pane lies at the height difference: 900 in a
    // 600-high area scrolls to 300. A pane that fits would give a negative value, which is clamped
    // to 0.
    scrollView_->scrollToPoint(gfx::Point(0, std::max(0.0, size.height - content.height)));
    shown_ = index;
    highlightShownRow();
}

void J5PrefsController::highlightShownRow() {
    // The list answers its own selection by showing the row's pane, which is shown already.
    if (list_ && list_->tableView) list_->tableView->selectRowIndex(shown_);
}

// Without this, a pane that is waiting to learn a source would go on doing so after the window has
// closed.
bool J5PrefsController::windowShouldClose(ui::Window*) {
    for (const auto& pane : panes_) pane->stopDetecting();
    return true;
}
