#pragma once
// A folder on disk: its contents are the items of the entries some kind accepts (hidden
// entries and "~.qtz" backups left out), folders first, each group in case-insensitive name
// order. Listed when it loads and again whenever the watcher reports a change of its entries;
// it passes its children's news on to its own delegates.

#include <atomic>

#include "app/library/items/KXFile.h"

class KXFolder : public KXFile {
public:
    static KXFileClass fileClass();
    // The item's description counts the folder's entries before it is listed, on the thread that
    // asks for the item (the main thread for a drop): it counts this many at most.
    static constexpr size_t kMaxEstimatedEntries = 10000;
    static Ref<KXFolder> createWithPath(const std::string& path);

    void generalInit() override;
    bool isDirectory() const override { return true; }
    void threadedLoadMethod() override;
    void unload() override;
    void fileChanged(const std::string& path, uint32_t flags) override;

    // As the delegate of its children: never asks them to load.
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }
    void fileDidLoad(const Ref<KXFile>& child) override;
    void fileDidChange(const Ref<KXFile>& child) override;
    void fileWillBeDeleted(const Ref<KXFile>& child) override;

protected:
    KXFolder() = default;
    friend struct ::ObjectFactory;

private:
    // A change reported while a listing runs makes it list once more when it ends.
    std::atomic<bool> relistPending_{false};
};
