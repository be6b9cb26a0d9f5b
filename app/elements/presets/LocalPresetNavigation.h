#pragma once
// How the local preset list's inspector reaches a list's six navigation receivers (move up,
// move down, random, float position, index, name) by row. The inspector's slot is
// LocalPresetUIObject::inspectorInstance().

#include "app/control/receivers/KXNodeReceiver.h"

// Answered by a local preset list that has navigation receivers.
class LocalPresetNavigationProtocol {
public:
    virtual ~LocalPresetNavigationProtocol() = default;
    // Row 0 move up, 1 move down, 2 random, 3 float position, 4 index, 5 name; nullptr otherwise.
    virtual Ref<KXNodeReceiver> navReceiverAtIndex(int row) const = 0;
    // Makes the receiver of a row the inspected navigation receiver (-1: none).
    virtual void inspectNavReceiverAtIndex(int32_t row) = 0;
};
