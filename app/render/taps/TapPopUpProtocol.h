#pragma once
// The pop-up model a tap receiver keeps filled with the tap menu (the pop-up button's model
// implements it). Its action reports the chosen item back through popUpButtonUsed.

#include <functional>
#include <string>

#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Value.h"

class TapPopUpProtocol {
public:
    virtual ~TapPopUpProtocol() = default;
    // Replaces the menu with the model's items and reselects the previous choice by name.
    virtual void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& menu) = 0;
    // Chooses the first item whose title, leading blanks removed, equals the title.
    virtual void selectItemWithIndentedTitle(const std::string& title, bool output) = 0;
    virtual Ref<KXMenuItemRep> selectedItem() = 0;
    // The action sent when the user picks an item (nullptr clears it).
    virtual void setPopUpAction(std::function<void()> action) = 0;
    virtual Value createSnapshot() = 0;
    virtual void loadSnapshot(const Value& snap, bool output) = 0;
};
