// The hidden Help item on a real X server: the gamma wave moves the main screen's CRTC ramp away
// from the one it had, and choosing the item again, or quitting with the wave on, puts it back.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/panels/EasterEggGammaWave.h"
#include "app/shell/startup/AppController.h"
#include "platform/gl/CrtcGamma.h"
#include "platform/gl/Screens.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

namespace {
// Help > the hidden item, shown by opening the menu with Option held.
Ref<ui::MenuItem> hiddenHelpItem(AppController& c) {
    const size_t plain = c.helpMenu()->items().size();
    c.menuWillOpenWithModifiers(c.helpMenu().get(), ui::kAlternateKeyMask);
    EXPECT_EQ(c.helpMenu()->items().size(), plain + 1);
    Ref<ui::MenuItem> item = c.helpMenu()->items().back();
    EXPECT_EQ(item->title(), "\u00AF\\_(\u30C4)_/\u00AF");
    return item;
}

// Steps the wave as the canvas's upkeep does until the ramp is no longer `was` (bounded).
bool rampMovesAway(EasterEggGammaWave& wave, gl::CrtcGamma& crtc, const gl::GammaRamp& was) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        wave.update();
        if (crtc.read() != was) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
}
}  // namespace

TEST(GammaWaveXvfbTest, TheHiddenHelpItemAnimatesTheScreensRampAndPutsItBack) {
    std::unique_ptr<gl::CrtcGamma> crtc = gl::CrtcGamma::open(gl::Screens::mainScreen().displayID);
    ASSERT_TRUE(crtc) << "the X server's main output has a gamma ramp";
    gl::GammaRamp linear{std::vector<uint16_t>(crtc->size()), std::vector<uint16_t>(crtc->size()),
                         std::vector<uint16_t>(crtc->size())};
    for (size_t i = 0; i < crtc->size(); ++i)
        linear.red[i] = linear.green[i] = linear.blue[i] = uint16_t(i * 65535 / (crtc->size() - 1));
    ASSERT_TRUE(crtc->write(linear));

    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::MenuItem> item = hiddenHelpItem(*c);
    item->performAction();
    ASSERT_TRUE(c->gammaWave()->isOn());
    EXPECT_TRUE(rampMovesAway(*c->gammaWave(), *crtc, linear));
    item->performAction();
    EXPECT_FALSE(c->gammaWave()->isOn());
    EXPECT_EQ(crtc->read(), linear) << "switched off";

    item->performAction();
    ASSERT_TRUE(c->gammaWave()->isOn());
    EXPECT_TRUE(rampMovesAway(*c->gammaWave(), *crtc, linear));
    c->tearDown();
    EXPECT_EQ(crtc->read(), linear) << "quit with the wave on";
}
