// Key input and the item controls on a real X server: keys pressed in the main window and in
// the Workspace Inspector (opened from the Windows menu) become true and false below /Key; a
// control on a slider model in a window of its own renders off the main thread, shows its
// image on screen and redraws when the model's value changes.

#include <gtest/gtest.h>

#include <cmath>

#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/startup/MainWindow.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"
#include "tests/support/TestEnvironment.h"

using gfx::Rect;

namespace {
// The last boolean a key node received (nullopt before any).
std::optional<bool> lastKeyValue(const std::string& path) {
    Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path);
    Ref<OSCMessage> msg = node ? node->lastReceivedMessage() : nullptr;
    if (!msg || !msg->value()) return std::nullopt;
    return msg->value()->calculateBoolValue();
}

void press(ui::Window& window, uint16_t code, const char* chars, uint32_t mods, bool down) {
    window.sendEvent(ui::Event::keyEvent(down ? ui::EventType::KeyDown : ui::EventType::KeyUp, code, chars, mods));
}

TEST(KeyInputXvfbTest, KeysInTheMainWindowAndAPanelBecomeKeyMessages) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> main = c->mainWindow();
    ASSERT_TRUE(main);
    struct Key {
        uint16_t code;
        const char* chars;
        uint32_t mods;
        const char* path;
    };
    const Key keys[] = {
        {ui::keycode::A, "a", 0, "/Key/a"},
        {ui::keycode::A, "A", ui::kShiftKeyMask, "/Key/A"},
        {ui::keycode::Return, "\r", 0, "/Key/Return"},
        {ui::keycode::LeftArrow, "\xef\x9c\x82", 0, "/Key/Left"},
    };
    for (const Key& k : keys) {
        press(*main, k.code, k.chars, k.mods, true);
        EXPECT_EQ(lastKeyValue(k.path), std::optional<bool>(true)) << k.path;
        press(*main, k.code, k.chars, k.mods, false);
        EXPECT_EQ(lastKeyValue(k.path), std::optional<bool>(false)) << k.path;
    }

    Ref<ui::MenuItem> windows = c->menu()->itemWithTitle("Windows");
    ASSERT_TRUE(windows && windows->submenu());
    Ref<ui::Window> workspace = c->workspaceWindow();
    ASSERT_TRUE(workspace);
    if (!workspace->isVisible()) windows->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    ASSERT_TRUE(app->runUntil([&] { return workspace->isExposed(); }, 20));
    press(*workspace, ui::keycode::F, "f", 0, true);
    EXPECT_EQ(lastKeyValue("/Key/f"), std::optional<bool>(true));
    press(*workspace, ui::keycode::F, "f", 0, false);
    EXPECT_EQ(lastKeyValue("/Key/f"), std::optional<bool>(false));

    // Full screen on the main screen, then Esc in the main window: full screen ends.
    auto mainScreenFullscreen = [] {
        bool on = false;
        if (Ref<RenderContext> canvas = RenderContext::current())
            canvas->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
                if (d->screenNumber() == 0) on = d->fullscreenFlag();
            });
        return on;
    };
    Ref<ProjCanvas> setup = ProjCanvas::mainInstance();
    ASSERT_TRUE(setup);
    setup->selectTabViewItemAtIndex(ProjCanvas::kFullscreenTab);
    const auto& tab = setup->fullscreenController();
    tab->fullscreenMatrix()->setIntValue(0, 0, 1);
    tab->matrixUsed(tab->fullscreenMatrix());
    ASSERT_TRUE(app->runUntil(mainScreenFullscreen, 20));
    testenv::finishWithin(std::chrono::seconds(30), "Esc in the main window", [&] {
        press(*main, ui::keycode::Escape, "\x1b", 0, true);
        press(*main, ui::keycode::Escape, "\x1b", 0, false);
        EXPECT_TRUE(app->runUntil([&] { return !mainScreenFullscreen(); }, 20)) << "Esc left full screen";
    });
    EXPECT_EQ(lastKeyValue("/Key/Esc"), std::optional<bool>(false));
    c->tearDown();
}

// Fills the share of its background that the slider's value gives with green, the rest grey.
class ValueBarControl : public KXUIObjectControl {
public:
    Ref<KXSpriteControlRenderList> renderList() const override { return list; }
    void drawBgSprite(const Ref<KXSprite>& s) override {
        gfx::Context* ctx = KXSpriteManager::currentContext();
        auto slider = model<SliderUIObject>();
        const Rect r = s->rect();
        const double v = slider ? slider->value() : 0;
        ctx->setFillColor(ui::Color(0.5, 0.5, 0.5, 1));
        ctx->fillRect(r);
        ctx->setFillColor(ui::Color(0, 1, 0, 1));
        ctx->fillRect(Rect(r.origin, {std::floor(r.size.width * v), r.size.height}));
        ++renders;
    }
    static inline Ref<KXSpriteControlRenderList> list = KXSpriteControlRenderList::make();
    std::atomic<int> renders{0};

protected:
    using KXUIObjectControl::KXUIObjectControl;
    friend struct ::ObjectFactory;
};

class RenderLoopOwner : public Object {
public:
    void tick() { ValueBarControl::list->renderAll(); }
};

TEST(KeyInputXvfbTest, AControlOnASliderRendersAndRedraws) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(Rect(100, 100, 240, 80), ui::kTitledWindowMask);
    window->setContentView(ui::View::make());
    auto slider = SliderUIObject::make();
    slider->setDoubleValue(0.25);
    auto control = KXUIObjectControl::makeControl<ValueBarControl>(Rect(20, 20, 200, 40));
    control->showModel(slider);
    window->contentView()->addSubview(control);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 20));

    auto owner = makeObject<RenderLoopOwner>();
    Ref<KXThreadLoop> loop =
        KXThreadLoop::initWithTimeInterval(0.02, WeakRef<RenderLoopOwner>(owner), [](RenderLoopOwner& o) { o.tick(); });
    loop->start();
    // The control's pixels on screen, at a share of its width, from the top left of the screen.
    auto colourAt = [&](double share) {
        const gfx::Rect inWindow = control->convertRectToView(control->bounds(), nullptr);
        const gfx::Rect top = ui::Screen::toWindowSystem(window->convertRectToScreen(inWindow));
        auto px = xshot::grab(int(top.origin.x + top.size.width * share), int(top.midY()), 1, 1);
        return px.empty() ? 0xDEADBEEFu : px[0] & 0xFFFFFF;
    };
    EXPECT_TRUE(app->runUntil([&] { return colourAt(0.1) == 0x00FF00 && colourAt(0.5) == 0x808080; }, 20))
        << std::hex << colourAt(0.1) << " " << colourAt(0.5);
    const int before = control->renders;
    slider->setDoubleValue(0.75);  // the model asks its views for a render
    EXPECT_TRUE(app->runUntil([&] { return colourAt(0.5) == 0x00FF00; }, 20)) << std::hex << colourAt(0.5);
    EXPECT_GT(control->renders, before);
    loop->stopAndWaitUntilDone();
    control->prepareToBeDeleted();
    window->close();
}
}  // namespace
