#pragma once
// What the colour elements (RGB and HSV) tell their owner.

#include <string>

class ElementBox;
class KXNodeReceiver;

class ColorElementDelegate {
public:
    virtual ~ColorElementDelegate() = default;
    virtual void colorElementUsed(ElementBox* element) = 0;
    // Whether a receiver of the element's colour item may bind to path (no delegate: no).
    virtual bool isReceiverPathSafeForColorElement(KXNodeReceiver*, const std::string&, ElementBox*) { return true; }
};
