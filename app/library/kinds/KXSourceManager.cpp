/*
 * Runs a read-only directory whose entries come from code rather than from one disk folder. A
 * subclass builds its list while loading and hands it to replaceContents, which swaps it in and
 * ties the items to the manager. Folders given to watchFolder report back through the delegate
 * methods: a change or deletion there leads to refresh, while the load of a listed item is passed
 * on to the manager's own delegates. Contents and watched folders have separate locks, and each is
 * released before another object is called. The librarysources functions are stateless helpers
 * shared by the kinds.
 */
#include "app/library/kinds/KXSourceManager.h"

#include <algorithm>

#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/ImageReader.h"
#include "platform/metadata/KXMetadataItem.h"

// The registered "/Root" item wins; the parent held by KXFile answers only while no such item is
// registered.
Ref<KXFile> KXSourceManager::parent() {
    if (auto root = KXFileManager::defaultManager()->registeredFileAtPath("/Root")) return root;
    return KXFile::parent();
}

void KXSourceManager::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

void KXSourceManager::prepareToBeDeleted() {
    if (isDeleted()) return;
    // Observers go first, so no handler starts a new listing while the rest is being taken down.
    for (auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
    std::vector<Ref<KXFile>> folders;
    {
        std::lock_guard lock(foldersLock_);
        // Swapping empties the member in one step under the lock. The calls below then run
        // unlocked, and if a folder's deletion notice comes back to fileWillBeDeleted,
        // isWatchedFolder finds nothing and no refresh starts.
        folders.swap(foldersToWatch_);
    }
    if (!folders.empty()) {
        for (auto& f : folders) f->notifyDelegatesFileWillBeDeleted();
        KXFileManager::defaultManager()->purgeFiles(folders);
    }
    KXFile::prepareToBeDeleted();
}

std::vector<Ref<KXFile>> KXSourceManager::inspectedContents() const {
    std::vector<Ref<KXFile>> out;
    for (auto& f : contents())
        if (f->inspected()) out.push_back(f);
    return out;
}

std::vector<Ref<KXFile>> KXSourceManager::foldersToWatch() const {
    std::lock_guard lock(foldersLock_);
    return foldersToWatch_;
}

void KXSourceManager::replaceContents(std::vector<Ref<KXFile>> list, bool becomeDelegate) {
    auto self = selfRef<KXFile>();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        // The old list is moved out and the new one copied in under a single lock, so a reader
        // sees one or the other and never a mix. The loops below work on the local copies, because
        // lists() takes the same non-recursive mutex and a callback under the lock would deadlock.
        old.swap(contents_);
        contents_ = list;
        hasContents_ = true;
    }
    for (auto& f : list) {
        f->setParent(self);
        if (becomeDelegate) f->addDelegate(self);
    }
    // Only items that dropped out lose the delegate. Going from {A, B} to {B, C} removes it from
    // A, while B keeps the one it has.
    for (auto& f : old)
        if (std::find(list.begin(), list.end(), f) == list.end()) f->removeDelegate(self);
}

bool KXSourceManager::lists(const Ref<KXFile>& item) const {
    std::lock_guard lock(contentsLock_);
    // Compares references, so another item object with the same path does not count as listed.
    return std::find(contents_.begin(), contents_.end(), item) != contents_.end();
}

void KXSourceManager::observe(const std::string& name, std::function<void(KXSourceManager&)> handler) {
    // The handler holds only a weak reference, so an observer does not keep the manager alive. The
    // locked reference m then keeps it alive for the length of one call.
    WeakRef<KXSourceManager> weak = weakSelf<KXSourceManager>();
    tokens_.push_back(
        NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, handler](const Notification&) {
            if (auto m = weak.lock(); m && !m->isDeleted()) handler(*m);
        }));
}

void KXSourceManager::watchFolder(const std::string& path) {
    Ref<KXFile> folder = KXFileManager::defaultManager()->lookupFileAtPathOfType(path, kxfiletype::Folder);
    if (!folder) return;
    {
        std::lock_guard lock(foldersLock_);
        // A folder already watched returns here, before the delegate is added a second time.
        if (std::find(foldersToWatch_.begin(), foldersToWatch_.end(), folder) != foldersToWatch_.end()) return;
        foldersToWatch_.push_back(folder);
    }
    // The folder is in the list before it can report anything, so a change sent during the load
    // already passes isWatchedFolder. The lock is released by now because that check takes it
    // again.
    folder->addDelegate(selfRef<KXFile>(), false);
    folder->loadIfNeeded();
}

bool KXSourceManager::isWatchedFolder(const Ref<KXFile>& item) const {
    std::lock_guard lock(foldersLock_);
    return std::find(foldersToWatch_.begin(), foldersToWatch_.end(), item) != foldersToWatch_.end();
}

void KXSourceManager::refreshIfLoaded() {
    // A notification re-lists only what has been loaded; it does not cause a first load.
    if (status() == kxfilestatus::Loaded) refresh();
}

void KXSourceManager::fileDidLoad(const Ref<KXFile>& child) {
    if (!isDeleted() && lists(child)) notifyDelegatesFileDidChange();
}

void KXSourceManager::fileDidChange(const Ref<KXFile>& child) {
    if (!isDeleted() && isWatchedFolder(child)) refresh();
}

void KXSourceManager::fileWillBeDeleted(const Ref<KXFile>& child) {
    if (isDeleted() || !isWatchedFolder(child)) return;
    {
        std::lock_guard lock(foldersLock_);
        // The folder leaves the list before refresh, so the new listing starts without it.
        foldersToWatch_.erase(std::remove(foldersToWatch_.begin(), foldersToWatch_.end(), child),
                              foldersToWatch_.end());
    }
    child->removeDelegate(selfRef<KXFile>(), false);
    refresh();
}

namespace librarysources {
std::string userFolder() {
    Value stored = UserDefaults::standard().objectForKey("UserPath");
    std::string p =
        stored.isString() && !stored.toString().empty() ? paths::expandTilde(stored.toString()) : paths::userFolder();
    // Drops one trailing slash, so "/a/b/" becomes "/a/b". The size test keeps a bare "/" from
    // turning into an empty path.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string contentsLine(size_t count, const char* noun, const char* none) {
    if (count == 0) return std::string("Contents: ") + none + "\n";
    return "Contents: " + std::to_string(count) + " " + noun + "\n";
}
}  // namespace librarysources

namespace librarysources {
void postDidFinishLoad(const Ref<KXFile>& file) {
    NotificationCenter::defaultCenter().post("KXFileDidFinishLoadNotification", file);
}

bool useCachedIcon(KXFile& file) {
    // An icon already on the item is kept and the cache is not asked.
    if (!file.copyLockRetainedIcon().empty()) return true;
    Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPath(file.filePath());
    if (icon.empty()) return false;
    file.setIcon(icon);
    return true;
}

bool readSmallFile(const std::string& path, size_t maxBytes, std::string* bytes) {
    std::string error;
    return image::ImageReader::readWholeFile(path, maxBytes, bytes, &error);
}
}  // namespace librarysources

namespace librarysources {
bool attributeContainsAny(const KXMetadataItem& item, const char* key, const std::vector<std::string>& values) {
    // Both sides are lower-cased and compared as substrings, so "Public.HTML" matches
    // "public.html". A missing or empty attribute matches nothing.
    const std::string v = kxpath::lowerCase(item.valueForAttribute(key).toString());
    if (v.empty()) return false;
    for (const std::string& want : values)
        if (v.find(kxpath::lowerCase(want)) != std::string::npos) return true;
    return false;
}

bool hasExtension(const std::string& path, const std::vector<std::string>& extensions) {
    const std::string ext = kxpath::lowerExtension(path);
    return !ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}
}  // namespace librarysources
