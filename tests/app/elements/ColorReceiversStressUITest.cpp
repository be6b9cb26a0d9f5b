// Colour receivers of the swatch and the wheel fed from another thread while the main thread
// moves, resizes and hides their controls (a bounded run for the thread sanitizer): without
// the visibility gate every colour is taken, so the last one sent stays; with it, a control
// outside a window counts as not visible and each colour is dropped.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheelControl.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
constexpr int kColours = 1000;

void sendColour(const std::string& path, double red) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithColor(OSCColor{red, 0, 1, 1}));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// Feeds kColours colours to the item's receiver on another thread while the view moves and
// hides on this one.
void feedWhileMoving(ColorItem& item, ui::View& view, const std::string& path) {
    Ref<KXNodeReceiver> r = item.createNewReceiver();
    r->setSrcString(path);
    r->setEnabled(true);
    std::atomic<bool> moving{false}, done{false};
    std::thread feeder([&] {
        while (!moving.load()) std::this_thread::yield();
        for (int i = 1; i <= kColours; ++i) sendColour(path, double(i) / kColours);
        done.store(true);
    });
    for (int step = 0; step == 0 || !done.load(); ++step) {
        view.setFrame(gfx::Rect(step % 50, step % 30, 40 + step % 20, 40));
        view.setHidden(step % 2 == 0);
        moving.store(true);
    }
    feeder.join();
    view.setHidden(false);
}
}  // namespace

TEST(ColorReceiversStress, ReceiversFedFromAnotherThreadWhileTheViewMovesAndHides) {
    for (bool gate : {false, true}) {
        SCOPED_TRACE(gate ? "gated on visibility" : "not gated");
        const std::string suffix = gate ? "gated" : "open";
        Ref<ColorUI> swatch = ColorUI::make();
        Ref<ColorWheel> wheel = ColorWheel::make();
        swatch->setRawRGBColor(0, 1, 0, 1);
        wheel->setRawRGBColor(0, 1, 0, 1);
        swatch->setIgnoreReceiversIfNotVisible(gate);
        wheel->setIgnoreReceiversIfNotVisible(gate);
        Ref<ColorUIControl> s = ColorUIControl::initWithFrame(gfx::Rect(0, 0, 40, 40), swatch);
        Ref<ColorWheelControl> w = ColorWheelControl::initWithFrame(gfx::Rect(0, 0, 60, 60), wheel);

        feedWhileMoving(*swatch, *s, "/OSC/stress/swatch/" + suffix);
        feedWhileMoving(*wheel, *w, "/OSC/stress/wheel/" + suffix);
        const ColorItem::RGBA want = gate ? ColorItem::RGBA{0, 1, 0, 1} : ColorItem::RGBA{1, 0, 1, 1};
        for (const ColorItem::RGBA& got : {swatch->rgbaColor(), wheel->rgbaColor()})
            for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "component " << i;
        swatch->prepareToBeDeleted();
        wheel->prepareToBeDeleted();
    }
}
