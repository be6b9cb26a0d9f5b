// Colour receivers of the swatch and the wheel fed from another thread while the main thread
// moves and hides their controls in a window (a bounded run for the thread sanitizer); then,
// with the visibility gate, a colour received while the control is hidden or outside the
// window is dropped and one received while it shows is taken; without the gate all are taken.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheelControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {
using RGBA = ColorItem::RGBA;
constexpr int kColours = 1000;
const gfx::Rect kShown(10, 10, 60, 60);

void sendColour(const std::string& path, const RGBA& c) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithColor(OSCColor{c[0], c[1], c[2], c[3]}));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

void sendFromAnotherThread(const std::string& path, const RGBA& c) {
    std::thread([&] { sendColour(path, c); }).join();
}

// Feeds kColours colours on another thread while the view moves and hides on this one.
void feedWhileMoving(ui::View& view, const std::string& path) {
    std::atomic<bool> moving{false}, done{false};
    std::thread feeder([&] {
        while (!moving.load()) std::this_thread::yield();
        for (int i = 1; i <= kColours; ++i) sendColour(path, {double(i) / kColours, 0, 1, 1});
        done.store(true);
    });
    for (int step = 0; step == 0 || !done.load(); ++step) {
        view.setFrame(gfx::Rect(step % 50, step % 30, 40 + step % 20, 40));
        view.setHidden(step % 2 == 0);
        moving.store(true);
    }
    feeder.join();
}

void expectColour(const ColorItem& item, const RGBA& want, const char* when) {
    const RGBA got = item.rgbaColor();
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << when << ", component " << i;
}
}  // namespace

TEST(ColorReceiversStress, ReceiversFedFromAnotherThreadWhileTheViewMovesAndHides) {
    ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(50, 50, 300, 200), ui::kTitledWindowMask);
    window->setContentView(ui::View::make());
    window->makeKeyAndOrderFront();
    const RGBA magenta{1, 0, 1, 1}, green{0, 1, 0, 1};
    for (bool gate : {false, true}) {
        for (bool wheel : {false, true}) {
            SCOPED_TRACE(testing::Message() << (wheel ? "wheel" : "swatch") << (gate ? ", gated" : ""));
            const std::string path =
                std::string("/OSC/stress/") + (wheel ? "wheel" : "swatch") + (gate ? "/gated" : "/open");
            Ref<ColorItem> item;
            Ref<KXUIObjectControl> control;
            if (wheel) {
                Ref<ColorWheel> w = ColorWheel::make();
                control = ColorWheelControl::initWithFrame(kShown, w);
                item = w;
            } else {
                Ref<ColorUI> s = ColorUI::make();
                control = ColorUIControl::initWithFrame(kShown, s);
                item = s;
            }
            item->setIgnoreReceiversIfNotVisible(gate);
            Ref<KXNodeReceiver> r = item->createNewReceiver();
            r->setSrcString(path);
            r->setEnabled(true);
            window->contentView()->addSubview(control);
            dispatch::drainMainQueue();

            feedWhileMoving(*control, path);
            // Each colour from another thread: taken, or (gated) dropped while not shown.
            auto step = [&](bool shown, const RGBA& colour, const char* when) {
                const RGBA before = item->rgbaColor();
                sendFromAnotherThread(path, colour);
                expectColour(*item, gate && !shown ? before : colour, when);
            };
            control->setHidden(false);
            control->setFrame(kShown);
            step(true, magenta, "shown");
            control->setHidden(true);
            step(false, green, "hidden");
            control->setHidden(false);
            step(true, green, "shown again");
            window->contentView()->setHidden(true);
            step(false, magenta, "under a hidden superview");
            window->contentView()->setHidden(false);
            control->setFrame(gfx::Rect(1000, 1000, 60, 60));
            step(false, magenta, "outside the window");

            control->removeFromSuperview();
            item->prepareToBeDeleted();
        }
    }
    window->close();
    dispatch::drainMainQueue();
}
