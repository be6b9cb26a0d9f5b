/*
 * Holds an ordered list of clips, with placeholders for gaps, fills it from files and can mirror a
 * folder. Add requests pass through queue to one drain, where doThreadedCreateClipsForPaths wraps
 * files in clips and insertClips places them. Deleting an element sends a notice that comes back
 * to fileWillBeDeleted, which takes it out of the list. The sync folder reports through the same
 * delegate calls and leads to updateContentsWithSyncFile. contentsLock_ guards the list,
 * pathsLock_ the waiting requests, madeLock_ the clips a cancelled load may take back, and
 * syncLock_ the folder updates.
 */
#include "app/library/pages/KXMediaPage.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXQCFile.h"
#include "app/library/pages/KXPageController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Why no item could be made for the path.
std::string whyNoClipFor(const std::string& path) {
    // The checks run from the broadest cause to the narrowest, so the first that applies is the
    // reason given. With the error code passed in, a path that cannot be examined does not throw
    // and counts as not there.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return "there is no such file";
    if (!std::filesystem::is_directory(path, ec) && !regularfile::isRegular(path)) return "it is not a regular file";
    const std::string ext = std::filesystem::path(path).extension().string();
    if (!KXFile::classForFileAtPath(path))
        return ext.empty() ? "no kind of clip reads files without an extension"
                           : "no kind of clip reads " + ext + " files";
    return "it could not be read";
}

// One alert (and a log line each) for the files of an add that made no clip, on the main thread
// (the adding thread does not wait for it); the first few are named.
void tellRefused(const std::vector<std::pair<std::string, std::string>>& refused) {
    constexpr size_t kNamed = 8;
    std::string message;
    // With ten refused files the alert names eight and ends with "(and 2 more)", while the log
    // below gets all ten.
    for (size_t i = 0; i < std::min(refused.size(), kNamed); ++i)
        message += (i ? "\n\"" : "\"") + refused[i].first + "\" is not added: " + refused[i].second + ".";
    if (refused.size() > kNamed) message += "\n(and " + std::to_string(refused.size() - kNamed) + " more)";
    for (const auto& [path, why] : refused) KXLog("\t\terr: %s was not added: %s", path.c_str(), why.c_str());
    dispatch::async(dispatch::main(), [message] {
        alertpanel::whenShown([message] { KXRunAlertPanel("Cannot add to the page", message, "OK"); });
    });
}

}  // namespace

KXFileClass KXMediaPage::fileClass() {
    KXFileClass c;
    c.className = "KXMediaPage";
    c.kind = "Page";
    c.type = kxfiletype::Page;
    c.isDirectoryClass = true;
    c.supportedFileExtensions = {"kxpg"};
    c.supportedUTIs = {"com.tallok.jexo-mediapage"};
    // Both tests refuse, so a page is not offered as the kind for a file on disk. createWithPath
    // takes its argument as the page's name.
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithName(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>&) -> Ref<KXFile> { return nullptr; };
    return c;
}

Ref<KXMediaPage> KXMediaPage::createWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    auto p = makeKind<KXMediaPage>("KXMediaPage", [&](KXMediaPage& page) { page.initWithPath(name); });
    p->setFileName(name);
    return p;
}

void KXMediaPage::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Page);
    hasContents_ = true;
    setContentsIsSearchable(false);
}

bool KXMediaPage::isReadOnly() const {
    // parent() is not a const method, hence the cast. The comparison with this stops a page that
    // is its own parent from asking itself without end.
    auto self = const_cast<KXMediaPage*>(this);
    Ref<KXFile> p = self->parent();
    return p && p.get() != this ? p->isReadOnly() : false;
}

// ----- adding -----

void KXMediaPage::queue(const std::vector<std::string>& paths, long index, bool copy) {
    if (isDeleted() || paths.empty()) return;
    Value::Array ps;
    for (auto& p : paths) ps.emplace_back(p);
    // An append stays an append (-1) until it is filed: resolved here, requests queued before the
    // earlier ones are filed would each land at the same index, in reverse order.
    const long at = index < 0 ? -1 : index;
    // draining_ tells whether an operation is already working through the list. Reading and
    // setting it in the same locked step as the push means that of several threads queueing at
    // once only one starts a drain.
    bool start;
    {
        std::lock_guard lock(pathsLock_);
        pathsToLoad_.push_back(
            Value::dictionary({{"paths", Value(std::move(ps))}, {"startIndex", Value(at)}, {"copy", Value(copy)}}));
        start = !draining_;
        draining_ = true;
    }
    // Performed on the directory loading queue. A drain already running takes the request:
    // it only stops after finding the list empty under the same lock.
    if (start) {
        WeakRef<KXMediaPage> weak = weakSelf<KXMediaPage>();
        KXFileManager::defaultManager()->directoryLoadingQueue()->addOperation(KXBlockOperation::make(
            [weak] {
                if (auto page = weak.lock()) page->drainRequests();
            },
            [weak] {
                // Cancelled loading: the add in progress stops; queued requests wait for the next.
                if (auto page = weak.lock()) {
                    page->cancelled_.store(true);
                    std::lock_guard lock(page->pathsLock_);
                    page->draining_ = false;
                }
            }));
    }
}

void KXMediaPage::drainRequests() {
    // Clears a cancel left from an earlier drain, which would otherwise stop the new adds at once.
    cancelled_.store(false);
    threadpriority::background();
    for (;;) {
        std::vector<Value> requests;
        {
            std::lock_guard lock(pathsLock_);
            if (pathsToLoad_.empty() || isDeleted()) {
                pathsToLoad_.clear();
                draining_ = false;
                break;
            }
            // The whole batch is taken and the lock released before the slow work. Requests that
            // arrive meanwhile collect in the emptied list and are taken on the next round, so the
            // order of queueing is kept.
            requests.swap(pathsToLoad_);
        }
        for (auto& r : requests) {
            if (isDeleted() || !r["paths"].isArray() || r["paths"].empty()) continue;
            std::vector<std::string> paths;
            for (auto& p : r["paths"].asArray())
                if (p.isString()) paths.push_back(p.asString());
            doThreadedCreateClipsForPaths(paths, long(r["startIndex"].toInt(0)), r["copy"].toBool(false));
            waitingForFirstLoad_.store(false);
        }
    }
    threadpriority::normal();
}

void KXMediaPage::moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index) {
    queue(paths, index, false);
}
void KXMediaPage::copyFilesAtPathsToIndex(const std::vector<std::string>& paths, long index) {
    queue(paths, index, true);
}

// Runs an add from paths to filed clips: it fetches items for the paths, sorts them into clips to
// move and files to wrap, inserts the result and updates the recent lists. The returned elements
// have the new clips first and the moved ones after them, whatever their order in the paths. An
// empty result means that the add was stopped or no path gave an item.
std::vector<Ref<KXFile>> KXMediaPage::doThreadedCreateClipsForPaths(const std::vector<std::string>& paths, long index,
                                                                    bool copy) {
    if (stopped()) {
        KXLog("err: page was deleted before doThreadedCreateClipsForPaths!");
        return {};
    }
    auto manager = KXFileManager::defaultManager();
    auto fetched = KXFileManager::filesAtPaths(paths, true);
    // What makes no clip is named to the user with its reason (one alert for the add).
    std::vector<std::pair<std::string, std::string>> refused;
    for (const std::string& path : paths) {
        const bool made = std::any_of(fetched.begin(), fetched.end(), [&](const Ref<KXFile>& f) {
            // An item made through an alias carries the path of its target, so both forms count as
            // made; otherwise an alias that worked would be reported as refused.
            return f->filePath() == path || f->filePath() == KXFile::resolveAliasFilePath(path);
        });
        if (!made) refused.emplace_back(path, whyNoClipFor(path));
    }
    if (fetched.empty()) {
        if (!refused.empty()) tellRefused(refused);
        KXLog("\t\terr: files to create was empty");
        return {};
    }
    std::vector<Ref<KXFile>> moved, made;
    auto self = selfRef<Object>();
    std::vector<std::string> recentPlaces, recentFiles;
    Ref<KXFile> myParent = parent();
    // A composition file that cannot be read makes no clip either.
    const auto readable = [&](const Ref<KXFile>& f) {
        // Only the two composition kinds are opened for a check here. A failure is also put on the
        // refused list, so it shows in the same alert as paths that gave no item.
        if (f->type() != kxfiletype::QuartzComposer && f->type() != kxfiletype::VuoGenerator) return true;
        const std::optional<std::string> why = KXQCFile::unreadableComposition(f->filePath());
        if (why) refused.emplace_back(f->filePath(), *why);
        return !why;
    };
    for (auto& f : fetched) {
        if (stopped()) {
            KXLog("err: page was deleted during load parsing");
            // The clips made so far name this page as their delegate, so they are detached from it
            // before they are purged.
            for (auto& m : made) m->removeDelegate(self);
            manager->purgeFiles(made);
            manager->purgeFiles(fetched);
            return {};
        }
        if (f->type() == kxfiletype::Clip && f->parent() && !copy) {
            // A clip is moved only when this page's parent is among its own path components. A
            // clip from another page of the same list moves here as the same object, while one
            // from elsewhere, or any clip in a copy request, is wrapped in a new clip.
            auto chain = f->pathComponents();
            if (myParent && std::find(chain.begin(), chain.end(), myParent) != chain.end()) {
                moved.push_back(f);
                continue;
            }
        }
        // The two recent collections are folders themselves and must not be recorded as recent
        // places.
        bool special = f->filePath() == "/Recent Places" || f->filePath() == "/Recent Files";
        if (f->isDirectory()) {
            if (f->isDiskBased() && !special) recentPlaces.push_back(f->filePath());
            // Folders file their contents here (the page list makes further pages of them); the
            // clips are made while the folder holds its contents.
            f->useLoadedContents([&](const std::vector<Ref<KXFile>>& listed) {
                for (auto& c : listed)
                    if (!c->isDirectory() && readable(c)) made.push_back(KXFileClip::createFileClipWithFile(c, self));
            });
        } else if (readable(f)) {
            if (f->isDiskBased() && !special) recentFiles.push_back(f->filePath());
            made.push_back(KXFileClip::createFileClipWithFile(f, self));
        }
    }
    if (!refused.empty()) tellRefused(refused);
    {
        std::lock_guard lock(madeLock_);
        // Recorded before the insertion, so a cancel that finds these clips on the page can tell
        // them from the ones that were there before. The references are weak and do not keep a
        // removed clip alive; dead ones are cleared out after the insertion.
        for (auto& m : made) madeByAdds_.push_back(m);
    }
    std::vector<Ref<KXFile>> elements = made;
    elements.insert(elements.end(), moved.begin(), moved.end());
    // The last point at which a stop can be honoured by throwing the new clips away. After the
    // insertion they are on the page, and finishCancelLoad has to take them back.
    if (stopped()) {
        KXLog("err: page deleted during load after clip creation but before insertion");
        for (auto& m : made) m->removeDelegate(self);
        manager->purgeFiles(made);
        manager->purgeFiles(fetched);
        return {};
    }
    insertClips(elements, index);
    {
        std::lock_guard lock(madeLock_);
        std::erase_if(madeByAdds_, [](auto& w) { return w.expired(); });
    }
    for (auto [list, path] : {std::pair{&recentPlaces, "jexo:/Recent Places"}, {&recentFiles, "jexo:/Recent Files"}})
        if (!list->empty())
            if (auto c = std::dynamic_pointer_cast<KXFileCollection>(manager->registeredFileAtPath(path))) {
                // The read-only setting is lifted just for the addition, then put back to what it
                // was before.
                bool ro = c->isReadOnly();
                c->setIsReadOnly(false);
                c->addRecentPaths(*list, 10);
                c->setIsReadOnly(ro);
            }
    manager->purgeFiles(fetched);
    return elements;
}

void KXMediaPage::insertClips(const std::vector<Ref<KXFile>>& clips, long index) {
    if (isDeleted() || clips.empty()) return;
    auto self = selfRef<KXFile>();
    // Elements that leave another page; that page is changed after this page's lock is released,
    // so two pages filing each other's clips never wait for each other.
    std::vector<std::pair<Ref<KXFile>, Ref<KXFile>>> fromOthers;
    {
        std::lock_guard lock(contentsLock_);
        long c = long(contents_.size());
        // An index past the end is reached by padding: on a page of two elements, index 4 first
        // adds placeholders at 2 and 3 and then the clip at 4.
        long i = index < 0 ? c : index;
        std::vector<std::pair<Ref<KXFile>, long>> list;
        for (long p = c; p < i; ++p) list.emplace_back(KXFileClip::createEmptyClip(), p);
        for (size_t k = 0; k < clips.size(); ++k) list.emplace_back(clips[k], i + long(k));
        long c0 = long(contents_.size());
        // A clip takes over a placeholder at its position and otherwise pushes the rest back. On
        // [A, empty, B], inserting X and Y at 1 puts X in place of the placeholder, then Y before
        // B, giving [A, X, Y, B].
        for (auto& [e, T] : list) {
            // Read before setParent below replaces it, since the old parent decides how the clip
            // leaves its former position.
            Ref<KXFile> P = e->parent();
            if (!e->isEmptyFile()) {
                e->setParent(self);
                e->addDelegate(self, false);
            }
            if (P.get() == this) {
                // Within the page the old position becomes a placeholder, so the target positions
                // worked out above still hold. Moving A to index 2 in [A, B, C] gives [empty, B,
                // A, C] before trimming.
                auto it = std::find(contents_.begin(), contents_.end(), e);
                if (it != contents_.end()) *it = KXFileClip::createEmptyClip();
            } else if (P && P->type() == kxfiletype::Page) {
                fromOthers.emplace_back(P, e);
            }
            if (T < c0 && T < long(contents_.size()) && contents_[size_t(T)]->isEmptyFile())
                contents_[size_t(T)] = e;
            else
                contents_.insert(contents_.begin() + std::min<long>(T, long(contents_.size())), e);
        }
    }
    for (auto& [P, e] : fromOthers) {
        auto page = std::dynamic_pointer_cast<KXMediaPage>(P);
        if (!page) continue;
        // The position is looked up now, as the other page may have changed since the clip was
        // taken. The keeping form of removal is needed because the clip lives on here and must not
        // be purged.
        auto items = page->contents();
        auto it = std::find(items.begin(), items.end(), e);
        if (it != items.end()) page->removeFilesAtIndexesKeeping({size_t(it - items.begin())});
    }
    trimExcessEmptyFiles();
    NotificationCenter::defaultCenter().post("KXMediaPageContentsDidChangeNotification", self);
}

void KXMediaPage::removeFilesAtIndexesKeeping(const std::vector<size_t>& indexes) {
    // The element moved on: its position becomes a placeholder; it stays alive where it went.
    auto self = selfRef<Object>();
    std::vector<Ref<KXFile>> gone;
    {
        std::lock_guard lock(contentsLock_);
        // Placeholders leave the length unchanged, so the later indexes of the same call still
        // point at the intended elements. Indexes past the end are ignored.
        for (size_t i : indexes)
            if (i < contents_.size()) {
                gone.push_back(contents_[i]);
                contents_[i] = KXFileClip::createEmptyClip();
            }
    }
    for (auto& g : gone) g->removeDelegate(self, false);
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

void KXMediaPage::removeFilesAtIndexes(const std::vector<size_t>& indexes) {
    std::vector<Ref<KXFile>> gone;
    {
        std::lock_guard lock(contentsLock_);
        // The elements are collected first, because the call below puts placeholders in their
        // positions and they could no longer be found for the purge.
        for (size_t i : indexes)
            if (i < contents_.size()) gone.push_back(contents_[i]);
    }
    removeFilesAtIndexesKeeping(indexes);
    KXFileManager::defaultManager()->purgeFiles(gone);
}

void KXMediaPage::deleteFilesFromArray(const std::vector<Ref<KXFile>>& elements, bool replace) {
    // The positions have to be noted before the notices go out, since fileWillBeDeleted erases the
    // elements. The lock is released in between because that method takes it too.
    std::vector<size_t> positions;
    {
        std::lock_guard lock(contentsLock_);
        for (auto& e : elements) {
            auto it = std::find(contents_.begin(), contents_.end(), e);
            if (it != contents_.end()) positions.push_back(size_t(it - contents_.begin()));
        }
    }
    for (auto& e : elements) e->notifyDelegatesFileWillBeDeleted();  // the page drops them
    KXFileManager::defaultManager()->purgeFiles(elements);
    if (replace) {
        // Ascending order makes each recorded position right again by the time it is used.
        // Deleting B and D from [A, B, C, D] records 1 and 3 and leaves [A, C]; inserting at 1 and
        // then at 3 gives [A, empty, C, empty].
        std::sort(positions.begin(), positions.end());
        std::lock_guard lock(contentsLock_);
        for (size_t p : positions)
            contents_.insert(contents_.begin() + long(std::min(p, contents_.size())), KXFileClip::createEmptyClip());
    }
    trimExcessEmptyFiles();
    notifyDelegatesFileDidChange();
}

void KXMediaPage::sortContents() {
    const int64_t mode = sortMode();
    // Mode 1 sorts by name, 2 by the kind of the media and 3 by its modification date. Other
    // values leave the order as it is.
    if (mode < 1 || mode > 3) return;
    const bool ascending = sortDirection();
    // The key of an element: its own name, or the metadata of the media it plays.
    auto key = [&](const Ref<KXFile>& f) -> Value {
        if (mode == 1) return Value(kxpath::lowerCase(f->fileName()));
        // A clip plays media from another path, so kind and date come from the item registered
        // there, or from the clip itself when no item is registered.
        Ref<KXFile> media = KXFileManager::defaultManager()->registeredFileAtPath(f->mediaFilePath());
        Ref<KXFile> source = media ? media : f;
        if (mode == 2) return Value(kxpath::lowerCase(source->metaDataForKey("kMDItemKind").toString()));
        return source->metaDataForKey("kMDItemContentModificationDate");
    };
    sortContentsByKey(key, ascending);
}

void KXMediaPage::sortContentsByKey(const std::function<Value(const Ref<KXFile>&)>& key, bool ascending) {
    auto less = [&](const Value& a, const Value& b) {
        // If either key is a string both are compared as text, otherwise as numbers.
        if (a.isString() || b.isString()) return a.toString() < b.toString();
        return a.toDouble() < b.toDouble();
    };
    {
        std::lock_guard lock(contentsLock_);
        std::vector<std::pair<Value, Ref<KXFile>>> keyed;
        std::vector<Ref<KXFile>> empties;
        // Placeholders take no part in the sort and go to the end: [b, empty, a] becomes [a, b,
        // empty] in ascending order. The keys are worked out while contentsLock_ is held.
        for (auto& f : contents_) {
            if (f->isEmptyFile())
                empties.push_back(f);
            else
                keyed.emplace_back(key(f), f);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            // Descending order swaps the two arguments instead of negating the result. Equal keys
            // then still compare as equal, and the stable sort leaves them in their present order.
            return ascending ? less(a.first, b.first) : less(b.first, a.first);
        });
        contents_.clear();
        for (auto& [k, f] : keyed) contents_.push_back(f);
        contents_.insert(contents_.end(), empties.begin(), empties.end());
    }
    setContentsMenuNeedsRefresh(true);
    notifyDelegatesFileDidChange();
}

void KXMediaPage::setSyncFile(const Ref<KXFile>& folder) {
    Ref<KXFile> old = syncFile();
    // Setting the same folder again changes nothing, which spares it the purge below; a null
    // folder goes on and ends the syncing.
    if (folder && folder == old) return;
    auto self = selfRef<KXFile>();
    if (old) {
        old->removeDelegate(self, false);
        KXFileManager::defaultManager()->purgeFile(old);
    }
    syncFile_.set(nullptr);
    if (isDeleted() || !folder) return;
    // Stored before the page becomes the folder's delegate, because statusForFile, fileDidLoad and
    // fileDidChange recognise the folder by comparing it with syncFile().
    syncFile_.set(folder);
    folder->addDelegate(self);
    prepareToUpdateContentsWithSyncFile();
}

void KXMediaPage::prepareToUpdateContentsWithSyncFile() {
    Ref<KXFile> folder = syncFile();
    // The page is not updated here. That happens when the folder reports back to fileDidLoad or
    // fileDidChange.
    if (folder && autoLoadOnSyncFileChange() && !isDeleted()) folder->refresh();
}

void KXMediaPage::updateContentsWithSyncFile() {
    Ref<KXFile> folder = syncFile();
    if (isDeleted() || !folder || !autoLoadOnSyncFileChange()) return;
    const int64_t fs = folder->status();
    // A folder that is not loaded may list nothing, and with automatic deletion on, an empty
    // listing would clear the page.
    if (fs != kxfilestatus::Loaded && fs != kxfilestatus::LoadedAndCached) return;
    // One update at a time: two running together could both find the same path absent from the
    // page and add it twice.
    std::lock_guard once(syncLock_);
    std::vector<std::string> inFolder;
    for (auto& f : folder->contents()) inFolder.push_back(f->filePath());
    std::vector<Ref<KXFile>> elements = contents();
    std::vector<std::string> onPage;
    for (auto& e : elements)
        if (!e->isEmptyFile()) onPage.push_back(e->mediaFilePath());
    const int64_t onlyType = autoLoadFileType();
    std::vector<Ref<KXFile>> doomed;
    for (auto& e : elements) {
        const bool gone = std::find(inFolder.begin(), inFolder.end(), e->mediaFilePath()) == inFolder.end();
        // The type filter removes elements even when automatic deletion is off. A placeholder
        // counts as type 0, so it goes too whenever a type is set.
        const bool wrongType = onlyType != 0 && (e->isEmptyFile() ? 0 : e->mediaFileType()) != onlyType;
        if ((autoDeleteOnSyncFileChange() && (gone || e->isEmptyFile())) || wrongType) doomed.push_back(e);
    }
    auto manager = KXFileManager::defaultManager();
    std::vector<std::string> added;
    for (const auto& path : inFolder) {
        if (std::find(onPage.begin(), onPage.end(), path) != onPage.end()) continue;
        // Names ending in "~.qtz", such as "Blur~.qtz", are passed over; the size test keeps the
        // comparison from starting before the string.
        if (path.size() >= 5 && path.compare(path.size() - 5, 5, "~.qtz") == 0) continue;
        Ref<KXFile> item = manager->registeredFileAtPath(path);
        if (!item || item->isDirectory() || (onlyType != 0 && item->type() != onlyType)) continue;
        added.push_back(path);
    }
    // Deleted elements leave placeholders, so the others hold their positions while new clips come
    // in.
    if (!doomed.empty()) deleteFilesFromArray(doomed, true);
    // New clips go to the end for ascending order and to the front for descending. This place is
    // final only when the sort mode is outside 1 to 3, as the sort that follows otherwise arranges
    // them.
    if (!added.empty()) doThreadedCreateClipsForPaths(added, sortDirection() ? -1 : 0, true);
    sortContents();
    // Runs after the sort, which keeps placeholders and only moves them to the end.
    if (autoDeleteOnSyncFileChange()) trimAllEmptyFiles();
}

void KXMediaPage::renamePage(const std::string& name) {
    std::string old = fileName();
    std::string next = name;
    auto list = std::dynamic_pointer_cast<KXPageController>(parent());
    if (list && !list->filePath().empty()) {
        // Its own name is no other page's.
        if (name != old) next = list->nextUniquePageName(name);
        // The path follows the name only for a page in a list that has a path of its own;
        // otherwise just the display name changes.
        setFilePath(list->filePath() + "/" + next);
    }
    setFileName(next);
    NotificationCenter::defaultCenter().post("KXMediaPageNameChangedNotification", selfRef<Object>(),
                                             Value::dictionary({{"oldName", Value(old)}, {"newName", Value(next)}}));
    notifyDelegatesFileDidChange();
}

// ----- load and cache -----

void KXMediaPage::threadedLoadMethod() {
    if (isDeleted()) return;
    cancelled_.store(false);
    KXFile::threadedLoadMethod();
}

bool KXMediaPage::threadedCacheMethod() {
    // Set before the items update, because statusForFile answers them from the page's own status
    // and offers caching only in the caching states.
    setStatus(kxfilestatus::LoadedAndCached);
    for (auto& c : contents()) c->updateStatus();
    return KXFile::threadedCacheMethod();
}

void KXMediaPage::clearCache() {
    KXFile::clearCache();
    if (!isDeleted())
        for (auto& c : contents()) c->updateStatus();
}

bool KXMediaPage::cancelLoad() {
    cancelled_.store(true);
    return false;
}

// Takes back only what the cancelled adds made, never clips that were on the page before
// (restored from the project, or filed earlier) even when they still wait to load.
void KXMediaPage::finishCancelLoad() {
    std::vector<Ref<KXFile>> made;
    {
        std::lock_guard lock(madeLock_);
        for (auto& w : madeByAdds_)
            if (auto f = w.lock()) made.push_back(f);
        madeByAdds_.clear();
    }
    std::vector<Ref<KXFile>> doomed;
    // Of the clips the adds made, only those still waiting to load are removed; one whose load has
    // begun or finished stays on the page.
    for (auto& c : contents())
        if (c->status() == kxfilestatus::WaitingToLoad && std::find(made.begin(), made.end(), c) != made.end())
            doomed.push_back(c);
    if (!doomed.empty()) deleteFilesFromArray(doomed, false);
    notifyDelegatesFileDidChange();
}

void KXMediaPage::unload() {
    if (isDeleted()) return;
    KXFile::unload();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        old.swap(contents_);
    }
    auto self = weak_from_this().lock();
    for (auto& e : old) {
        // The page steps back as delegate before the notice goes out, so the notice reaches the
        // element's other delegates and not the page that is dropping it.
        e->removeDelegate(self, false);
        e->notifyDelegatesFileWillBeDeleted();
    }
    KXFileManager::defaultManager()->purgeFiles(old);
}

// ----- snapshot -----

Value KXMediaPage::createSnapshot() {
    // The page's own fields, then its items' snapshots, once each: a few threads at once for a
    // page of thousands of clips (an item's state is under its locks, as its loads change it).
    Value snap = createSnapshotWithoutContents();
    const std::vector<Ref<KXFile>> items = contents();
    // Each item has its own slot, so the threads need no shared lock and the page's order survives
    // whichever finishes first. Items with a null snapshot are left out afterwards.
    std::vector<Value> each(items.size());
    KXFileManager::forEachItem(items.size(), [&](size_t i) { each[i] = items[i]->createSnapshot(); });
    Value::Array elements;
    elements.reserve(items.size());
    for (Value& cs : each)
        if (!cs.isNull()) elements.push_back(std::move(cs));
    snap.set("contents", Value(std::move(elements)));
    snap.set("autoDeleteOnSyncFileChange", Value(autoDelete_.load()));
    snap.set("autoLoadOnSyncFileChange", Value(autoLoad_.load()));
    snap.set("sortDirection", Value(sortDirection_.load()));
    snap.set("sortMode", Value(sortMode_.load()));
    if (!fileName().empty()) snap.set("kKXMediaPageName", fileName());
    if (Ref<KXFile> folder = syncFile())
        if (Value fs = folder->createSnapshot(); fs.isDictionary()) snap.set("syncFile", fs);
    return snap;
}

void KXMediaPage::loadSnapshot(const Value& snap) {
    if (isDeleted() || !snap.isDictionary()) return;
    // A key missing from the snapshot leaves the present setting. These settings come before the
    // sync folder below, because setSyncFile refreshes the folder only if automatic loading is
    // already on.
    if (snap.has("autoLoadOnSyncFileChange")) autoLoad_.store(snap["autoLoadOnSyncFileChange"].toBool());
    if (snap.has("autoDeleteOnSyncFileChange")) autoDelete_.store(snap["autoDeleteOnSyncFileChange"].toBool());
    if (snap.has("sortDirection")) sortDirection_.store(snap["sortDirection"].toBool());
    if (snap.has("sortMode")) sortMode_.store(snap["sortMode"].toInt());
    restoreSnapshot(snap, false);  // the page takes its name as a page
    if (snap.has("name")) renamePage(snap["name"].toString());
    // The folder comes after the contents, so that an update compares it with the restored clips
    // and does not add them a second time.
    if (snap["syncFile"].isDictionary())
        if (Ref<KXFile> folder = KXFileManager::fileForSnapshot(snap["syncFile"])) setSyncFile(folder);
    // Restored placeholders are base empty items; they hold their positions as before.
}

// ----- delegate answers -----

int64_t KXMediaPage::statusForFile(const Ref<KXFile>& asker) {
    using namespace kxfilestatus;
    if (isDeleted()) return NotLoaded;
    Ref<KXFile> p = parent();
    if (asker && p && asker.get() == p.get()) return NotLoaded;
    // The sync folder is wanted loaded only while the page follows it.
    if (asker && asker == syncFile()) return autoLoadOnSyncFileChange() ? Loaded : NotLoaded;
    if (!p || p->type() != kxfiletype::PageController) return NotLoaded;
    int64_t s = status();
    // Outside the caching states the items are to be loaded but not cached.
    if (s != WaitingToCache && s != WaitingToLoadAndCache && s != LoadingAndCaching && s != LoadedAndCached)
        return Loaded;
    Value limitValue = UserDefaults::standard().objectForKey("MaxFilePreloadPerPage");
    // The limit is 20 unless the user defaults hold another value.
    int64_t limit = limitValue.isNull() ? 20 : limitValue.toInt();
    if (!asker || !asker->canBePreloaded()) return Loaded;
    int64_t count = 0;
    // Counts the movies and images ahead of the asker. With a limit of 20, an item with 19 of them
    // before it is cached and one with 20 before it is only loaded; the loop ends early once the
    // limit is passed.
    for (auto& c : contents()) {
        if (c == asker) break;
        if (!c->isEmptyFile() && (c->mediaFileType() == kxfiletype::Movie || c->mediaFileType() == kxfiletype::Image))
            if (++count > limit) break;
    }
    return count < limit ? LoadedAndCached : Loaded;
}

void KXMediaPage::fileDidLoad(const Ref<KXFile>& f) {
    // News of the sync folder is used up here. Reports from other items are passed on to the
    // page's own delegates.
    if (f && f == syncFile()) {
        updateContentsWithSyncFile();
        return;
    }
    for (const auto& o : delegateObjects())
        if (auto* d = dynamic_cast<KXFileDelegateProtocol*>(o.get())) d->fileDidLoad(f);
}

void KXMediaPage::fileDidChange(const Ref<KXFile>& f) {
    if (f && f == syncFile()) {
        updateContentsWithSyncFile();
        return;
    }
    for (const auto& o : delegateObjects())
        if (auto* d = dynamic_cast<KXFileDelegateProtocol*>(o.get())) d->fileDidChange(f);
}

void KXMediaPage::fileWillBeDeleted(const Ref<KXFile>& f) {
    if (f && f == syncFile()) {
        syncFile_.set(nullptr);
        return;
    }
    {
        std::lock_guard lock(contentsLock_);
        // The element is erased without a placeholder, so the positions after it move up by one;
        // deleteFilesFromArray puts placeholders back when asked to.
        std::erase(contents_, f);
    }
    notifyDelegatesFileDidChange();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXMediaPage, "KXFile", nullptr,
                   (kxkinds::entry(KXMediaPage::fileClass(), 30,
                                   kxkinds::anyOf("kMDItemContentTypeTree", {"com.tallok.jexo-mediapage"}))))
