// What the floors above app/render see of the canvas: the RenderContext face the canvas installs,
// its full-screen check over the displays, and the CanvasControl calls of the shell and the
// output setup.

#include "RenderTestSupport.h"
#include "app/foundation/additions/PlatformAdditions.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderSettings.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

namespace {
using namespace rendertest;

class RenderContextTest : public CanvasTest {};

TEST_F(RenderContextTest, TheCanvasIsTheFaceAndTheTestPatternGoesOnTop) {
    ASSERT_EQ(RenderContext::current().get(), static_cast<RenderContext*>(c.get())) << "installed when made";
    // Takes the name "Layer 1", so the pattern has to be given the next one, and its 16 by 16 size
    // cannot be mistaken for the canvas size.
    c->insertLayers({colorLayer("Layer 1", {16, 16}, {255, 0, 0, 255})}, 0, nullptr);

    Ref<Layer> pattern = canvascontrol::addTestPatternLayer();
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->layerName(), std::optional<std::string>("Layer 2"));
    EXPECT_EQ(pattern->layerSize(), (gfx::Size{64, 48})) << "the canvas size";
    EXPECT_EQ(RenderContext::current()->layerArray()->lockFirstObject(), pattern) << "front-most";
    EXPECT_EQ(RenderContext::current()->findLayerNamed("Layer 2"), pattern);
}

TEST_F(RenderContextTest, OnlyAFullscreenFirstScreenWithWindowsHidesAModal) {
    // The first case meets all three conditions, and each later case breaks exactly one of them,
    // so a failure points at the condition that was ignored.
    struct Case {
        const char* name;
        bool fullscreen;
        int32_t screen;
        int windows;
        bool hides;
    };
    const Case cases[] = {
        {"full screen on the first screen", true, 0, 1, true},
        {"full screen on another screen", true, 1, 1, false},
        {"windowed on the first screen", false, 0, 1, false},
        {"full screen without windows", true, 0, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto display = CanvasDisplayPtr::create();
        display->setFullscreenFlag(test.fullscreen);
        display->setScreenNumber(test.screen);
        for (int i = 0; i < test.windows; ++i) display->addWindow(CanvasWindowPtr::create());
        c->displayArray()->lockAddObject(display);
        EXPECT_EQ(RenderContext::willFullscreenHideAModal(), test.hides);
        // The canvas is the same for every case. The display of the first case, left in the array,
        // would still hide a modal in the later ones.
        c->displayArray()->lockRemoveAllObjects();
    }
}

TEST_F(RenderContextTest, StopDropsTheDisplaysAndPausesTheRender) {
    canvascontrol::loadDisplays({CanvasDisplayPtr::create()});
    EXPECT_EQ(c->displayArray()->lockCount(), 1);
    EXPECT_FALSE(c->canvasRenderThread()->paused()) << "not display-driven: the canvas's own thread renders";
    // The stop lasts until start() is called: a load in between is dropped and the count stays 0.
    // The canvas is shared by the whole process, so the test has to start it again before it ends.
    canvascontrol::stop();
    EXPECT_EQ(c->displayArray()->lockCount(), 0);
    EXPECT_TRUE(c->canvasRenderThread()->paused());

    // An output setup that pushes its displays while the process tears down restarts nothing.
    canvascontrol::loadDisplays({CanvasDisplayPtr::create()});
    EXPECT_EQ(c->displayArray()->lockCount(), 0);
    EXPECT_TRUE(c->canvasRenderThread()->paused()) << "the render stays stopped";

    // The next application start renders again.
    canvascontrol::start();
    EXPECT_FALSE(c->canvasRenderThread()->paused());
    canvascontrol::loadDisplays({CanvasDisplayPtr::create()});
    // The same call that was dropped while stopped now takes the count from 0 to 1.
    EXPECT_EQ(c->displayArray()->lockCount(), 1);
}

TEST_F(RenderContextTest, ALoadOfTheDisplaysShowsThePointerTheOutputsHid) {
    cursors::safeHide();  // the pointer over a full-screen output
    canvascontrol::loadDisplays({});
    EXPECT_FALSE(cursors::isSafelyHidden()) << "the pointer stays hidden once its output window has closed";
    // The hidden state outlives the test, so the pointer is shown again even when the check above
    // has failed, and the drain then runs what is still queued for the main thread.
    cursors::safeUnhide();
    dispatch::drainMainQueue();
}

TEST_F(RenderContextTest, StartKeepsTheDriverModeOfTheSettings) {
    EXPECT_TRUE(hooks::isInstalled("renderservices::gl4Housekeeping")) << "the canvas runs the ISF upkeep";
    canvascontrol::stop();
    // Written between stop() and start(), so the driver changes while nothing renders and start()
    // comes up in the new mode.
    RenderSettings::setDisplayDrivenRenderer(true);
    canvascontrol::start();
    EXPECT_TRUE(RenderSettings::displayDrivenRenderer());
    // A paused thread is the expected result here: in this mode rendering waits for a display, and
    // none is loaded.
    EXPECT_TRUE(c->canvasRenderThread()->paused()) << "display-driven: no display drives yet, nothing renders";
    EXPECT_DOUBLE_EQ(c->nominalRenderingFPS(), 30);

    // Goes back by the same order of stop, change and start to the timer-driven mode that canvas()
    // set up, which the other tests on this canvas count on.
    canvascontrol::stop();
    RenderSettings::setDisplayDrivenRenderer(false);
    canvascontrol::start();
    EXPECT_FALSE(RenderSettings::displayDrivenRenderer());
    EXPECT_FALSE(c->canvasRenderThread()->paused()) << "timer-driven: the canvas's own thread renders";
}

}  // namespace
