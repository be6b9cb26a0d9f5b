#pragma once
// A capture card's input as a library item (listed by "Live Inputs"): its path is the input's
// unique ID (the card's unique name); it reads as missing while no such input exists, and a
// player that wants it ready starts the input.

#include "app/library/live/KXDeviceBoundFile.h"

class KXBlackMagicInputFile : public KXDeviceBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXBlackMagicInputFile> createWithPath(const std::string& path);
    void generalInit() override;
    Ref<KXFile> parent() override;
    bool devicePresent() const override { return videoInput() != nullptr; }
    Ref<LiveInput> videoInput() const override;

protected:
    KXBlackMagicInputFile() = default;
    friend struct ::ObjectFactory;
};
