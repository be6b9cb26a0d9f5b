// Step-sequencer snapshots as project files and local presets carry them, current and older:
// any property list loads into a sequencer's controller without crashing, counts stay within
// their bounds, and a publish pass at several positions sends only finite values.
#include <cmath>
#include <cstdlib>

#include "app/plugins/stepsequencer/StepSequencer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCAddressSpace.h"

namespace {
struct FiniteCheck : OSCNodeDelegateProtocol {
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>& msg) override {
        if (auto v = msg->value(); v && !std::isfinite(v->calculateDoubleValue())) std::abort();
    }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    auto check = std::make_shared<FiniteCheck>();
    for (const Value& s : {*snap, StepSequencer::convertB7LocalPresetSnapDict(*snap)["sequencerController"]}) {
        auto controller = StepSequencerController::make();
        controller->setBaseNodeName("Fuzz Sequencer");
        controller->resetToDefault();
        controller->loadSnapshot(s);
        if (controller->numberOfSteps() < 1 || controller->numberOfSteps() > StepSequencerController::kMaxSteps)
            std::abort();
        for (auto& t : controller->tracks()) {
            if (t->steps()->count() > size_t(StepSequencerTrack::kMaxSteps) ||
                t->numberOfRows() > StepSequencerTrack::kMaxRows || !(t->fadeTime() >= 0 && t->fadeTime() <= 1))
                std::abort();
            if (auto node = t->trackNode()) node->addDelegate(check);
        }
        for (double at : {0.0, 0.3, 0.55, 0.99, 1.0, -1.0}) controller->setCurrentTime(at);
        controller->createSnapshot();
        controller->prepareToBeDeleted();
    }
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/Fuzz Sequencer");
    return 0;
}
