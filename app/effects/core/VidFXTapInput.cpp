/*
 * Defines the single hook object through which tap consumers are made.
 */
#include "app/effects/core/VidFXTapInput.h"

Hook<Ref<VidFXTapInput>()> vidfxservices::makeTapInput("vidfxservices::makeTapInput");
