#pragma once
// The publishing pass that follows every numeric-effects evaluation: the control surfaces
// publish, then the OSCQuery clients, on the serial queue "ControlSurfaceDS". The control
// surfaces create the queue at their class initialisation and install their callbacks;
// until then evaluations hand over nothing.

#include <functional>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

namespace publishpass {
// The queue "ControlSurfaceDS", or nullptr until it is created.
Ref<dispatch::Queue> controlSurfaceDSQueue();
// Creates the queue once and answers it.
Ref<dispatch::Queue> createControlSurfaceDSQueue();
// The class operations publishCallback of ControlSurface and of OSCQueryClient. Never
// destroyed: the queue runs them until the process ends.
extern Hook<void()>& controlSurfaces;
extern Hook<void()>& oscQueryClients;
// Runs both in that order (on the calling thread).
void runPublishCallbacks();
}  // namespace publishpass
