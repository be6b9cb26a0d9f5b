// The canvas's context menu in grid editing: duplicate, cut, paste and delete on the view's
// selection, copies keeping values and frames under unique keys, and a right press in the
// window reaching the menu; a paste without a copy changing nothing; a double click selecting
// the item's row.

#include <functional>

#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceMenu.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/Window.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using Keys = std::vector<std::string>;

// Each test starts from the keys "fader" and "go", in that order, which the expected key lists and
// row numbers rely on. The tests use one view on the surface's canvas, and the menu built for that
// pair acts on that view's selection.
class ControlSurfaceMenuTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        surface = std::dynamic_pointer_cast<ControlSurface>(list_->createPluginWithName("Control Surface"));
        ASSERT_TRUE(surface);
        canvas = surface->controlSurfaceView();
        canvas->createItemOfKind("Slider", "fader");
        canvas->createItemOfKind("Button", "go");
        canvas->setGridFrameForKey(gfx::Rect(2, 1, 8, 2), "fader");
        canvas->sliderForKey("fader")->setDoubleValue(0.3);
        // Grid editing is on before the view and the menu are made; the copy test later checks
        // that a paste leaves both grid flags set.
        canvas->setGridModeEditFlag(true);
        view = UIBuilderView::initWithPanel(canvas, 400);
        menu = controlsurfacemenu::menuFor(view, canvas);
    }
    void TearDown() override {
        // Only the view is let go before the base tears down; the menu, canvas and surface
        // references last until the fixture object is destroyed.
        view.reset();
        PluginsFixture::TearDown();
    }
    // Performs the item's action directly, with no menu opened. The selection is replaced first,
    // so an empty list means acting on nothing. A missing title fails the test but returns only
    // from this helper, so the caller's next lines still run.
    void choose(const char* title, const Keys& selection) {
        view->gridEditor().selectKeys(selection);
        ASSERT_TRUE(menu->itemWithTitle(title)) << title;
        menu->itemWithTitle(title)->performAction();
    }
    Ref<ControlSurface> surface;
    Ref<ControlSurfaceView> canvas;
    Ref<UIBuilderView> view;
    Ref<ui::Menu> menu;
};
}  // namespace

TEST_F(ControlSurfaceMenuTest, CopiesKeepValuesAndFramesUnderUniqueKeysAndAreSelected) {
    // "fader" is taken, so the copy becomes "fader_2" and goes to the end of the key order.
    choose("Duplicate Selected Items", {"fader"});
    EXPECT_EQ(canvas->keys(), (Keys{"fader", "go", "fader_2"}));
    EXPECT_EQ(view->gridEditor().selection(), (Keys{"fader_2"}));
    EXPECT_EQ(canvas->sliderForKey("fader_2")->doubleValue(), 0.3);
    EXPECT_EQ(canvas->gridFrameForKey("fader_2"), gfx::Rect(2, 1, 8, 2));
    EXPECT_TRUE(canvas->gridMode() && canvas->gridModeEditFlag()) << "a paste keeps the canvas's grid";
    EXPECT_TRUE(nodeExists("/Control_Surface_1/fader_2"));
    EXPECT_EQ(view->keys(), canvas->keys()) << "the view shows the copy";

    choose("Cut Selected Items", {"fader_2"});
    EXPECT_EQ(canvas->keys(), (Keys{"fader", "go"}));
    EXPECT_FALSE(nodeExists("/Control_Surface_1/fader_2"));
    EXPECT_TRUE(view->gridEditor().selection().empty());
    // The cut freed "fader_2", so the first paste takes that key as it is. The second finds it in
    // use and adds a suffix to the whole copied key, giving "fader_2_2" and not "fader_3".
    choose("Paste Items", {});
    choose("Paste Items", {});
    EXPECT_EQ(canvas->keys(), (Keys{"fader", "go", "fader_2", "fader_2_2"})) << "unique from the copied key";
    EXPECT_EQ(view->gridEditor().selection(), (Keys{"fader_2_2"}));

    choose("Delete Selected Items", {"fader", "go", "fader_2_2"});
    EXPECT_EQ(canvas->keys(), (Keys{"fader_2"}));
    // Copying with nothing selected must not overwrite the pasteboard: the paste still brings the
    // item cut earlier, renamed because "fader_2" is in use.
    choose("Copy Selected Items", {});
    choose("Paste Items", {});
    EXPECT_EQ(canvas->keys(), (Keys{"fader_2", "fader_2_2"})) << "an empty copy keeps the last one";
}

// Paste with no copy on the pasteboard, or a copy lacking one of its arrays, changes nothing:
// the items and the selection stay.
TEST_F(ControlSurfaceMenuTest, PasteWithoutACopyChangesNothing) {
    // Puts a payload where the canvas's copies go, archived first, so a case can offer a malformed
    // copy.
    const auto store = [](const Value& payload) {
        const auto archived = keyedarchive::archive(payload);
        ASSERT_TRUE(archived);
        KXPasteboard::storeObject(Value(*archived), ControlSurfaceView::kPasteboardKey,
                                  InspectorObject::kPasteboardName);
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"nothing stored",
         [] {
             // Storing an empty value replaces whatever an earlier copy left, so the case does not
             // depend on test order.
             KXPasteboard::storeObject(Value(), ControlSurfaceView::kPasteboardKey, InspectorObject::kPasteboardName);
         }},
        {"no snapArray",
         [&] {
             store(Value::dictionary(
                 {{"classArray", Value::array({Value("Slider")})}, {"keyArray", Value::array({Value("fader")})}}));
         }},
    };
    for (const auto& [what, fill] : cases) {
        fill();
        // With "fader" selected beforehand, a paste that wrongly cleared or moved the selection
        // would show.
        choose("Paste Items", {"fader"});
        EXPECT_EQ(canvas->keys(), (Keys{"fader", "go"})) << what;
        EXPECT_EQ(view->gridEditor().selection(), (Keys{"fader"})) << what;
    }
}

TEST_F(ControlSurfaceMenuTest, ARightPressInGridEditingOpensTheMenu) {
    controlsurfacemenu::install(view, canvas);
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(40, 40, 400, 300), ui::kTitledWindowMask);
    window->setContentView(ui::View::initWithFrame(gfx::Rect(0, 0, 400, 300)));
    window->contentView()->addSubview(view);
    dispatch::drainMainQueue();
    view->gridEditor().selectKeys({"go"});
    std::vector<std::string> shown;
    // Takes the user's place: it records the titles offered and returns the item to choose.
    ui::Menu::setTestHandler([&](ui::Menu& m) {
        for (const auto& item : m.items()) shown.push_back(item->title());
        return m.itemWithTitle("Delete Selected Items");
    });
    window->sendEvent(
        ui::Event::mouseEvent(ui::EventType::RightMouseDown, view->convertPointToView({390, 5}, nullptr)));
    // The handler is static and refers to the local list, so it is removed before that list goes
    // out of scope.
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(shown, (Keys{"Cut Selected Items", "Copy Selected Items", "Paste Items", "Duplicate Selected Items", "",
                           "Delete Selected Items"}));
    // The press kept the selection made before it, so the delete removed "go" alone.
    EXPECT_EQ(canvas->keys(), (Keys{"fader"}));
    window->close();
}

TEST_F(ControlSurfaceMenuTest, ADoubleClickSelectsTheItemsRow) {
    // The inspector is shared, so this surface has to be the inspected object before its table can
    // show these rows.
    KXPlugin::inspectThisObject(surface);
    controlsurfacemenu::doubleClicked(*canvas, "go");
    EXPECT_EQ(ControlSurfaceViewInspector::shared()->tableView()->selectedRow(), 1);
    controlsurfacemenu::doubleClicked(*canvas, "fader");
    // Rows follow key order. Going from row 1 back to row 0 shows that the click sets the row, not
    // a default.
    EXPECT_EQ(ControlSurfaceViewInspector::shared()->tableView()->selectedRow(), 0);
    KXPlugin::uninspectAll();
}
