// The compile progress panel on a real X server: a composition the compile cache lacks brings
// the panel up, centred on the first screen, with its status text, while it compiles; it goes
// away after the delay, and a composition already compiled does not bring it up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/effects/vuo/CompileProgressIndicator.h"
#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
namespace fs = std::filesystem;

// Runs on the canvas fixture with a compile cache of its own under the home folder, and needs a
// display.
class VuoCompilingPanelXvfbTest : public rendertest::CanvasTest {
protected:
    void SetUp() override {
        // The skip returns before the base SetUp has run, so the canvas is never made. TearDown
        // still runs after a skip and tells this case by the null canvas.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        CanvasTest::SetUp();
        home = fs::path(paths::homeFolder());
        VuoCache::configGlobalCacheWithSavePath((home / "product").string());
    }
    void TearDown() override {
        if (!c) return;
        // The global cache is reset before the base fixture is torn down, so the next test
        // configures its own.
        VuoCache::resetGlobalCacheForTesting();
        CanvasTest::TearDown();
    }
    // Writes a composition with no nodes, just a published width, height and output image. The
    // temporary stream closes at the end of its statement, so the file is complete before the path
    // is returned.
    std::string write(const std::string& name) {
        const fs::path path = home / name;
        std::ofstream(path, std::ios::binary)
            << "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>x|<height>x\" "
               "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\"];\nPublishedOutputs [type=\"vuo.out\" "
               "label=\"PublishedOutputs|<outputImage>x\" _outputImage_type=\"VuoImage\"];\n}\n";
        return path.string();
    }
    Ref<ui::Application> app;
    fs::path home;
};

TEST_F(VuoCompilingPanelXvfbTest, APanelShowsWhileACompositionCompiles) {
    const Ref<KXVuoCompilingProgress> progress = KXVuoCompilingProgress::shared();
    const std::string path = write("Panel.vuo");
    // The progress object is shared and may have been shown by an earlier test, so the checks use
    // the difference from this count.
    const int shownBefore = progress->timesShown();
    // A precondition: with a cached executable or library nothing would be compiled and the panel
    // would have no reason to appear.
    ASSERT_FALSE(VuoCache::isCachedExeAvailableForVuoFile(path) || VuoCache::isCachedDylibAvailableForVuoFile(path));

    Ref<VuoCompHolder> holder = VuoCompHolder::initWithFile(path, VuoCompHolder::kGenerator, {32, 24});
    ASSERT_TRUE(holder);
    EXPECT_EQ(progress->timesShown(), shownBefore + 1) << "the compile brought the panel up";
    const Ref<ui::Window> panel = progress->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible()) << "up until the delay after the compile has passed";
    // The compile is over by now, but the text still reads as it did while one was running; the
    // panel keeps it until it goes.
    EXPECT_EQ(progress->statusField()->stringValue(), "Compiling Vuo Assets (1 remaining)");
    const std::vector<Ref<ui::Screen>> screens = ui::Screen::screens();
    ASSERT_FALSE(screens.empty());
    const gfx::Rect screen = screens.front()->frame(), frame = panel->frame();
    // One unit of tolerance allows for rounding: a panel of odd width on a screen of even width is
    // off centre by half a unit.
    EXPECT_NEAR(frame.midX(), screen.midX(), 1.0);
    EXPECT_NEAR(frame.midY(), screen.midY(), 1.0);
    // Being visible is the program's own state, while exposure is reported by the X server, so it
    // has to be waited for with events running.
    EXPECT_TRUE(app->runUntil([&] { return panel->isExposed(); }, 30));

    ASSERT_TRUE(app->runUntil([&] { return !panel->isVisible(); }, 10)) << "gone after the last compile";
    EXPECT_FALSE(progress->panelOnScreen());
    // Back at zero, so each show was matched by a hide and the next compile starts from a clean
    // count.
    EXPECT_EQ(progress->showCount(), 0);

    // Compiled already: loading it again shows nothing.
    ASSERT_TRUE(holder->useFile(path));
    // The count tells more than visibility here: a panel that came up and went again during the
    // call would still have raised it.
    EXPECT_EQ(progress->timesShown(), shownBefore + 1);
    EXPECT_FALSE(panel->isVisible());
    holder->prepareToBeDeleted();
}

// Shows are counted. After two shows one hide leaves the panel up with one remaining, and only the
// second lets it go once the delay has passed.
TEST_F(VuoCompilingPanelXvfbTest, TheIndicatorAnimatesOnlyWhileThePanelIsUp) {
    const Ref<KXVuoCompilingProgress> progress = KXVuoCompilingProgress::shared();
    KXVuoCompilingProgress::showProgress();
    KXVuoCompilingProgress::showProgress();
    const Ref<ui::Window> panel = progress->panel();
    ASSERT_TRUE(panel);
    Ref<CompileProgressIndicator> indicator;
    // The panel offers no accessor used here for its indicator, so it is found by type among the
    // content view's direct subviews.
    for (const Ref<ui::View>& sub : panel->contentView()->subviews())
        if (auto i = std::dynamic_pointer_cast<CompileProgressIndicator>(sub)) indicator = i;
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->animating());
    // Any change from this value proves movement, so the wait depends on neither the step nor the
    // speed of the animation.
    const int phase = indicator->phase();
    EXPECT_TRUE(app->runUntil([&] { return indicator->phase() != phase; }, 10)) << "the block moves";
    KXVuoCompilingProgress::hideProgress();
    EXPECT_EQ(progress->statusField()->stringValue(), "Compiling Vuo Assets (1 remaining)");
    EXPECT_TRUE(panel->isVisible());
    KXVuoCompilingProgress::hideProgress();
    ASSERT_TRUE(app->runUntil([&] { return !panel->isVisible(); }, 10));
    EXPECT_FALSE(indicator->animating());
}
}  // namespace
