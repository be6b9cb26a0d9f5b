#pragma once
// The top of the library tree ("/Root"): its first load makes the top-level directories in a
// fixed order (favourites, volumes, recent lists, live sources, source directories, text,
// web, receivers and the page list) and keeps the built-in ones loaded.

#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"

class KXRootFile : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXRootFile> createWithPath(const std::string& path);
    // The live-input directory's path.
    static constexpr const char* kLiveInputPath = KXFileManager::kLiveInputPath;

    void generalInit() override;
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isDirectory() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    Ref<KXFile> parent() override { return nullptr; }
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    int64_t statusForFile(const Ref<KXFile>& child) override;

    static std::string computerName();

protected:
    KXRootFile() = default;
    friend struct ::ObjectFactory;
};

namespace library {
// What the application does at quit: the virtual collections that keep files write them,
// and the thumbnail index is saved.
void applicationWillTerminate();
}  // namespace library
