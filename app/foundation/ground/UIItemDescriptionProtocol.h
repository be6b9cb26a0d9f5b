#pragma once
// A descriptive string saying where an item lives; containers push theirs down to what they
// contain, and the controls at the bottom describe themselves with it.

#include <string>

class UIItemDescriptionProtocol {
public:
    virtual ~UIItemDescriptionProtocol() = default;
    virtual std::string uiItemDescription() const = 0;
    virtual void setUIItemDescription(const std::string& description) = 0;
};
