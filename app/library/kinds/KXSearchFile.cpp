/*
 * Runs a search and merges the hits of two sources into one list of library items. A load takes
 * its query from a smart-folder file, a query string or a predicate and starts the metadata query,
 * whose notifications come back through queryNote to updateContents. A local predicate is matched
 * by a walk of the library tree on a background queue, which stores its hits in localFilesResults_
 * and asks for the same rebuild. doCancel_ is the shared stop flag: loads, notes and rebuilds
 * return early while it is set, and unload and loadSnapshot clear it.
 */
#include "app/library/kinds/KXSearchFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/KXMetadataQuery.h"

KXFileClass KXSearchFile::fileClass() {
    KXFileClass c;
    c.className = "KXSearchFile";
    c.kind = "Search";
    c.type = kxfiletype::Search;
    c.isDirectoryClass = true;
    // A path alone is not enough to recognise a search; only the content type of a metadata item
    // selects this kind.
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        std::string t = item.valueForAttribute("kMDItemContentType").toString();
        return t.find("com.apple.finder.smart-folder") != std::string::npos;
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

Ref<KXSearchFile> KXSearchFile::createWithQueryString(const std::string& query) {
    if (query.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXSearchFile initWithQueryString:]");
        return nullptr;
    }
    // The query text doubles as the search's path, so asking again for the same text returns the
    // registered search. An item of another kind at that path fails the cast, and a new search is
    // made.
    if (auto existing =
            std::dynamic_pointer_cast<KXSearchFile>(KXFileManager::defaultManager()->registeredFileAtPath(query)))
        return existing;
    auto s = makeKind<KXSearchFile>("KXSearchFile", [&](KXSearchFile& f) {
        f.generalInit();
        f.setQueryString(query);
        f.setSearchScopes({KXMetadataQuery::kLocalComputerScope});
        f.setFileName(query);
    });
    s->setFilePath(query);
    return s;
}

Ref<KXSearchFile> KXSearchFile::createWithPredicate(const std::shared_ptr<mdpredicate::Predicate>& predicate) {
    if (!predicate) {
        KXLog("\t\terr: %s - BAIL", "-[KXSearchFile initWithPredicate:]");
        return nullptr;
    }
    // Two predicate objects with the same format string share one search, since the text is the
    // key for the lookup and becomes the path below.
    const std::string text = predicate->format();
    if (auto existing =
            std::dynamic_pointer_cast<KXSearchFile>(KXFileManager::defaultManager()->registeredFileAtPath(text)))
        return existing;
    auto s = makeKind<KXSearchFile>("KXSearchFile", [&](KXSearchFile& f) {
        f.generalInit();
        f.setPredicate(predicate);
        f.setSearchScopes({KXMetadataQuery::kLocalComputerScope});
        f.setFileName(text);
    });
    s->setFilePath(text);
    return s;
}

Ref<KXSearchFile> KXSearchFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXSearchFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXSearchFile>("KXSearchFile", [&](KXSearchFile& f) { f.initWithPath(path); });
}

bool KXSearchFile::readSmartFolder(const std::string& path, std::string* rawQuery, std::vector<std::string>* scopes) {
    struct stat st {};
    // A smart folder is a small property list; anything larger is not one.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return false;
    std::optional<Value> dict = plist::readFile(path);
    // The inner dictionary is tested before it is used, so a property list of some other shape is
    // turned down here.
    if (!dict || !dict->isDictionary() || !(*dict)["RawQueryDict"].isDictionary()) return false;
    const Value& raw = (*dict)["RawQueryDict"];
    if (!raw["RawQuery"].isString() || !raw["SearchScopes"].isArray()) return false;
    *rawQuery = raw["RawQuery"].toString();
    // Entries that are not strings are dropped. The scopes may end up empty with the result still
    // true, and startQuery then starts nothing. An empty query makes the result false, though the
    // outputs have been written by then.
    scopes->clear();
    for (const auto& s : raw["SearchScopes"].asArray())
        if (s.isString()) scopes->push_back(s.toString());
    return !rawQuery->empty();
}

void KXSearchFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Search);
    hasContents_ = true;
    // Local searches do not go down into directories marked this way, so the results of one search
    // are not walked as part of another.
    setContentsIsSearchable(false);
    // A snapshot keeps the query, predicates and scopes, and the results are found again from
    // those.
    setShouldStoreContentsInSnapshot(false);
    setExtendedFileDescription("Format: Search\nContents: Waiting...\n");
}

bool KXSearchFile::isGathering() const { return diskQuery_ && diskQuery_->isGathering(); }

void KXSearchFile::stop() {
    // The flag goes up before the query is stopped, so notes that arrive during the stop are
    // dropped by queryNote. A query that is not gathering leaves the flag alone, so stopping a
    // finished search does not block its next load.
    if (isGathering()) doCancel_.store(true);
    if (diskQuery_) diskQuery_->stopQuery();
}

bool KXSearchFile::cancelLoad() {
    stop();
    return true;
}

void KXSearchFile::threadedLoadMethod() {
    // A cancelled search refuses to load until unload or loadSnapshot has cleared the flag.
    if (doCancel_.load() || isDeleted()) return;
    setStatus(kxfilestatus::Loading);
    doCancel_.store(false);
    KXFile::threadedLoadMethod();
    const std::string q = queryString();
    std::string raw;
    std::vector<std::string> scopes;
    // The first source that applies wins: the file of a disk-based search, then the query string,
    // then the predicate. A smart folder that cannot be read starts no query and does not fall
    // back on the other two.
    if (isDiskBased() && !filePath().empty()) {
        if (readSmartFolder(filePath(), &raw, &scopes)) startQuery(raw, scopes, "\t\terr: could not start kxquery!");
    } else if (!q.empty()) {
        startQuery(q, searchScopes(), nullptr);
    } else {
        startSearchFromPredicate();
    }
    bool noLocal;
    {
        std::lock_guard lock(localLock_);
        // Local hits are kept between loads, so the tree is walked again only if none were found
        // or unload has cleared them.
        noLocal = localFilesResults_.empty();
    }
    if (noLocal && !localPredicate().empty()) {
        // The queued block holds a weak reference, so waiting in the queue does not keep a
        // released search alive.
        WeakRef<KXSearchFile> weak = weakSelf<KXSearchFile>();
        dispatch::async(dispatch::global(), [weak] {
            if (auto s = weak.lock()) s->localWalk();
        });
    }
}

void KXSearchFile::startQuery(const std::string& q, const std::vector<std::string>& scopes, const char* failure) {
    // A query still gathering is left to finish, and a search without scopes is not run at all.
    if (doCancel_.load() || isDeleted() || q.empty() || scopes.empty() || isGathering()) return;
    // The query and its observers are made once and reused by later loads; adding the observers on
    // each load would handle every note several times. They hold the search weakly because it owns
    // their tokens.
    if (!diskQuery_) {
        diskQuery_ = KXMetadataQuery::make();
        WeakRef<KXSearchFile> weak = weakSelf<KXSearchFile>();
        auto& center = NotificationCenter::defaultCenter();
        for (const char* name :
             {"NSMetadataQueryDidStartGatheringNotification", "NSMetadataQueryGatheringProgressNotification",
              "NSMetadataQueryDidFinishGatheringNotification", "NSMetadataQueryDidUpdateNotification"})
            tokens_.push_back(center.addObserver(name, diskQuery_, [weak, n = std::string(name)](const Notification&) {
                if (auto s = weak.lock()) s->queryNote(n);
            }));
    }
    auto supported = KXFile::supportedKinds();
    const std::string kinds = KXFile::searchStringForKinds(&supported);
    // The brackets keep an "or" inside the query from escaping the filters: "a || b" becomes "(a
    // || b) && ...". An empty kinds text drops its whole clause, since "&& ()" would not be a
    // valid query.
    const std::string raw = "(" + q + ") && " + kExcludedTypes + (kinds.empty() ? "" : " && (" + kinds + ")");
    diskQuery_->setQueryString(raw);
    diskQuery_->setSearchScopes(scopes);
    diskQuery_->setQueryOptionFlags(KXMetadataQuery::kWantsUpdates);
    // A null failure text means the caller wants no log line when the start fails.
    if (!diskQuery_->startQuery() && failure) KXLog("%s", failure);
}

// The predicate with the excluded types, without constant parts; TRUEPREDICATE leaves the
// excluded types alone, FALSEPREDICATE nothing to search.
void KXSearchFile::startSearchFromPredicate() {
    // The predicate is stored as text and parsed again for each start; text that does not parse
    // starts no query.
    auto p = mdpredicate::Predicate::parse(predicate());
    auto excluded = mdpredicate::Predicate::parse(kExcludedTypes);
    if (!p || !excluded) return;
    // Both parts are joined before simplifying, so constant parts are removed from the whole
    // expression. A null result means there is nothing to run.
    auto friendly = mdpredicate::Predicate::spotlightFriendly(mdpredicate::Predicate::compound("AND", {p, excluded}));
    if (!friendly) return;
    startQuery(friendly->format(), searchScopes(), "\t\terr: could not start spotlight query!");
}

void KXSearchFile::queryNote(const std::string& name) {
    if (isDeleted() || doCancel_.load()) return;
    // The rebuild comes first because it puts back the status it found; Loaded has to be set after
    // it, and the count below must come from the new list.
    updateContents();
    size_t n = contents().size();
    bool finished = name == "NSMetadataQueryDidFinishGatheringNotification";
    bool searching = name == "NSMetadataQueryDidStartGatheringNotification" ||
                     name == "NSMetadataQueryGatheringProgressNotification";
    if (finished) setStatus(kxfilestatus::Loaded);
    // With 12 items a progress note reads "12 Files found, searching..." and the finish note "12
    // Files found".
    setExtendedFileDescription("Format: Search\nContents: " + std::to_string(n) +
                               (searching ? " Files found, searching...\n" : " Files found\n"));
    // The search may have been stopped or deleted during the rebuild, so this is asked again
    // before the delegates hear of it.
    if (isDeleted() || doCancel_.load()) return;
    if (finished)
        notifyDelegatesFileWasLoaded();
    else
        notifyDelegatesFileDidChange();
}

void KXSearchFile::updateContents() {
    if (isDeleted() || doCancel_.load()) return;
    // Query notes and the local walk can ask for a rebuild from different threads. This lock is
    // taken before localLock_ and contentsLock_, and those two are not held together.
    std::lock_guard rebuild(updateLock_);
    int64_t before = status();
    setStatus(kxfilestatus::Loading);
    std::vector<Ref<KXFile>> found;
    if (diskQuery_) {
        for (const auto& item : diskQuery_->results()) {
            // The new list is still local here, so giving up leaves the previous contents in place
            // and only the status has to be restored.
            if (doCancel_.load() || isDeleted()) {
                setStatus(before);
                return;
            }
            // Items that map to no library file are skipped, and two results that map to the same
            // file are listed once.
            if (auto f = KXFileManager::fileForMetadataItem(item))
                if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(f);
        }
    }
    {
        std::lock_guard lock(localLock_);
        for (auto& f : localFilesResults_)
            if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(f);
    }
    // Directories come first, then items that are not disk based, then higher status values. The
    // sort is stable, so equal items keep their order, with query hits ahead of local ones.
    std::stable_sort(found.begin(), found.end(), [](const Ref<KXFile>& a, const Ref<KXFile>& b) {
        if (a->isDirectory() != b->isDirectory()) return a->isDirectory();
        if (a->isDiskBased() != b->isDiskBased()) return !a->isDiskBased();
        return a->status() > b->status();
    });
    std::vector<Ref<KXFile>> removed;
    {
        // What drops out is worked out under the same lock as the swap, so no other change to the
        // contents can fall between the two.
        std::lock_guard lock(contentsLock_);
        for (auto& f : contents_)
            if (std::find(found.begin(), found.end(), f) == found.end()) removed.push_back(f);
        contents_ = found;
    }
    auto self = selfRef<Object>();
    for (auto& f : found) f->addDelegate(self);
    // Dropped items lose this search as their delegate before they are handed over for purging.
    for (auto& f : removed) f->removeDelegate(self);
    KXFileManager::defaultManager()->purgeFiles(removed);
    setStatus(before == kxfilestatus::Loading ? kxfilestatus::Loading : before);
}

std::vector<Ref<KXFile>> KXSearchFile::searchFiles(const std::vector<Ref<KXFile>>& files,
                                                   const std::shared_ptr<mdpredicate::Predicate>& predicate, int depth,
                                                   bool ignoreDuplicates) {
    std::vector<Ref<KXFile>> out;
    // Depth counts the levels still to go down. With depth 2 the given items, their members and
    // the members of those are tested; the last are reached with depth 0 and not opened.
    if (depth < 0 || !predicate) return out;
    // A member purged since its directory handed it out stands for the item now at its path.
    auto gone = [](const Ref<KXFile>& f) { return f->isDeleted() || f->deletedByForce(); };
    auto current = [](const Ref<KXFile>& f) { return KXFileManager::fileAtPathOfType(f->filePath(), f->type()); };
    for (const auto& given : files) {
        // A purged item is swapped for its successor at the same path and type, and skipped if
        // there is none. Empty files are kept as they are.
        Ref<KXFile> f = given && gone(given) && !given->isEmptyFile() ? current(given) : given;
        if (!f) continue;
        if (predicate->evaluate(predicateAttributes(f))) out.push_back(f);
        // Directories on disk are tested as items but not entered, so the walk stays within the
        // library's own tree.
        if (f->isDirectory() && !f->isDiskBased() && depth != 0 && f->contentsIsSearchable()) {
            // The members are taken under the directory's lock, before a queued unload empties
            // them, and searched after it, so a directory inside itself is never locked twice.
            // A purge may take the directory meanwhile: then its successor at the path is read.
            std::vector<Ref<KXFile>> members;
            // At most three reads are tried, so a directory that keeps being purged cannot hold
            // the walk here for ever.
            for (int attempt = 0; attempt < 3 && f; ++attempt) {
                members.clear();
                f->useLoadedContents([&](const std::vector<Ref<KXFile>>& c) { members = c; });
                if (!gone(f)) break;
                f = current(f);
            }
            if (!f) continue;
            // A purge met during the walk can hand out an item and, later, its successor at the same
            // path: both stand for one file.
            auto listed = [&](const Ref<KXFile>& sub) {
                return std::any_of(out.begin(), out.end(), [&](const Ref<KXFile>& o) {
                    return o == sub || (o->type() == sub->type() && o->filePath() == sub->filePath());
                });
            };
            // The check compares a descendant with what this level has gathered so far; each
            // deeper level has already done the same for its own list.
            for (auto& sub : searchFiles(members, predicate, depth - 1, ignoreDuplicates))
                if (!ignoreDuplicates || !listed(sub)) out.push_back(sub);
            f->updateStatus();
        }
    }
    return out;
}

Value::Dictionary KXSearchFile::predicateAttributes(const Ref<KXFile>& f) { return f->predicateAttributes(); }

void KXSearchFile::localWalk() {
    auto predicate = mdpredicate::Predicate::parse(localPredicate());
    if (!predicate || doCancel_.load() || isDeleted()) return;
    auto root = KXFileManager::fileAtPath("/Root");
    if (!root) return;
    // The walk begins at the root's children, so the root itself is not tested. Depth 2 covers
    // those children and two levels below them.
    auto found = searchFiles(root->contents(), predicate, 2, true);
    if (found.empty()) return;
    {
        // The lock is released before updateContents, which takes it again; a std::mutex locked
        // twice by one thread would hang.
        std::lock_guard lock(localLock_);
        for (auto& f : found)
            if (std::find(localFilesResults_.begin(), localFilesResults_.end(), f) == localFilesResults_.end())
                localFilesResults_.push_back(f);
    }
    updateContents();
    notifyDelegatesFileDidChange();
}

void KXSearchFile::unload() {
    // Stopping comes first, so a rebuild in progress gives up instead of filling the list that is
    // about to be released.
    stop();
    KXFile::unload();
    std::vector<Ref<KXFile>> old = releaseContents();
    {
        std::lock_guard lock(localLock_);
        localFilesResults_.clear();
    }
    KXFileManager::defaultManager()->purgeFiles(old);
    // Cleared last, because stop may have set it and the next load would otherwise return at once.
    doCancel_.store(false);
    setExtendedFileDescription("Format: Search\nContents: Waiting...\n");
    setContentsMenuNeedsRefresh(true);
}

void KXSearchFile::refresh() {
    if (contents().empty()) setStatus(kxfilestatus::NotLoaded);
    updateStatus();
}

Ref<KXFile> KXSearchFile::parent() {
    // A search without a file has no directory of its own, so the library root stands as its
    // parent.
    if (isDiskBased()) return KXFile::parent();
    return KXFileManager::defaultManager()->registeredFileAtPath("/Root");
}

Value KXSearchFile::createSnapshot() {
    Value snap = KXFile::createSnapshot();
    // Empty fields are left out, and loadSnapshot leaves a field alone when its key is missing.
    if (!queryString().empty()) snap.set("queryString", queryString());
    if (!predicate().empty()) snap.set("predicate", predicate());
    if (!localPredicate().empty()) snap.set("localPredicate", localPredicate());
    auto scopes = searchScopes();
    if (!scopes.empty()) {
        Value::Array a;
        for (auto& s : scopes) a.emplace_back(s);
        snap.set("searchScopes", Value(std::move(a)));
    }
    return snap;
}

void KXSearchFile::loadSnapshot(const Value& snap) {
    KXFile::loadSnapshot(snap);
    // Once it is not disk based, a load runs the restored query or predicate and does not read a
    // smart-folder file.
    setIsDiskBased(false);
    if (snap.has("queryString")) setQueryString(snap["queryString"].toString());
    // A predicate text that does not parse leaves the field as it was.
    if (snap["predicate"].isString())
        if (auto p = mdpredicate::Predicate::parse(snap["predicate"].toString())) setPredicate(p);
    // The local predicate is stored as text, so parsing serves only as a check here; localWalk
    // parses it again.
    if (snap["localPredicate"].isString() && mdpredicate::Predicate::parse(snap["localPredicate"].toString()))
        setLocalPredicate(snap["localPredicate"].toString());
    if (snap["searchScopes"].isArray()) {
        std::vector<std::string> scopes;
        for (auto& s : snap["searchScopes"].asArray())
            if (s.isString()) scopes.push_back(s.asString());
        setSearchScopes(scopes);
    }
    // Cleared before the refresh, so an earlier stop does not keep the restored search from
    // loading.
    doCancel_.store(false);
    refresh();
}

void KXSearchFile::prepareToBeDeleted() {
    // A second call returns here, so the teardown runs only once.
    if (isDeleted()) return;
    // The flag is raised first to end running rebuilds, then the observers go before the query is
    // torn down, so its last notes do not reach this search. The base class comes last, while the
    // members are still usable.
    doCancel_.store(true);
    for (auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
    if (diskQuery_) diskQuery_->prepareToBeDeleted();
    KXFile::prepareToBeDeleted();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXSearchFile, "KXFile", nullptr, (kxkinds::entry(KXSearchFile::fileClass(), 240)))
