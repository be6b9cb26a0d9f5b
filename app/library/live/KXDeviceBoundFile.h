#pragma once
// The base of items that stand for a device of the system (a capture device, a display): the
// item holds nothing of the device and reads as missing while the device is absent, recovering
// at the next refresh or status query once it is back.

#include "app/library/items/KXFile.h"

class KXDeviceBoundFile : public KXFile {
public:
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    void updateStatus() override;
    // Missing: every refresh tells the delegates; present: changed and looked at again.
    void refresh() override;
    void unload() override;
    // Whether the device of the item's path is there.
    virtual bool devicePresent() const = 0;

protected:
    KXDeviceBoundFile() = default;
};
