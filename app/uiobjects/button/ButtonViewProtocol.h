#pragma once
// What a button asks of its views beyond what every item asks: the flash of a momentary
// press and the restyling of text labels after a colour change. Views that do not answer it
// get a plain render instead.

#include "app/uiobjects/base/UIObjectViewProtocol.h"

class ButtonViewProtocol {
public:
    virtual ~ButtonViewProtocol() = default;
    // A momentary press: show the transition look once, then the normal look. Any thread.
    virtual void setNeedsExtraRedraw() = 0;
    // The label fonts follow the button's colour set (views that draw text labels of their own).
    virtual void _updateLabelFontAttribs() {}
};
