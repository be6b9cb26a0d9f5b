#pragma once
// The base of the library's built-in directories that list sources rather than a folder on
// disk (web bookmarks, texts, generators, ISF categories): read-only, not disk-based, under
// "/Root". It keeps the notification observers and the watched folders of its kind, passes
// its listed items' loads on to its own delegates, and lists again when a watched folder
// changes or goes away.

#include <functional>
#include <mutex>
#include <vector>

#include "app/library/items/KXFile.h"
#include "platform/foundation/NotificationCenter.h"

class KXSourceManager : public KXFile {
public:
    // The class operations every such directory shares: never chosen for a path or a
    // metadata item by the registry, no extensions or types, made by type at `path` only.
    template <class T>
    static KXFileClass managerClass(const char* className, const char* kind, int64_t type, const char* path) {
        KXFileClass c;
        c.className = className;
        c.kind = kind;
        c.type = type;
        c.allowTypeCheck = false;
        c.isDirectoryClass = true;
        std::string fixed = path;
        c.canInitWithPath = [fixed](const std::string& p) { return p == fixed; };
        c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
        c.createWithPath = [](const std::string& p) -> Ref<KXFile> { return T::createWithPath(p); };
        c.createWithMetadataItem = [](const Ref<KXMetadataItem>&) -> Ref<KXFile> { return nullptr; };
        return c;
    }

    bool isDirectory() const override { return true; }
    bool isDiskBased() const override { return false; }
    bool isReadOnly() const override { return true; }
    bool isBuiltInFile() const override { return true; }
    bool wantsUniquePages() const override { return true; }
    Ref<KXFile> parent() override;
    virtual std::string emptyDirectoryString() const { return {}; }
    void unload() override;
    void prepareToBeDeleted() override;

    // The listed items whose `inspected` flag is set, in list order.
    std::vector<Ref<KXFile>> inspectedContents() const;
    std::vector<Ref<KXFile>> foldersToWatch() const;
    // Re-lists when loaded; the user-folder and warning observers call it.
    void refreshIfLoaded();

    void fileDidLoad(const Ref<KXFile>& child) override;
    void fileDidChange(const Ref<KXFile>& child) override;
    void fileWillBeDeleted(const Ref<KXFile>& child) override;

protected:
    KXSourceManager() = default;

    // Makes `list` the contents: each item gets the manager as its parent (and as a delegate
    // when asked); items listed before and not now lose the manager as a delegate.
    void replaceContents(std::vector<Ref<KXFile>> list, bool becomeDelegate);
    bool lists(const Ref<KXFile>& item) const;
    // Observes a notification (from any object) for the manager's life.
    void observe(const std::string& name, std::function<void(KXSourceManager&)> handler);
    // The folder's item (made, registered and loaded when first seen) whose changes make the
    // manager list again.
    void watchFolder(const std::string& path);
    bool isWatchedFolder(const Ref<KXFile>& item) const;

private:
    std::vector<NotificationToken> tokens_;
    mutable std::mutex foldersLock_;
    std::vector<Ref<KXFile>> foldersToWatch_;
};

namespace librarysources {
// The user folder (the "UserPath" default, else the standard one) without a trailing "/".
std::string userFolder();
// "Contents: %d <noun>\n", or the line for none.
std::string contentsLine(size_t count, const char* noun, const char* none);
}  // namespace librarysources

namespace librarysources {
// Posts "KXFileDidFinishLoadNotification" with the item.
void postDidFinishLoad(const Ref<KXFile>& file);
// An item without an icon takes the thumbnail cache's for its path; false when it still has none.
bool useCachedIcon(KXFile& file);
// Reads a file of at most maxBytes; false when it cannot be read or is larger.
bool readSmallFile(const std::string& path, size_t maxBytes, std::string* bytes);
}  // namespace librarysources

class KXMetadataItem;
namespace librarysources {
// Whether the metadata item's attribute contains, ignoring case, one of the values.
bool attributeContainsAny(const KXMetadataItem& item, const char* key, const std::vector<std::string>& values);
// Whether the path's extension equals one of the (lower-case) extensions, ignoring case.
bool hasExtension(const std::string& path, const std::vector<std::string>& extensions);
}  // namespace librarysources
