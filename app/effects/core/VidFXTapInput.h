#pragma once
// A host's image input fed by a video tap chosen by name: it binds when a tap of that name
// exists and hands out the tap's latest frame. The taps live in the render layer, which
// installs the maker; without one, image inputs have no tap and read the effect's own frame.

#include <optional>
#include <string>

#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Value.h"

class VidFXTapInput : public Object {
public:
    virtual void setTapName(const std::optional<std::string>& name) = 0;
    virtual std::optional<std::string> tapName() const = 0;
    // The tap's latest frame as a rectangle texture (a copy when a hardware decoder holds it);
    // nullptr without a tap or a frame.
    virtual Ref<KXBuffer> allocSafelyGetRectNonH264Buffer() = 0;
    // The tap's latest frame as the tap holds it; nullptr without a tap or a frame.
    virtual Ref<KXBuffer> allocAndSafelyGetBuffer() = 0;
    // {"name": the chosen tap's name, ...}; loading restores the choice.
    virtual Value createSnapshot() = 0;
    virtual void loadSnapshot(const Value& snap) = 0;
};

namespace vidfxservices {
// Makes the consumer of one tap (no tap chosen yet).
extern Hook<Ref<VidFXTapInput>()> makeTapInput;
}  // namespace vidfxservices
