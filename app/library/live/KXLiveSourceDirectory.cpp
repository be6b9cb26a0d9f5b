/*
 * Implements directories whose contents come from live sources rather than from disk. A load asks
 * the subclass for path and type pairs, turns them into library items, swaps them in under
 * contentsLock_, and then lets go of the items that dropped out. A change noted during a load sets
 * off another pass, so the listing ends up matching the latest sources. The directory is a
 * delegate of its items and passes their notices on to its own delegates.
 */
#include "app/library/live/KXLiveSourceDirectory.h"

#include <algorithm>
#include <cstdio>

#include "app/library/items/KXDelegateForwarding.h"
#include "app/library/items/KXFileManager.h"
#include "platform/foundation/Log.h"

void KXLiveSourceDirectory::initDirectory(const std::string& path, const std::string& displayName) {
    generalInit();
    setFilePath(path);
    setIsDiskBased(false);
    setFileName(displayName);
    std::lock_guard lock(contentsLock_);
    hasContents_ = true;
}

void KXLiveSourceDirectory::observe(const std::string& name, std::function<void(const Notification&)> handler) {
    // The object must already be owned by a shared pointer here, otherwise the weak pointer is
    // empty and the handler never runs. While a handler runs, the locked pointer keeps the
    // directory alive, which is why handlers may capture a plain this.
    std::weak_ptr<Object> weak = weak_from_this();
    tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler = std::move(handler)](const Notification& n) {
            if (auto self = weak.lock()) handler(n);
        }));
}

Ref<KXFile> KXLiveSourceDirectory::itemOfTypeAtPath(const std::string& path, int64_t type) {
    auto manager = KXFileManager::defaultManager();
    // A path registered to an item of another type is left alone and logged, so the source goes
    // unlisted instead of appearing as the wrong kind.
    if (auto held = manager->registeredFileAtPath(path); held && held->type() != type) {
        KXLog("err: %s is held by a %s item, not listed", path.c_str(), held->kind().c_str());
        return nullptr;
    }
    auto f = manager->lookupFileAtPathOfType(path, type);
    return f && f->type() == type ? f : nullptr;
}

bool KXLiveSourceDirectory::contains(const Ref<KXFile>& item) const {
    std::lock_guard lock(contentsLock_);
    return std::find(contents_.begin(), contents_.end(), item) != contents_.end();
}

std::vector<std::pair<std::string, int64_t>> KXLiveSourceDirectory::typedSources() const {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& path : sourcePaths()) out.emplace_back(path, itemType());
    return out;
}

void KXLiveSourceDirectory::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    int count = 0;
    while (!isDeleted()) {
        // Cleared before the sources are read: a change that arrives during the pass sets it again
        // and causes another pass. Clearing it afterwards would lose that change.
        relistPending_ = false;
        setStatus(kxfilestatus::Loading);
        std::vector<Ref<KXFile>> listed;
        for (const auto& [path, type] : typedSources()) {
            auto item = itemOfTypeAtPath(path, type);
            // Sources without a usable item and repeats are skipped, so paths A, A, B give two
            // items and a count of 2.
            if (!item || std::find(listed.begin(), listed.end(), item) != listed.end()) continue;
            listed.push_back(item);
        }
        count = int(listed.size());
        std::vector<Ref<KXFile>> removed;
        {
            std::lock_guard lock(contentsLock_);
            // With A and B listed before and B and C now, only A is removed. The lock is released
            // before any item is called, because contains() and fileWillBeDeleted() take it too.
            for (auto& old : contents_)
                if (std::find(listed.begin(), listed.end(), old) == listed.end()) removed.push_back(old);
            contents_ = listed;
            hasContents_ = true;
        }
        auto self = selfRef<Object>();
        for (auto& item : listed) item->addDelegate(self);
        itemsListed(listed);
        letGoOf(removed, false);
        if (!relistPending_) break;
    }
    Texts t = texts();
    char line[128];
    // The subclass's count text is the format string and must hold exactly one %d: "Contents: %d
    // Screens" with 2 gives "Contents: 2 Screens". A count of 0 uses the other text.
    std::snprintf(line, sizeof line, t.count.c_str(), count);
    setExtendedFileDescription(t.format + t.description + (count ? std::string(line) : t.none));
}

// The directory leaves them without a look at their needs first: one it kept loaded would queue
// its unload, which holds it, and the purge would pass it by.
void KXLiveSourceDirectory::letGoOf(const std::vector<Ref<KXFile>>& items, bool refresh) {
    if (items.empty()) return;
    auto self = weak_from_this().lock();
    for (auto& item : items) {
        item->removeDelegate(self, false);
        if (refresh) item->refresh();
    }
    KXFileManager::defaultManager()->purgeFiles(items);
    // Items that survived the purge get the status check that was put off when the delegate was
    // removed.
    for (auto& item : items)
        if (!item->isDeleted()) item->updateStatus();
}

// Listed, its source is there again (a window reopened, a device back): an item still marked
// missing from when it went looks for it anew.
void KXLiveSourceDirectory::itemsListed(const std::vector<Ref<KXFile>>& items) {
    for (auto& item : items)
        if (item->status() == kxfilestatus::Missing) item->refresh();
}

// A change noted after the listing's last look found the directory still loading and was not
// listed; the load settles the needs here once it has marked the directory loaded.
void KXLiveSourceDirectory::updateStatus() {
    KXFile::updateStatus();
    if (relistPending_ && status() == kxfilestatus::Loaded) refresh();
}

void KXLiveSourceDirectory::unload() {
    KXFile::unload();
    releaseContents();
    setStatus(kxfilestatus::NotLoaded);
}

void KXLiveSourceDirectory::prepareToBeDeleted() {
    // The subscriptions go before the base prepares the deletion, so no new notice sets off a
    // refresh of a directory on its way out.
    for (auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
    KXFile::prepareToBeDeleted();
}

Ref<KXFile> KXLiveSourceDirectory::parent() {
    if (auto root = KXFileManager::defaultManager()->registeredFileAtPath("/Root")) return root;
    return KXFile::parent();
}

int64_t KXLiveSourceDirectory::statusForFile(const Ref<KXFile>&) {
    return keepsItemsLoaded() ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

void KXLiveSourceDirectory::fileDidLoad(const Ref<KXFile>& item) {
    if (isDeleted()) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidLoad(item); });
}

void KXLiveSourceDirectory::fileDidChange(const Ref<KXFile>& item) {
    if (isDeleted()) return;
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileDidChange(item); });
}

void KXLiveSourceDirectory::fileWillBeDeleted(const Ref<KXFile>& item) {
    if (isDeleted()) return;
    {
        std::lock_guard lock(contentsLock_);
        // The item is dropped from the contents first and the notice passed on after the lock is
        // released, so a delegate that looks at the listing no longer finds it.
        contents_.erase(std::remove(contents_.begin(), contents_.end(), item), contents_.end());
    }
    kxdelegates::forEach(*this, [&](KXFileDelegateProtocol& d) { d.fileWillBeDeleted(item); });
}
