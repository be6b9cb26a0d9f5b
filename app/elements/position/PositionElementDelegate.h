#pragma once
// What a position element tells its owner after the user dragged the pad or moved a slider.

class PositionElement;

class PositionElementDelegate {
public:
    virtual ~PositionElementDelegate() = default;
    virtual void positionElementUsed(PositionElement* element) = 0;
};
