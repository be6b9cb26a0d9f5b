#pragma once
// What a string element tells its owner after its text changed by an edit, a receiver, a
// snapshot or the host's setCurrentString with output.

class StringElement;

class StringElementDelegate {
public:
    virtual ~StringElementDelegate() = default;
    virtual void stringElementUsed(StringElement* element) = 0;
};
