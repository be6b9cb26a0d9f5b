// The learning controls of the item inspectors' tables are item controls in the running
// application: the Opacity slider of a layer's composition tab, clicked, shows "Slider
// Inspector"; on its presets page the detect-kind pop-up, picked with the mouse, chooses OSC and
// a click on Detect makes the preset's trigger learn the address liblo's oscsend sends to. Then
// a right press on each Detect, detect-kind and detect-style control of the receive, marks and
// presets pages, and on the marks' add, delete and space buttons, shows its item menu (a
// pop-up's is its inspector).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/elements/inspectors/SliderInspector.h"
#include "app/elements/inspectors/SliderInspectorMarksController.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/SendTableMouse.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// Clicks the slider until its inspector shows it in the Inspector window.
bool inspectSlider(ui::Application& app, const shellxvfb::CompositionTab& tab, SliderInspector& inspector,
                   const Ref<ui::Window>& inspectorWindow) {
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    return app.runUntil(
               [&] {
                   shellxvfb::click(*tab.window, *opacity, {opacity->bounds().midX(), opacity->bounds().midY()});
                   return inspector.firstInspectedObject() == opacity->slider();
               },
               10) &&
           shellxvfb::shownIn(app, inspector, inspectorWindow);
}

// One learning control of a page.
struct Learn {
    const char* name;
    int page;
    std::function<Ref<ui::View>(SliderInspector&)> control;
};
}  // namespace

TEST(InspectorLearnControlsXvfbTest, DetectAndItsPopUpsAreItemControlsThatStillLearn) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = shellxvfb::openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    shellxvfb::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view && tab.view->alphaSlider());
    Ref<SliderUIObject> slider = tab.view->alphaSlider()->slider();
    ASSERT_TRUE(slider);
    Ref<SliderInspector> inspector = SliderInspector::install();
    ASSERT_TRUE(inspectSlider(*app, tab, *inspector, inspectorWindow));

    // Presets: a new preset; OSC picked from the kind pop-up's menu, Single from the style's; a
    // click on Detect, and oscsend's message becomes the trigger's source.
    ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, SliderInspector::kPresets));
    CellInspectorPresetsController& presets = *inspector->presetsController;
    ASSERT_TRUE(shellxvfb::pressOnMain(*app, *presets.addButton));
    ASSERT_TRUE(app->runUntil([&] { return inspector->presetsTable->numberOfRows() == 1; }, 10));
    const auto pick = [&](ui::View& popUp, const std::string& title) {
        int menus = 0;
        ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
            ++menus;
            return menu.itemWithTitle(title);
        });
        const bool clicked = sendtablemouse::click(popUp);
        ui::Menu::setTestHandler(nullptr);
        return clicked && menus == 1;
    };
    ASSERT_TRUE(presets.detectKindButton && presets.detectStylePUB && presets.detectButton);
    ASSERT_TRUE(pick(*presets.detectKindButton, "OSC")) << "the kind pop-up's menu";
    ASSERT_TRUE(pick(*presets.detectStylePUB, "Single")) << "the style pop-up's menu";
    EXPECT_EQ(presets.detectKindButton->indexOfSelectedItem(), long(ReceiverDetectKind::OSC));
    Ref<KXNodeReceiver> trigger = slider->presetAtIndex(0) ? slider->presetAtIndex(0)->nodeReceiver() : nullptr;
    ASSERT_TRUE(trigger);
    ASSERT_TRUE(sendtablemouse::click(*presets.detectButton));
    ASSERT_TRUE(app->runUntil([&] { return trigger->detectFlag(); }, 10)) << "Detect started no learn";
    ASSERT_TRUE(osc.send("/learn/preset", "f 1"));
    EXPECT_TRUE(app->runUntil(
        [&] { return trigger->enabled() && trigger->srcString().find("/learn/preset") != std::string::npos; }, 20))
        << trigger->srcString();

    // Each learning control is an item control: a right press shows its item menu.
    const std::vector<Learn> learns = {
        {"receive Detect", SliderInspector::kReceivers,
         [](SliderInspector& i) { return i.valueController->detectButton; }},
        {"receive kind", SliderInspector::kReceivers,
         [](SliderInspector& i) { return i.valueController->detectKindButton; }},
        {"marks Detect", SliderInspector::kMarks, [](SliderInspector& i) { return i.marksController->detectButton; }},
        {"marks kind", SliderInspector::kMarks, [](SliderInspector& i) { return i.marksController->detectKindButton; }},
        {"marks style", SliderInspector::kMarks, [](SliderInspector& i) { return i.marksController->detectStylePUB; }},
        {"marks add", SliderInspector::kMarks, [](SliderInspector& i) { return i.marksController->addButton; }},
        {"marks delete", SliderInspector::kMarks, [](SliderInspector& i) { return i.marksController->deleteButton; }},
        {"marks space", SliderInspector::kMarks,
         [](SliderInspector& i) { return i.marksController->autoSpaceMarksButton; }},
        {"presets Detect", SliderInspector::kPresets,
         [](SliderInspector& i) { return i.presetsController->detectButton; }},
        {"presets kind", SliderInspector::kPresets,
         [](SliderInspector& i) { return i.presetsController->detectKindButton; }},
        {"presets style", SliderInspector::kPresets,
         [](SliderInspector& i) { return i.presetsController->detectStylePUB; }},
    };
    for (const Learn& l : learns) {
        SCOPED_TRACE(l.name);
        // A pop-up's item menu is its inspector, which takes the slider's place: inspect it again.
        ASSERT_TRUE(inspectSlider(*app, tab, *inspector, inspectorWindow));
        ASSERT_TRUE(shellxvfb::choosePage(*app, inspectorWindow, *inspector->tabView, l.page));
        Ref<ui::View> view = l.control(*inspector);
        auto* control = dynamic_cast<KXUIObjectControl*>(view.get());
        ASSERT_TRUE(control) << "a plain window-system control";
        ASSERT_TRUE(control->myObject());
        ASSERT_TRUE(sendtablemouse::reveal(*control, control->bounds()));
        EXPECT_TRUE(itemtable::rightPressShowsItsMenu(*app, *control, *control->myObject()));
    }
    SliderUIObject::uninspectAll();
    c->tearDown();
}
