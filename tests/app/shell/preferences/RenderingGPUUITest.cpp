// The Rendering section's GPU pop-up (the renderers the engine's EGL offers; choosing one keeps
// it for the next start and asks for a restart), its antialiasing controls, which reach the
// compositors at once, and the output windows' mode and vertical-blank sync.

#include <GL/gl.h>

#include "app/outputs/windows/CanvasWindowGLView.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/services/RenderServices.h"
#include "app/shell/preferences/RenderingPrefsController.h"
#include "kits/glkit/GLVirtualScreen.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/ui/Button.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"

namespace {

// Works the Rendering section's controls and checks each effect in the running engine and in the
// defaults as the next launch would read them. The fixture swaps the base's fixed alert answer for
// a presenter that records requests, and counts display refreshes through a second hook. The
// compositor and output window settings are static, so SetUp notes them and TearDown puts them
// back. The tests cover the GPU pop-up, the antialiasing controls, and the output mode with its
// sync button.
class RenderingGPUTest : public PrefsFixture {
public:
    void SetUp() override {
        PrefsFixture::SetUp();
        clearAlertTestAnswer();  // the alerts reach the presenter below
        // Both hooks capture this fixture, so TearDown has to reset them before the object goes
        // away.
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r);
            return KXAlertAnswer{};
        });
        renderservices::forceDisplayRefresh.install([this] { ++refreshes; });
        glAA = Compositor::msaaSwitch();
        qcAA = Compositor::compositionMSAASwitch();
        samples = Compositor::msaaSampleCount();
        outputMode = CanvasWindowGLView::outputMode();
    }
    void TearDown() override {
        Compositor::setMSAASwitch(glAA);
        Compositor::setCompositionMSAASwitch(qcAA);
        Compositor::setMSAASampleCount(samples);
        CanvasWindowGLView::setOutputMode(outputMode);
        renderservices::forceDisplayRefresh.reset();
        alertpanel::presenter.reset();
        PrefsFixture::TearDown();
    }
    Ref<RenderingPrefsController> rendering() { return pane<RenderingPrefsController>(kRendering); }

    std::vector<KXAlertRequest> alerts;
    int refreshes = 0;
    bool glAA = false, qcAA = false;
    int32_t samples = 0;
    int outputMode = 0;
};

TEST_F(RenderingGPUTest, ThePopUpListsTheRenderersAndAChoiceIsKeptWithARestartAlert) {
    const std::vector<std::string> names = GLVirtualScreen::rendererNames();
    ASSERT_FALSE(names.empty()) << "the engine's EGL offers a renderer";
    Ref<ui::PopUpButton> gpu = rendering()->gpuPickerPUB;
    EXPECT_EQ(gpu->itemTitles(), names);
    EXPECT_EQ(gpu->indexOfSelectedItem(), GLVirtualScreen::currentVirtualScreenIndex());

    // The last entry differs from the first whenever there is more than one renderer: three names
    // give index 2. With a single renderer it is index 0, and the choice must still be stored and
    // raise the alert.
    const long last = long(names.size()) - 1;
    gpu->selectItemAtIndex(last);
    gpu->sendAction();
    EXPECT_EQ(GLVirtualScreen::currentVirtualScreenIndex(), last);
    EXPECT_EQ(afterRestart(GLVirtualScreen::kRendererNameKey), Value(names.back()));
    EXPECT_EQ(afterRestart(GLVirtualScreen::kRendererIndexKey), Value(int64_t(last)));
    // Stops the test here unless there is exactly one alert, since the lines below index into the
    // list.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "JEXO must be restarted");
    EXPECT_EQ(alerts[0].message, "You must restart JEXO for this change to take effect!");
    EXPECT_EQ(alerts[0].defaultButton, "OK");
}

TEST_F(RenderingGPUTest, TheAntialiasingControlsReachTheCompositorsAtOnce) {
    Ref<RenderingPrefsController> r = rendering();
    struct Case {
        Ref<ui::Button> button;
        const char* key;
        // A function pointer rather than a stored bool, so that each call reads the flag as it is
        // after the latest click.
        bool (*flag)();
    };
    const Case cases[] = {{r->glAAButton, "GLAA", Compositor::msaaSwitch},
                          {r->qcAAButton, "QCAA", Compositor::compositionMSAASwitch}};
    for (const Case& c : cases) {
        // The starting state is read, not assumed. From false, the first click must give true in
        // the flag and in the stored default with one more refresh, and the second click must
        // bring false back.
        const bool before = c.flag();
        EXPECT_EQ(c.button->state() == ui::ControlState::On, before) << c.key << " shows the running flag";
        const int refreshed = refreshes;
        c.button->performClick();
        EXPECT_EQ(c.flag(), !before) << c.key;
        EXPECT_EQ(afterRestart(c.key), Value(!before)) << c.key;
        EXPECT_EQ(refreshes, refreshed + 1) << c.key << " refreshes the output displays";
        c.button->performClick();
        EXPECT_EQ(c.flag(), before) << c.key;
    }

    r->aliasSlider->setValue(4);
    r->aliasSlider->sendAction();
    EXPECT_EQ(Compositor::msaaSampleCount(), 4);
    EXPECT_EQ(afterRestart("MSAAAmount"), Value(int64_t(4)));
    r->aliasSlider->setValue(0);
    r->aliasSlider->sendAction();
    EXPECT_EQ(Compositor::msaaSampleCount(), 0) << "0 turns multisampling off";

    // The slider reaches what this GL can multisample, and no further.
    GLint glMax = 0;
    // glGetIntegerv needs a current context, hence the lock around it. If no context can be made,
    // glMax stays 0 and the assertion below ends the test.
    if (Ref<gl::Context> context = gl::Context::create()) {
        gl::ContextLock lock(context);
        glGetIntegerv(GL_MAX_SAMPLES, &glMax);
    }
    ASSERT_GT(glMax, 0);
    EXPECT_EQ(r->aliasSlider->maxValue(), double(glMax));
    // Asks for more than the limit: where glMax is 8, the slider is given 13, and both the running
    // count and the stored amount must be 8.
    r->aliasSlider->setValue(glMax + 5);
    r->aliasSlider->sendAction();
    EXPECT_EQ(Compositor::msaaSampleCount(), glMax);
    EXPECT_EQ(afterRestart("MSAAAmount"), Value(int64_t(glMax)));
}

TEST_F(RenderingGPUTest, TheOutputModeAndVBLReachTheOutputWindowsAtOnce) {
    Ref<RenderingPrefsController> r = rendering();
    // The window starts on the first mode, so going 2, 1, 0 makes every click a real change, row 0
    // included. The row number is itself the mode that is set and stored.
    for (const long row : {2L, 1L, 0L}) {
        r->fenceMatrix->clickRow(row);
        EXPECT_EQ(CanvasWindowGLView::outputMode(), row) << "the open windows' mode";
        EXPECT_EQ(afterRestart("displayOutputMode"), Value(int64_t(row)));
        EXPECT_EQ(r->fenceDescriptionField->string(), RenderingPrefsController::fenceDescription(row));
    }
    // The base fixture does not clear "VBLSync", so the button may start either way; the expected
    // stored value is the opposite of what it shows now.
    const bool vbl = r->vblButton->state() == ui::ControlState::On;
    const int refreshed = refreshes;
    r->vblButton->performClick();
    EXPECT_EQ(afterRestart("VBLSync"), Value(!vbl));
    EXPECT_EQ(refreshes, refreshed + 1) << "the output displays are refreshed";
}
}  // namespace
