// The themed tab view: its segmented tab buttons, selection by button, title and enable mask,
// the target told of changes, snapshots of the buttons, keys, clicks and teardown.

#include <gtest/gtest.h>

#include <thread>

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;

namespace {
struct Target : Object {
    void changed(KXNSTabView* sender) {
        ++calls;
        last = sender;
    }
    int calls = 0;
    KXNSTabView* last = nullptr;
};

class Page : public ui::View, public FormatSupplierConsumer {
public:
    static Ref<Page> make() { return makeObject<Page>(Rect(0, 0, 10, 10)); }
    void formatSupplierMayHaveChanged() override { ++told; }
    int told = 0;

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;
};

struct Fixture {
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(0, 0, 300, 200), ui::kTitledWindowMask);
    std::vector<Ref<Page>> pages;
    Ref<KXNSTabView> tabs;
    Ref<Target> target = makeObject<Target>();
    explicit Fixture(std::vector<std::string> ids = {"one", "two", "three", "four"}) {
        std::vector<Ref<KXNSTabViewItem>> items;
        for (const std::string& id : ids) {
            pages.push_back(Page::make());
            items.push_back(KXNSTabViewItem::initWithIdentifier(id, id, pages.back()));
        }
        tabs = KXNSTabView::initWithFrame(Rect(0, 0, 300, 200), items);
        tabs->setAction(ui::Action::bind(target, &Target::changed));
        window->setContentView(ui::View::initWithFrame(Rect(0, 0, 300, 200)));
        window->contentView()->addSubview(tabs);
    }
    ~Fixture() { window->close(); }
    Ref<KXButton> button(long i) const {
        return std::dynamic_pointer_cast<KXButton>(tabs->buttonArray()->lockObjectAtIndex(i));
    }
    std::vector<int> states() const {
        std::vector<int> v;
        for (const auto& b : tabs->buttonArray()->lockCreateArrayCopy())
            v.push_back(KXNSTabView::asTabButton(b)->intValue());
        return v;
    }
    // A click on a tab button; its action runs on the main queue.
    void click(long i) {
        button(i)->performClick();
        dispatch::drainMainQueue();
    }
};
}  // namespace

TEST(KXNSTabView, ButtonsFormOneSegmentedBarOverTheTitles) {
    EXPECT_EQ(KXNSTabView::buttonFrameForTitleRect(Rect(10, 4, 40, 14)), Rect(3, 2, 54, 18));
    struct Case {
        std::vector<std::string> ids;
        std::vector<int> drawTypes;
    };
    for (const Case& c : {Case{{"a", "b", "c"}, {1, 2, 3}}, Case{{"only"}, {1}}}) {
        Fixture f(c.ids);
        std::vector<int> types;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            types.push_back(f.button(long(i))->buttonDrawType());
            EXPECT_EQ(f.button(long(i))->frame(), KXNSTabView::buttonFrameForTitleRect(
                                                      f.tabs->titleRectForTabViewItem(*f.tabs->tabViewItems()[i])));
        }
        EXPECT_EQ(types, c.drawTypes);
    }
    Fixture f;
    EXPECT_EQ(f.button(1)->frame().minX(), f.button(0)->frame().maxX());  // joined
    EXPECT_EQ(f.states(), (std::vector<int>{1, 0, 0, 0}));
}

TEST(KXNSTabView, ButtonsSelectTabsAndTellTheTargetOnce) {
    Fixture f;
    f.click(0);  // the selected tab again: stays on, nobody told
    EXPECT_EQ(f.states(), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(f.target->calls, 0);

    f.click(2);
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 2);
    EXPECT_EQ(f.states(), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(f.target->calls, 1);
    EXPECT_EQ(f.target->last, f.tabs.get());
    EXPECT_EQ(f.pages[2]->told, 1);  // the shown page takes its colours again
    EXPECT_EQ(f.pages[2]->superview(), f.tabs.get());
    EXPECT_EQ(f.pages[0]->superview(), nullptr);
    EXPECT_EQ(f.tabs->selectedTabViewTitle(), "three");

    f.tabs->selectTabViewWithTitle("nothing");
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 2);
    f.tabs->selectTabViewWithTitle("two");
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 1);

    // Mask 11 disables the third tab; while it is selected the first takes over.
    f.tabs->selectTabViewItemAtIndex(2);
    f.tabs->setButtonEnableMask(11);
    EXPECT_FALSE(f.button(2)->enabled());
    EXPECT_TRUE(f.button(3)->enabled());
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 0);
    f.tabs->setButtonEnableMask(0);  // nothing enabled: the selection stays
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 0);

    // From another thread a selection is logged and done on the main thread.
    logging::Capture capture;
    std::thread([&] { f.tabs->selectTabViewItemAtIndex(3); }).join();
    EXPECT_TRUE(capture.contains("*********** ERR: -[KXNSTabView selectTabViewItem:]"));
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return f.tabs->selectedTabViewIndex() == 3; }, 5));
}

// Each tab button is a toggle button control with a model of its own: the model's output, as its
// receivers give it, selects the tab; the button's state stays in the model.
TEST(KXNSTabView, TabButtonsAreButtonControlsTheirModelsDrive) {
    Fixture f;
    Ref<KXButton> b = f.button(2);
    ASSERT_TRUE(b && b->buttonUIObject());
    EXPECT_EQ(b->myObject(), b->buttonUIObject());
    EXPECT_EQ(b->buttonType(), KXButton::kToggle);
    EXPECT_EQ(b->title(), "three");
    b->buttonUIObject()->setIntValueAndOutput(1, true);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return f.tabs->selectedTabViewIndex() == 2; }, 5));
    EXPECT_EQ(f.states(), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(f.target->calls, 1);

    // Two models turned on before their actions run: one tab is selected, the one turned on last
    // (the first action's showing of its own tab leaves the waiting one alone), and only its
    // button shows on.
    f.button(1)->buttonUIObject()->setIntValueAndOutput(1, true);
    f.button(3)->buttonUIObject()->setIntValueAndOutput(1, true);
    dispatch::drainMainQueue();
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 3);
    EXPECT_EQ(f.states(), (std::vector<int>{0, 0, 0, 1}));
}

TEST(KXNSTabView, SnapshotKeepsTheButtonsAndRestoresTheSelection) {
    Fixture f({"one", "two"});
    f.tabs->setKey("pages");
    f.tabs->selectTabViewItemAtIndex(1);
    int told = f.target->calls;
    Value snap = f.tabs->createSnapshot();
    ASSERT_EQ(snap.size(), 3u);
    EXPECT_EQ(snap["key"], Value("pages"));
    EXPECT_EQ(snap["two"]["val"], Value(true));

    Fixture g({"one", "two"});
    g.tabs->loadSnapshotAndOutput(snap, false);  // buttons only
    EXPECT_EQ(g.states(), (std::vector<int>{0, 1}));
    EXPECT_EQ(g.tabs->selectedTabViewIndex(), 0);
    EXPECT_FALSE(g.tabs->key());  // the key is not restored

    Fixture h({"one", "two"});
    h.tabs->loadSnapshot(snap);
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return h.tabs->selectedTabViewIndex() == 1; }, 5));
    EXPECT_EQ(h.target->calls, 1);
    EXPECT_EQ(f.target->calls, told);

    h.tabs->loadSnapshot(Value::dictionary({{"unknown", Value::dictionary({{"val", Value(true)}})}}));
    EXPECT_EQ(h.states(), (std::vector<int>{0, 1}));

    auto empty = KXNSTabView::initWithFrame(Rect(0, 0, 100, 100), {});
    EXPECT_EQ(empty->createSnapshot(), Value::dictionary());  // an empty dictionary, not nothing
    EXPECT_EQ(empty->selectedTabViewIndex(), -1);
    EXPECT_EQ(tabviews::indexOfSelectedTabViewItem(*empty), -1);
}

TEST(KXNSTabView, KeysClicksAndTeardown) {
    Fixture f;
    std::vector<uint16_t> keys;
    int uninspected = 0;
    appservices::keyPressed.install([&](const ui::Event& e) { keys.push_back(e.keyCode); });
    appservices::uninspectLowLevelUIItems.install([&] { ++uninspected; });

    auto table = KXNSTableView::initWithFrame(Rect(0, 0, 50, 50));
    f.window->contentView()->addSubview(table);
    f.window->makeFirstResponder(table.get());
    f.tabs->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::A, "a"));
    EXPECT_TRUE(keys.empty());  // the table had it already

    ui::Event press = ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {150, 100});
    f.tabs->mouseDown(press);
    EXPECT_EQ(f.window->firstResponder(), f.tabs.get());
    EXPECT_EQ(uninspected, 1);
    f.tabs->mouseDown(press);  // already first responder: nothing more
    EXPECT_EQ(uninspected, 1);
    f.tabs->keyUp(ui::Event::keyEvent(ui::EventType::KeyUp, ui::keycode::A, "a"));
    EXPECT_EQ(keys, (std::vector<uint16_t>{ui::keycode::A}));

    f.window->makeFirstResponder(table.get());
    f.tabs->setPreventClickInspect(true);
    f.tabs->mouseDown(press);
    EXPECT_EQ(uninspected, 1);
    EXPECT_TRUE(f.button(0)->preventClickInspect());

    f.tabs->prepareToBeDeleted();
    f.tabs->bang();
    f.tabs->selectTabViewWithTitle("two");
    EXPECT_EQ(f.tabs->selectedTabViewIndex(), 0);
    EXPECT_TRUE(f.button(0)->deleted());
    EXPECT_EQ(f.target->calls, 0);
    appservices::keyPressed.reset();
    appservices::uninspectLowLevelUIItems.reset();
}

TEST(KXNSTabView, BorderAndFrameColourFollowTheThemes) {
    Fixture f;
    auto pane = themetest::Pane::make(Rect(0, 0, 300, 200));
    f.window->setContentView(pane);
    pane->addSubview(f.tabs);
    pane->table = TableAttribs{std::nullopt, ui::Color::redColor(), std::nullopt, std::nullopt};
    NotificationCenter::defaultCenter().post("KXRedrawTablesNotification");
    EXPECT_EQ(f.tabs->frameColor(), ui::Color::redColor());
    EXPECT_FALSE(f.tabs->needsColors());

    // The border: the bezel inset by 2, its top edge 3 points further out, in the button theme's
    // unselected stroke colour.
    auto image = f.tabs->grab();
    const Rect bezel = f.tabs->bezelFrame().insetBy(2, 2);
    const auto stroke = themetest::bytes(ui::Color::white(0.149996));
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, 150, int(bezel.maxY() - 1)), stroke));
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, int(bezel.minX()), 100), stroke));
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, 5, int(bezel.minY() - 3)), stroke));  // beside the buttons
}
