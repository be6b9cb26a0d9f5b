#pragma once
// What a pop-up element tells its owner after its choice changed (by the user, a receiver of
// the pop-up or a preset), on the thread that changed it.

class PopUpElement;

class PopUpElementDelegate {
public:
    virtual ~PopUpElementDelegate() = default;
    virtual void popUpElementUsed(PopUpElement* element) = 0;
};
