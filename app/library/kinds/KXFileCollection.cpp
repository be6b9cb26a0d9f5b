/*
 * Keeps an ordered list of files that can live in memory, in the collections folder or in a file
 * of its own. Edits to contents_ are made under contentsLock_; delegate links, purges and notices
 * follow once it is released. The collection is its members' delegate: it answers their status
 * questions and passes their load and change events to its own delegates. writeToDisk saves the
 * collection as an XML property list, and threadedLoadMethod reads it back through loadSnapshot.
 */
#include "app/library/kinds/KXFileCollection.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {
// Files of the user folder a collection name must never replace.
const char* const kReservedNames[] = {"FileThumbs", "thumbData_v2.plist", "thumbData.plist", "SavedVidFXChains"};
}  // namespace

KXFileClass KXFileCollection::fileClass() {
    KXFileClass c;
    c.className = "KXFileCollection";
    c.kind = "Collection";
    c.type = kxfiletype::Collection;
    c.isDirectoryClass = true;
    c.supportedFileExtensions = {"fcol"};
    c.supportedUTIs = {"com.tallok.jexo-filecollection"};
    c.canInitWithPath = [](const std::string& path) {
        // More than 5 characters are needed, so a bare ".fcol" is refused while "a.fcol" passes.
        return path.size() > 5 && path.compare(path.size() - 5, 5, ".fcol") == 0;
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

// The name becomes the last part of a path, so a slash or a NUL would change which file is meant.
// "Set 1" passes; ".Set", "a/b" and the reserved names do not.
bool KXFileCollection::isStorableName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name[0] == '.')
        return false;
    for (const char* r : kReservedNames)
        if (name == r) return false;
    return true;
}

// Collections store themselves in a folder of their own, apart from the user folder's own files
// and folders (whatever those are named); earlier versions stored them in the user folder itself.
std::string KXFileCollection::storagePathForName(const std::string& name) {
    if (!isStorableName(name)) return {};
    return paths::userFolder() + "/Collections/" + name;
}

// The name is not checked here. One that isStorableName refuses still works in memory, but
// writeToDisk returns false for it while the collection is not disk based.
Ref<KXFileCollection> KXFileCollection::createWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    return makeKind<KXFileCollection>("KXFileCollection", [&](KXFileCollection& c) {
        c.generalInit();
        c.setFileName(name);
    });
}

Ref<KXFileCollection> KXFileCollection::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXFileCollection>("KXFileCollection", [&](KXFileCollection& c) {
        c.initWithPath(path);
        // The name keeps its extension: "/sets/Live.fcol" becomes "Live.fcol".
        c.setFileName(path.substr(path.find_last_of('/') + 1));
        c.hasContents_ = true;
    });
}

void KXFileCollection::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Collection);
    hasContents_ = true;
}

void KXFileCollection::setDiskBased(bool v) {
    if (isDiskBased() == v) return;
    setIsDiskBased(v);
    refresh();
}

// Puts the files as a block before the item at index, in their given order; files that are already
// members are moved. A negative index means the end, and one past the end is clamped to it.
void KXFileCollection::moveFilesToIndex(const std::vector<Ref<KXFile>>& files, long index) {
    if (files.empty()) return;
    auto self = selfRef<KXFile>();
    auto chain = pathComponents();
    std::vector<Ref<KXFile>> items = contents();
    long at = std::clamp<long>(index < 0 ? long(items.size()) : index, 0, long(items.size()));
    std::vector<Ref<KXFile>> delegated;
    // Walking backwards while inserting at one spot keeps the order. With items A, B, C and files
    // C, X at index 1, X gives A, X, B, C and then C gives A, C, X, B.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const Ref<KXFile>& f = *it;
        if (!f) continue;
        if (f.get() == this) {
            KXLog("err: attempted to insert a collection into itself!");
            continue;
        }
        auto member = std::find(items.begin(), items.end(), f);
        if (member != items.end()) {
            long pos = long(member - items.begin());
            items.erase(member);
            // Erasing a member ahead of the spot shifts the spot left by one: moving A to index 2
            // in A, B, C erases position 0, lowers at to 1 and gives B, A, C.
            if (pos < at) --at;
            items.insert(items.begin() + at, f);
            continue;
        }
        // A file on this collection's own path chain is skipped, since holding it would close a
        // loop.
        if (std::find(chain.begin(), chain.end(), f) != chain.end()) continue;
        Ref<KXFile> taken = f;
        Ref<KXFile> p = f->parent();
        // A collection that does not write to disk lists the file itself. Otherwise a file without
        // a parent is adopted, one that belongs here or to a read-only parent is listed as it is,
        // and one owned elsewhere is taken as a new version under this collection's path.
        if (!shouldWriteToDisk()) {
        } else if (!p) {
            f->setParent(self);
        } else if (p.get() == this || p->isReadOnly()) {
        } else {
            std::string n = nextUniqueNameWithBaseString(f->fileName());
            taken = f->createVersionWithFilePath(filePath() + "/" + n);
            if (!taken) continue;
            taken->setParent(self);
            taken->setFileName(n);
        }
        items.insert(items.begin() + at, taken);
        delegated.push_back(taken);
    }
    {
        std::lock_guard lock(contentsLock_);
        contents_ = items;
    }
    // Moved members are linked already, so just the new ones are added. This waits until the lock
    // is released because callbacks such as fileWillBeDeleted take it too.
    for (auto& f : delegated) f->addDelegate(self);
    setContentsMenuNeedsRefresh(true);
    notifyDelegatesFileDidChange();
}

void KXFileCollection::moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index) {
    moveFilesToIndex(KXFileManager::filesAtPaths(paths), index);
}

void KXFileCollection::sortContents(const std::function<bool(const Ref<KXFile>&, const Ref<KXFile>&)>& less) {
    {
        std::lock_guard lock(contentsLock_);
        // less runs with contentsLock_ held, so it must not call methods of this collection that
        // take the lock. Files that compare equal keep their order.
        std::stable_sort(contents_.begin(), contents_.end(), less);
    }
    setContentsMenuNeedsRefresh(true);
}

void KXFileCollection::removeFilesAtPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::vector<Ref<KXFile>> removed;
    {
        std::lock_guard lock(contentsLock_);
        std::erase_if(contents_, [&](const Ref<KXFile>& f) {
            bool hit = std::find(paths.begin(), paths.end(), f->filePath()) != paths.end();
            // The reference is copied before the erase, so the file is still at hand for unlinking
            // and purging after the lock is released.
            if (hit) removed.push_back(f);
            return hit;
        });
    }
    auto self = selfRef<Object>();
    for (auto& f : removed) f->removeDelegate(self);
    KXFileManager::defaultManager()->purgeFiles(removed);
    setContentsMenuNeedsRefresh(true);
    notifyDelegatesFileDidChange();
}

void KXFileCollection::removeFilesFromArray(const std::vector<Ref<KXFile>>& files) {
    auto self = selfRef<Object>();
    {
        std::lock_guard lock(contentsLock_);
        std::erase_if(contents_,
                      [&](const Ref<KXFile>& f) { return std::find(files.begin(), files.end(), f) != files.end(); });
    }
    // The link is cut for each file passed in, member or not. Purging is left to the caller.
    for (auto& f : files)
        if (f) f->removeDelegate(self);
    notifyDelegatesFileDidChange();
}

void KXFileCollection::deleteFilesFromArray(const std::vector<Ref<KXFile>>& files) {
    // Removal comes first, so this collection is no longer a delegate when the deletion notice
    // goes out and does not get it back through fileWillBeDeleted.
    removeFilesFromArray(files);
    for (auto& f : files) {
        if (!f) continue;
        if (!shouldWriteToDisk()) f->notifyDelegatesFileWillBeDeleted();
        KXFileManager::defaultManager()->purgeFile(f);
    }
}

// Newest entries go to the front and the tail is cut. With limit 3 and A, B, C listed, adding D
// gives D, A, B, C and drops C; adding B then moves it, giving B, D, A.
void KXFileCollection::addRecentPaths(const std::vector<std::string>& paths, size_t limit) {
    std::vector<std::string> front(paths.begin(), paths.begin() + long(std::min(paths.size(), limit)));
    moveFilesToIndex(KXFileManager::filesAtPaths(front), 0);
    removeFilesFromIndex(limit);
}

void KXFileCollection::removeFilesFromIndex(size_t first) {
    std::vector<Ref<KXFile>> items = contents();
    if (items.size() <= first) return;
    // This copy keeps the dropped files alive until they have been unlinked and purged.
    const std::vector<Ref<KXFile>> dropped(items.begin() + long(first), items.end());
    removeFilesFromArray(dropped);
    KXFileManager::defaultManager()->purgeFiles(dropped);
}

bool KXFileCollection::writeToDisk() {
    std::string path;
    if (isDiskBased()) {
        path = filePath();
    } else {
        path = storagePathForName(fileName());
        if (path.empty()) {
            KXLog("\t\terr: refused to store collection under the name \"%s\"", fileName().c_str());
            return false;
        }
    }
    if (path.empty()) return false;
    Value snap = createSnapshot();
    // A disk based collection stores its members' full snapshots under "contents", replacing any
    // value already there. Members whose snapshot is null are left out.
    if (isDiskBased()) {
        Value::Array children;
        for (auto& c : contents())
            if (Value cs = c->createSnapshot(); !cs.isNull()) children.push_back(std::move(cs));
        snap.set("contents", Value(std::move(children)));
    }
    // Creates the folder that will hold the file: for "/u/Collections/Set 1" that is
    // "/u/Collections".
    paths::ensureFolder(path.substr(0, path.find_last_of('/')));
    std::string error;
    if (!plist::writeFile(path, snap, plist::Format::XML, &error)) {
        KXLog("\t\terr: couldn't write collection %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

void KXFileCollection::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    if (path.empty()) return;
    // Only collections that store themselves read the user folder's file of their name.
    if (!isDiskBased() && contents().empty()) {
        path = shouldWriteToDisk() ? storagePathForName(fileName()) : "";
        struct stat st {};
        if (!path.empty() && ::stat(path.c_str(), &st) != 0) {
            // Not stored here yet: the file an earlier version left in the user folder, if a file.
            const std::string legacy = paths::userFolder() + "/" + fileName();
            // Only a regular file counts, because the user folder also holds folders that may
            // share the name. A path got this far only if isStorableName accepted the name, so the
            // reserved files are not read as collections.
            path = ::stat(legacy.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? legacy : "";
        }
    }
    if (!path.empty()) {
        // A file that can't be read or is not a dictionary leaves the collection as it was. The
        // read-only flag is lifted just for the load and then put back.
        if (auto dict = plist::readFile(path); dict && dict->isDictionary()) {
            bool ro = isReadOnly();
            setIsReadOnly(false);
            loadSnapshot(*dict);
            setIsReadOnly(ro);
        }
    }
    setContentsMenuNeedsRefresh(true);
}

bool KXFileCollection::threadedCacheMethod() {
    for (auto& c : contents()) c->updateStatus();
    return KXFile::threadedCacheMethod();
}

void KXFileCollection::unload() {
    KXFile::unload();
    // The block below captures this list by value, which keeps the members alive until the queue
    // has purged them.
    std::vector<Ref<KXFile>> old = releaseContents();
    if (old.empty()) return;
    // A purge takes each member's lock, and this runs under the collection's; collections may
    // hold each other, so two unloading at once would wait for each other. The members are
    // purged on the unloading queue once this lock is released.
    KXFileManager::defaultManager()->fileUnloadingQueue()->addOperation(
        KXBlockOperation::make([old] { KXFileManager::defaultManager()->purgeFiles(old); }));
}

void KXFileCollection::refresh() {
    // A loaded collection that is not disk based ignores a refresh, so setDiskBased(false) on a
    // loaded one changes the flag and nothing else.
    if (isDiskBased() || status() != kxfilestatus::Loaded) KXFile::refresh();
}

int64_t KXFileCollection::statusForFile(const Ref<KXFile>& member) {
    // Directories are answered NotLoaded, so loading a collection does not ask for the contents of
    // the folders and collections inside it.
    if (isDeleted() || !member || member->isDirectory() || !loadFiles()) return kxfilestatus::NotLoaded;
    return kxfilestatus::Loaded;
}

namespace {
// Collections may hold each other (a stored list names one that names it back), so each
// passes a member's news on once per chain of calls: a ring ends where it began.
void passOn(const KXFileCollection* collection, const std::function<void()>& pass) {
    // The list is per thread, so a notice running on another thread is not suppressed. If A and B
    // hold each other, A passes to B, B passes back to A, and A finds itself listed and returns.
    // Load and change events share the list.
    thread_local std::vector<const KXFileCollection*> passing;
    if (std::find(passing.begin(), passing.end(), collection) != passing.end()) return;
    passing.push_back(collection);
    pass();
    passing.pop_back();
}
}  // namespace

void KXFileCollection::fileDidLoad(const Ref<KXFile>& member) {
    passOn(this, [&] {
        for (const auto& o : delegateObjects())
            if (auto* d = dynamic_cast<KXFileDelegateProtocol*>(o.get())) d->fileDidLoad(member);
    });
}

void KXFileCollection::fileDidChange(const Ref<KXFile>& member) {
    passOn(this, [&] {
        for (const auto& o : delegateObjects())
            if (auto* d = dynamic_cast<KXFileDelegateProtocol*>(o.get())) d->fileDidChange(member);
    });
}

void KXFileCollection::fileWillBeDeleted(const Ref<KXFile>& member) {
    {
        std::lock_guard lock(contentsLock_);
        // The link to the member is not cut here; the list just lets it go, and the notice goes
        // out after the lock is released.
        std::erase(contents_, member);
    }
    notifyDelegatesFileDidChange();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXFileCollection, "KXFile", nullptr,
                   (kxkinds::entry(KXFileCollection::fileClass(), 230,
                                   kxkinds::anyOf("kMDItemContentTypeTree", {"com.tallok.jexo-filecollection"}))))
