/*
 * Lets a value decay from pass to pass, remembering its last output and input.
 */
#include "app/control/numfx/filters/Fall.h"

#include "platform/foundation/ClassRegistry.h"

JEXO_REGISTER_CLASS(Fall, "NumFXObject", [] { return Fall::make(); })

Fall::Fall() : NumFXObject({{"speedSlider", 0, 1, 0.9, "Speed"}}) { setName("Fall"); }

std::string Fall::objectDescription() { return "Incoming values \"fall\""; }

std::optional<double> Fall::process(NumFXPassedPtrProtocol& holder, double v) {
    if (lastValue_ == -1 && lastInputValue_ == -1) {
        lastValue_ = v;
        lastInputValue_ = holder.lastReceivedVal();
        return std::nullopt;
    }
    // At speed 0.9 an output of 1 falls to 0.9, then 0.81, while the input repeats; a new input of
    // 0.95 then lifts it to 0.95.
    double out = lastValue_ * rangedValueOf("speedSlider");
    if (v != lastInputValue_) {
        lastInputValue_ = v;
        if (v > out) out = v;
    }
    lastValue_ = out;
    return out;
}
