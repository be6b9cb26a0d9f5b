/*
 * Presents a directory as a library item whose children are library items too. A load lists the
 * directory, gets an item for each accepted path from the file manager, swaps the new list in
 * under contentsLock_, and then registers with the children, whose load, change and deletion
 * reports are passed up to this item's own delegates. A change on disk sets relistPending_ and
 * asks for a refresh, so a listing already under way goes round once more. Children that drop out,
 * on a relisting or an unload, go back to the file manager to be purged.
 */
#include "app/library/kinds/KXFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "app/foundation/additions/FileAdditions.h"
#include "app/library/items/KXDelegateForwarding.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/metadata/KXMetadataItem.h"

KXFileClass KXFolder::fileClass() {
    KXFileClass c;
    c.className = "KXFolder";
    c.kind = "Folder";
    c.type = kxfiletype::Folder;
    c.isDirectoryClass = true;
    c.supportedUTIs = {"public.folder"};
    c.mdSearchKindString = "(kMDItemContentTypeTree == \"public.folder\")";
    c.canInitWithPath = [](const std::string& path) {
        // stat follows symbolic links, so a link to a directory counts as a folder; a path that
        // cannot be examined does not.
        struct stat st {};
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

namespace {
bool endsWith(const std::string& s, const std::string& tail) {
    // The length test must come first, since the subtraction would wrap around for a shorter
    // string. "a~.qtz" has 6 characters and the tail 5, so the comparison starts at 1.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// All entries, hidden ones included, up to one past most; nullopt when the folder cannot be listed.
std::optional<size_t> countEntries(const std::string& path, size_t most) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    size_t n = 0;
    // Running to most + 1 is what lets the caller tell a full count from a cut one: with a limit
    // of 10000, a folder of 50000 entries gives 10001.
    while (n <= most) {
        const dirent* e = ::readdir(dir);
        if (!e) break;
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    }
    ::closedir(dir);
    return n;
}
}  // namespace

Ref<KXFolder> KXFolder::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXFolder initWithPath:]");
        return nullptr;
    }
    return makeKind<KXFolder>("KXFolder", [&](KXFolder& f) {
        f.initWithPath(path);
        std::string d = "Format: Folder\n";
        // 42 entries read "42 Files", 10001 read "more than 10000 Files", and a folder that cannot
        // be listed gets no Contents line.
        if (auto entries = countEntries(path, kMaxEstimatedEntries))
            d += "Contents: " + (*entries > kMaxEstimatedEntries ? "more than " : std::string()) +
                 std::to_string(std::min(*entries, kMaxEstimatedEntries)) + " Files (estimated)\n";
        f.setExtendedFileDescription(d);
    });
}

void KXFolder::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Folder);
    std::lock_guard lock(contentsLock_);
    hasContents_ = true;
}

void KXFolder::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    std::string path = paths::expandTilde(filePath());
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    if (path.empty()) return;
    do {
        // Cleared before the directory is read, so a change that arrives during the listing sets
        // it again and the loop condition sees it. Clearing it afterwards would lose that change.
        relistPending_ = false;
        std::vector<std::string> listed;
        for (const auto& child : files::fullPathDirectoryContentsAtPath(path).value_or(std::vector<std::string>{})) {
            if (!files::fileVisibleAtPath(child) || endsWith(child, "~.qtz")) continue;
            if (KXFile::classForFileAtPath(child)) listed.push_back(child);
        }
        if (isDeleted()) return;
        auto children = KXFileManager::filesAtPaths(listed);
        // Asked again because the folder may have been deleted while the items were being made;
        // contents_ and the delegates are then left alone.
        if (isDeleted()) return;
        std::stable_partition(children.begin(), children.end(), [](const Ref<KXFile>& f) { return f->isDirectory(); });
        std::vector<Ref<KXFile>> dropped;
        {
            std::lock_guard lock(contentsLock_);
            // Items are compared by identity, so a child counts as kept only if the manager handed
            // back the same object.
            for (auto& old : contents_)
                if (std::find(children.begin(), children.end(), old) == children.end()) dropped.push_back(old);
            contents_ = children;
            hasContents_ = true;
        }
        auto self = selfRef<Object>();
        for (auto& c : children) c->addDelegate(self, false);
        for (auto& c : dropped) c->removeDelegate(self, false);
        if (!dropped.empty()) KXFileManager::defaultManager()->purgeFiles(dropped);
        setExtendedFileDescription("Format: Folder\nContents: " + std::to_string(children.size()) + " Files\n");
    } while (relistPending_);
}

void KXFolder::unload() {
    KXFile::unload();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        old.swap(contents_);
    }
    // Gives null instead of throwing when no shared owner is left.
    auto self = weak_from_this().lock();
    for (auto& f : old) f->removeDelegate(self, false);
    if (!old.empty()) KXFileManager::defaultManager()->purgeFiles(old);
}

void KXFolder::fileChanged(const std::string& path, uint32_t flags) {
    KXFile::fileChanged(path, flags);
    // Changes of the folder itself alone (deleted, extended, attributes, link count) leave its
    // entries as they were; a write, a rename or any mix lists it again.
    if (flags == 1 || flags == 4 || flags == 8 || flags == 16) return;
    // The test above compares whole values, so 4 and 8 together, 12, still get here. The flag goes
    // up before the refresh for the sake of a listing that is already running.
    relistPending_ = true;
    if (!isDeleted()) refresh();
}

void KXFolder::fileDidLoad(const Ref<KXFile>& child) {
    if (isDeleted()) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidLoad(child); });
}

void KXFolder::fileDidChange(const Ref<KXFile>& child) {
    if (isDeleted()) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidChange(child); });
}

void KXFolder::fileWillBeDeleted(const Ref<KXFile>& child) {
    if (isDeleted()) return;
    // The delegates hear of it while the child is still in contents_; it is taken out afterwards.
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileWillBeDeleted(child); });
    bool had = false;
    {
        std::lock_guard lock(contentsLock_);
        auto it = std::find(contents_.begin(), contents_.end(), child);
        if (it != contents_.end()) {
            contents_.erase(it);
            had = true;
        }
    }
    if (had && status() == kxfilestatus::Loaded) refresh();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXFolder, "KXFile", nullptr,
                   (kxkinds::entry(KXFolder::fileClass(), 10, kxkinds::anyOf("kMDItemContentType", {"public.folder"}))))
