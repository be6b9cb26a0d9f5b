#pragma once
// A host's image input fed by a video tap chosen by name: it binds when a tap of that name
// exists and hands out the tap's latest frame. The taps live in the render layer, which
// installs the maker; without one, image inputs have no tap and read the effect's own frame.
// The panels show it in a tap element (its pop-up lists the taps of the element's kind).

#include <optional>
#include <string>

#include "app/elements/taps/TapElementReceiver.h"
#include "platform/foundation/Hook.h"

class VidFXTapInput : public TapElementReceiver {};

namespace vidfxservices {
// Makes the consumer of one tap (no tap chosen yet).
extern Hook<Ref<VidFXTapInput>()> makeTapInput;
}  // namespace vidfxservices
