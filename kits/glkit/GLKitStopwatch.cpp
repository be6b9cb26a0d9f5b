/*
 * Settles the clock before construction, because the constructor already reads it.
 */
#include "kits/glkit/GLKitStopwatch.h"

Ref<GLKitStopwatch> GLKitStopwatch::make(const Ref<KXGLKitClock>& clock) {
    return makeObject<GLKitStopwatch>(KXGLKitClock::orSystem(clock));
}
