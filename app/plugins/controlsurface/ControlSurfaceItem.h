#pragma once
// What one publish of a control-surface item reads, found once for both of its nodes (the main
// address space's and the OSCQuery one): its kind, the options a publish uses and the control or
// value it reads. Made by ControlSurfaceView::publishedItem and used within the same call.

#include <cstdint>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"

struct ControlSurfaceItem {
    const std::string& key;
    UIBuilder::Kind kind;
    // The item's options (ControlSurfaceView's PublishType values and colour bits).
    bool send;
    int32_t pubType, pubTypeOSCQ, colorPub;
    bool publishNorm, publishNormOSCQ;
    int32_t menuPub = 0, menuPubOSCQ = 0;
    // A position's size; a pop-up's titles and the chosen one.
    gfx::Size size{1, 1};
    std::vector<std::string> titles{};
    std::string title{};
    // By kind: a slider, a button, a text field, a grid, or the value (pop-ups, colours and
    // positions; a colour publishing its parts also has its wheel).
    Ref<SliderUIObject> slider{};
    Ref<ButtonUIObject> button{};
    Ref<StringElement> string{};
    Ref<MultiButtonElement> buttonGrid{};
    Ref<MultiSliderElement> sliderGrid{};
    Ref<ColorElementHSV> wheel{};
    CIValue value{};
};
