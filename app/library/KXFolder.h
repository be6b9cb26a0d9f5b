#pragma once
// A folder on disk: its contents are the items of the entries some kind accepts (hidden
// entries left out), in name order, read when the folder loads.

#include "app/library/KXFile.h"

class KXFolder : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXFolder> createWithPath(const std::string& path);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    void threadedLoadMethod() override;
    void unload() override;

protected:
    KXFolder() = default;
    friend struct ::ObjectFactory;
};
