// The main road's OSC binding made the way a performer makes it, all from the windows: an OSC
// input added with the "+" of Preferences > OSC, the composition tab's opacity slider
// Shift-clicked into the Inspector, Workspace > Single Shot Learn, and liblo's oscsend to that
// input: the first message teaches the slider its address, the next ones move it and fade
// "Main Output"; the "-" of the pane takes the input away again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../render/RenderTestSupport.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/devices/J5OSCManager.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/shell/preferences/J5OSCPrefsController.h"
#include "app/shell/preferences/J5PrefsController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace shellxvfb;

namespace {
Ref<ui::MenuItem> item(AppController& c, const std::string& menu, const std::string& title) {
    Ref<ui::MenuItem> top = c.menu()->itemWithTitle(menu);
    return top && top->submenu() ? top->submenu()->itemWithTitle(title) : nullptr;
}

// "Main Output" as rendered last: seven samples across its middle.
std::vector<rendertest::RGBA> mainOutput() {
    const rendertest::Picture p = rendertest::readBuffer(Canvas::mainCanvas()->sTap()->allocAndSafelyGetBuffer());
    std::vector<rendertest::RGBA> samples;
    if (p.width < 8 || p.height < 8) return samples;
    for (int i = 1; i <= 7; ++i) samples.push_back(p.at(p.width * i / 8, p.height / 2));
    return samples;
}
bool fadedTo(const std::vector<rendertest::RGBA>& got, const std::vector<rendertest::RGBA>& full, double a) {
    if (got.size() != full.size() || got.empty()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
        const rendertest::RGBA& f = full[i];
        if (!rendertest::near(got[i], {uint8_t(f.r * a + 0.5), uint8_t(f.g * a + 0.5), uint8_t(f.b * a + 0.5), f.a},
                              12))
            return false;
    }
    return true;
}

// The pane's button with that title at that place.
Ref<ui::Button> paneButton(const Ref<ui::View>& pane, const std::string& title, gfx::Point origin) {
    return findSubview<ui::Button>(pane,
                                   [&](ui::Button& b) { return b.title() == title && b.frame().origin == origin; });
}
}  // namespace

TEST(MainRoadLearnXvfbTest, SingleShotLearnBindsTheOpacitySliderToAnInputMadeInPreferences) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    CompositionTab tab = openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    Ref<J5OSCManager> osc = J5OSCManager::mainManager();
    ASSERT_TRUE(osc);
    std::vector<rendertest::RGBA> full;
    ASSERT_TRUE(app->runUntil(
        [&] {
            // The pattern's bars, not a frame an earlier test left in the output.
            full = mainOutput();
            std::vector<rendertest::RGBA> distinct;
            for (const rendertest::RGBA& p : full)
                if (std::none_of(distinct.begin(), distinct.end(), [&](const auto& d) { return d == p; }))
                    distinct.push_back(p);
            return distinct.size() >= 6;
        },
        20))
        << "no test pattern in Main Output: " << ::testing::PrintToString(full);

    // JEXO5 > Preferences... > OSC: "+" adds an input on the first free port.
    constexpr long kOSC = 7;
    Ref<J5OSCPrefsController> pane = openPreferencesPane<J5OSCPrefsController>(*c, kOSC);
    ASSERT_TRUE(pane && pane->inPortTableView);
    Ref<ui::Button> plus = paneButton(pane->view(), "+", {10, 374});
    Ref<ui::Button> minus = paneButton(pane->view(), "-", {44, 374});
    ASSERT_TRUE(plus && minus);
    const size_t inputs = osc->inputs().size();
    plus->performClick();  // a native widget: synthetic mouse events do not reach it
    ASSERT_EQ(osc->inputs().size(), inputs + 1);
    const long row = long(inputs);
    ASSERT_EQ(pane->inPortTableView->numberOfRows(), row + 1);
    const Value shownPort = pane->objectValueForTableColumn(
        pane->inPortTableView.get(), pane->inPortTableView->tableColumnWithIdentifier("port").get(), row);
    const uint16_t port = osc->inputs().back()->port();
    EXPECT_EQ(shownPort.toInt(), port);
    ASSERT_TRUE(osc->inputs().back()->isOpen());

    // A Shift-click on the opacity slider inspects it; Workspace > Single Shot Learn.
    const Ref<SliderUIObjectControl>& opacity = tab.view->alphaSlider();
    Ref<SliderUIObject> slider = opacity->slider();
    Ref<SliderInspector> inspector = SliderInspector::install();
    const gfx::Point middle{opacity->bounds().midX(), opacity->bounds().midY()};
    ASSERT_TRUE(app->runUntil(
        [&] {
            const gfx::Point at = opacity->convertPointToView(middle, nullptr);
            tab.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, ui::kShiftKeyMask, 1));
            tab.window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, ui::kShiftKeyMask, 1));
            return inspector->firstInspectedObject() == slider;
        },
        10));
    Ref<ui::MenuItem> learn = item(*c, "Workspace", "Single Shot Learn");
    ASSERT_TRUE(learn && learn->isEnabled());
    learn->performAction();
    Ref<KXNodeReceiver> receiver = slider->receiverArray()->lockFirstObject();
    ASSERT_TRUE(receiver);
    EXPECT_TRUE(receiver->detectFlag());

    // The first message teaches the address; the next ones move the slider and fade the layer.
    ASSERT_EQ(devtest::oscsend(port, "/learned/opacity", "f", "0.9"), 0);
    // The flag drops on the input's thread just before the source is set.
    ASSERT_TRUE(app->runUntil(
        [&] { return !receiver->detectFlag() && receiver->srcString().find("learned/opacity") != std::string::npos; },
        20))
        << "nothing learned";
    EXPECT_NE(receiver->srcString().find("learned/opacity"), std::string::npos) << receiver->srcString();
    for (const char* value : {"0.25", "0.6"}) {
        ASSERT_EQ(devtest::oscsend(port, "/learned/opacity", "f", value), 0);
        const double a = std::stod(value);
        EXPECT_TRUE(app->runUntil([&] { return std::abs(slider->value() - a) < 1e-6; }, 20))
            << "the slider is at " << slider->value() << " for " << value;
        std::vector<rendertest::RGBA> got;
        EXPECT_TRUE(app->runUntil([&] { return fadedTo(got = mainOutput(), full, a); }, 20))
            << ::testing::PrintToString(got) << " at opacity " << value << " from " << ::testing::PrintToString(full);
    }

    // The pane's "-" takes the selected input away.
    pane->inPortTableView->selectRowIndexes({row}, false);
    minus->performClick();
    EXPECT_EQ(osc->inputs().size(), inputs);
    J5PrefsController::sharedController()->window()->orderOut();
    c->tearDown();
}
