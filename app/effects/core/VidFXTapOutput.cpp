/*
 * Defines the single hook object through which effects publish taps.
 */
#include "app/effects/core/VidFXTapOutput.h"

Hook<Ref<VidFXTapOutput>(const std::string&, const Ref<Object>&)> vidfxservices::makeTapOutput(
    "vidfxservices::makeTapOutput");
