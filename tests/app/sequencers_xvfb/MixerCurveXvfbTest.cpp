// The two-channel mixer's fade curves on a real X server: the Plugins tab's new-plug-in menu
// makes a "Two Channel Mixer", whose window's inspect button shows "Two Channel Mixer Opts" with
// the curve editor on both fade curves; a press on the left fade inspects it and shows its nodes,
// a drag moves its first node down in the frame and on the screen, and the crossfader then
// publishes the edited fade.

#include <gtest/gtest.h>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/utility/TCMOptions.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/app/sequencers_xvfb/SpriteViewXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using gfx::Point;

using namespace spriteviewxvfb;

namespace {
// The inspected curve's nodes: "handleFill".
constexpr uint32_t kNode = 0xF4B42C;
}  // namespace

TEST(MixerCurveXvfbTest, TheMixersCurveEditorShowsBothFadesAndFollowsANodeDrag) {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    auto mixer =
        std::dynamic_pointer_cast<TwoChannelMixer>(shellxvfb::newPluginFromThePluginsTab(*c, "Two Channel Mixer"));
    ASSERT_TRUE(mixer);
    Ref<DragTabWindow> window = mixer->dragTabWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->selectedController() == mixer; }, 10));
    window->inspectSelectedController();
    Ref<TCMOptionsInspector> options = TCMOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil(
        [&] {
            return options->options() == mixer->optionsController() && options->objectView() &&
                   options->objectView()->window();
        },
        10));
    Ref<KXWaveformGLView> view = options->waveformView();
    const std::vector<Ref<KXWaveform>> fades{mixer->leftFadeCurve(), mixer->rightFadeCurve()};
    ASSERT_TRUE(app->runUntil([&] { return view->waveforms() == fades; }, 10));
    ASSERT_TRUE(app->runUntil(
        [&] { return view->window() && view->window()->isVisible() && view->window()->isExposed(); }, 10));
    ASSERT_TRUE(app->runUntil([&] { return view->initialized(); }, 10));
    view->setMaxDrawFPS(1000);
    ui::Window& shown = *view->window();
    // The editor's time line (the crossfader) in the middle, away from the end nodes.
    mixer->crossfadeSlider()->setDoubleValueAndOutput(0.5, true, true);
    // A press before the view has laid its sprites out for the curves lands on none of them.
    ASSERT_TRUE(app->runUntil([&] { return !view->spritesNeedUpdate(); }, 10));

    // A press on the left fade (1 - x), away from the right one, inspects it: its end nodes show.
    // The nodes sit on the plot's corners; the points used are inside their squares.
    auto inside = [&](double x, double y, double dx, double dy) {
        const Point p = view->pointForNode(x, y);
        return Point{p.x + dx, p.y + dy};
    };
    const Point from = inside(0, 1, 2, -2), to = inside(0, 0.6, 2, -2);
    auto send = [&](ui::EventType type, Point at) { spriteviewxvfb::send(shown, *view, type, at); };
    send(ui::EventType::LeftMouseDown, view->pointForNode(0.2, 0.8));
    send(ui::EventType::LeftMouseUp, view->pointForNode(0.2, 0.8));
    ASSERT_TRUE(app->runUntil([&] { return mixer->leftFadeCurve()->inspected(); }, 10));
    EXPECT_FALSE(mixer->rightFadeCurve()->inspected());
    EXPECT_TRUE(frameShows(*view, from, kNode)) << std::hex << framePixel(*view, from);
    EXPECT_TRUE(frameShows(*view, inside(1, 0, -2, 2), kNode));
    EXPECT_FALSE(near(framePixel(*view, inside(0, 0, 2, 2)), kNode)) << "the right fade's nodes stay hidden";

    // A drag takes the left fade's first node from 1 down to 0.6.
    send(ui::EventType::LeftMouseDown, from);
    send(ui::EventType::LeftMouseDragged, {from.x, (from.y + to.y) / 2});
    send(ui::EventType::LeftMouseDragged, to);
    send(ui::EventType::LeftMouseUp, to);
    const double h = view->plotRect().height();
    ASSERT_EQ(mixer->leftFadeCurve()->nodes().size(), 2u);
    EXPECT_NEAR(mixer->leftFadeCurve()->nodes()[0]->y(), 0.6, 1.5 / h);
    EXPECT_DOUBLE_EQ(mixer->leftFadeCurve()->nodes()[0]->x(), 0);
    EXPECT_TRUE(frameShows(*view, to, kNode)) << std::hex << framePixel(*view, to);
    EXPECT_FALSE(near(framePixel(*view, from), kNode)) << std::hex << framePixel(*view, from);
    EXPECT_TRUE(screenShows(*view, to, kNode));

    // The crossfader publishes the edited left fade and the untouched right one.
    const std::string base = "/" + mixer->pluginName();
    for (double x : {0.0, 0.5, 1.0}) {
        mixer->crossfadeSlider()->setDoubleValueAndOutput(x, true, true);
        EXPECT_NEAR(pluginstest::nodeValue(base + "/leftOpacity"), 0.6 * (1 - x), 2 / h) << x;
        EXPECT_NEAR(pluginstest::nodeValue(base + "/rightOpacity"), x, 1e-6) << x;
    }
    c->tearDown();
}
