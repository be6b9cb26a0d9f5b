#pragma once
// What a rectangle element tells its owner after the user or a receiver changed the rectangle.

class RectangleElement;

class RectangleElementDelegate {
public:
    virtual ~RectangleElementDelegate() = default;
    virtual void rectangleElementUsed(RectangleElement* element) = 0;
};
