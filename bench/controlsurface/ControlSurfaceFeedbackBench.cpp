// Publishes per change of a control-surface slider over one second of control ticks (60 a
// second): a receiver of the slider bound to the slider's own node is refused, so each change
// is published once and never loops back through the receiver into the next tick. A second
// slider that follows the first through a receiver is counted too: it publishes once per
// change of the first.
//
// Goal: exactly one publish per change for each slider (the program fails otherwise).
//
//   controlsurface_feedback_bench [--changes=6]

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "bench/BenchSupport.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Application.h"

namespace {
struct Counter : OSCNodeDelegateProtocol {
    int count = 0;
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { ++count; }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};
}  // namespace

int main(int argc, char** argv) {
    int changes = 6;
    if (!bench::readOptions(argc, argv, {{"--changes=", &changes, 1}}, "controlsurface_feedback_bench [--changes=6]"))
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(argc, argv));
    (void)app;
    constexpr int kTicks = 60;  // one second of the control tick
    if (changes > kTicks) changes = kTicks;

    Ref<ControlSurface> surface = ControlSurface::make();
    const Ref<ControlSurfaceView>& canvas = surface->controlSurfaceView();
    canvas->createItemOfKind("Slider", "lead");
    canvas->createItemOfKind("Slider", "follow");
    const std::string lead = canvas->nodePathForKey("lead"), follow = canvas->nodePathForKey("follow");
    Ref<SliderUIObject> leadSlider = canvas->sliderForKey("lead");
    // The loop the guard refuses, and the chain it lets through.
    Ref<KXNodeReceiver> loop = leadSlider->createNewReceiver();
    loop->setSrcString(lead);
    const bool refused = loop->srcString() != lead;
    Ref<KXNodeReceiver> chain = canvas->sliderForKey("follow")->createNewReceiver();
    chain->setSrcString(lead);
    chain->setEnabled(true);

    auto leadCount = std::make_shared<Counter>(), followCount = std::make_shared<Counter>();
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(lead, true)->addDelegate(leadCount);
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(follow, true)->addDelegate(followCount);
    ControlSurface::publishCallbackForAll();  // what creating the items marked
    leadCount->count = followCount->count = 0;
    int made = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        if (made < changes && tick % (kTicks / changes) == 0) {
            leadSlider->setDoubleValue(0.1 + 0.8 * made / changes);
            ++made;
        }
        ControlSurface::publishCallbackForAll();
    }
    std::printf("receiver on its own node refused: %s\n", refused ? "yes" : "no");
    std::printf("changes %d over %d ticks: lead published %d (%.2f a change), follower %d (%.2f a change)\n", made,
                kTicks, leadCount->count, double(leadCount->count) / made, followCount->count,
                double(followCount->count) / made);
    surface->prepareToBeDeleted();
    return refused && leadCount->count == made && followCount->count == made ? 0 : 1;
}
