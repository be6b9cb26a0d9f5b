#pragma once
// A built-in directory that lists live sources (taps, devices) as library items of one type.
// The source paths are names that come from users and other programs and share the file
// manager's registry with library paths, so the directory takes only items of its own item
// type: a path that another kind holds is skipped, never adopted, so the next listing cannot
// purge it.

#include <atomic>
#include <string>
#include <vector>

#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileKinds.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/metadata/KXMetadataItem.h"

class KXLiveSourceDirectory : public KXFile {
public:
    struct Texts {
        std::string format, description, count, none;  // count holds one %d
    };
    bool isDirectory() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    virtual std::string emptyDirectoryString() const { return {}; }

    void threadedLoadMethod() override;
    void updateStatus() override;
    void unload() override;
    void prepareToBeDeleted() override;
    Ref<KXFile> parent() override;

    // As the delegate of its items: keeps them loaded when keepsItemsLoaded(), passes news on.
    int64_t statusForFile(const Ref<KXFile>&) override;
    void fileDidLoad(const Ref<KXFile>& item) override;
    void fileDidChange(const Ref<KXFile>& item) override;
    void fileWillBeDeleted(const Ref<KXFile>& item) override;

    // The registered item of `type` at `path`, made when the path is free; nullptr (and one
    // log line) when another kind holds the path.
    static Ref<KXFile> itemOfTypeAtPath(const std::string& path, int64_t type);

protected:
    KXLiveSourceDirectory() = default;
    void initDirectory(const std::string& path, const std::string& displayName);
    // The source paths in list order.
    virtual std::vector<std::string> sourcePaths() const = 0;
    virtual int64_t itemType() const = 0;
    // Each source's path with its item type, in list order (default: sourcePaths() of itemType()).
    virtual std::vector<std::pair<std::string, int64_t>> typedSources() const;
    virtual Texts texts() const = 0;
    // Each listing's items, once the directory holds them (default: the missing ones refresh).
    virtual void itemsListed(const std::vector<Ref<KXFile>>& items);
    virtual bool keepsItemsLoaded() const { return true; }
    bool contains(const Ref<KXFile>& item) const;
    // The items leave the directory (refreshed first when `refresh`) and go to the purge; those
    // still in use look at their needs again.
    void letGoOf(const std::vector<Ref<KXFile>>& items, bool refresh);
    void observe(const std::string& name, std::function<void(const Notification&)> handler);
    // The sources changed: a listing under way lists once more when it ends, so a change that
    // arrives while it runs is never lost.
    void noteSourcesChanged() { relistPending_ = true; }

private:
    std::atomic<bool> relistPending_{false};
    std::vector<NotificationToken> tokens_;
};
