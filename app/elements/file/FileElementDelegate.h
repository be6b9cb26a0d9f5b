#pragma once
// What a file element tells its owner after a step, a unit or loop choice, a committed edit or
// a replaced text (on the thread that made it).

class FileElement;

class FileElementDelegate {
public:
    virtual ~FileElementDelegate() = default;
    virtual void fileElementUsed(FileElement* element) = 0;
};
