/*
 * Runs a live metadata query and collects the paths it reports. Loading starts the query and
 * returns at once; results arrive later through notifications that lead to queryNote, which adds
 * new paths to a list that readers copy through foundFilePaths. The query and its observers are
 * made on the first search and reused afterwards. The path list has its own lock, since it can be
 * read while notes come in.
 */
#include "app/library/kinds/KXSynopsisFileManager.h"

#include <algorithm>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXSearchFile.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"
#include "platform/metadata/KXMetadataQuery.h"

KXFileClass KXSynopsisFileManager::fileClass() {
    KXFileClass c;
    c.className = "KXSynopsisFileManager";
    c.kind = "Synopsis";
    c.type = kxfiletype::SynopsisManager;
    c.allowTypeCheck = false;
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "Synopsis"; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

Ref<KXSynopsisFileManager> KXSynopsisFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXSynopsisFileManager initWithPath:]");
        return nullptr;
    }
    auto s = makeKind<KXSynopsisFileManager>("KXSynopsisFileManager",
                                             [&](KXSynopsisFileManager& f) { f.initWithPath(path); });
    // The display name is fixed, whatever path the item was made with.
    s->setFileName("Synopsis");
    return s;
}

void KXSynopsisFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::SynopsisManager);
    // Marks the contents as known from the start, although nothing here fills them.
    hasContents_ = true;
}

// Asks KXFile first and falls back to "/Root", the reverse of the order in
// KXSourceManager::parent.
Ref<KXFile> KXSynopsisFileManager::parent() {
    if (auto p = KXFile::parent()) return p;
    return KXFileManager::defaultManager()->registeredFileAtPath("/Root");
}

void KXSynopsisFileManager::threadedLoadMethod() {
    startSearchFromQueryString();
    // Loaded means that the search was requested, not that it has finished. It is set even when
    // the query could not start.
    setStatus(kxfilestatus::Loaded);
}

void KXSynopsisFileManager::startSearchFromQueryString() {
    if (isDeleted()) return;
    // Query and observers are created together and once. Later calls reuse them, otherwise each
    // search would add four more observers.
    if (!diskQuery_) {
        diskQuery_ = KXMetadataQuery::make();
        diskQuery_->setQueryOptionFlags(KXMetadataQuery::kWantsUpdates);
        // A weak reference, because the tokens kept by this object would otherwise hold a handler
        // that holds the object.
        WeakRef<KXSynopsisFileManager> weak = weakSelf<KXSynopsisFileManager>();
        for (const char* name :
             {"NSMetadataQueryDidStartGatheringNotification", "NSMetadataQueryGatheringProgressNotification",
              "NSMetadataQueryDidFinishGatheringNotification", "NSMetadataQueryDidUpdateNotification"})
            tokens_.push_back(
                NotificationCenter::defaultCenter().addObserver(name, diskQuery_, [weak](const Notification&) {
                    if (auto s = weak.lock()) s->queryNote();
                }));
    }
    // A gathering pass under way is left to finish. Otherwise the query is stopped first, so that
    // the new string and scope are set on an idle query.
    if (diskQuery_->isGathering()) return;
    diskQuery_->stopQuery();
    auto kinds = KXFile::supportedKinds();
    std::string kindClause = KXFile::searchStringForKinds(&kinds);
    // The condition is itself an OR of two tests, so it needs its parentheses before the && parts.
    // With no supported kinds the last clause is left out, as "&& ()" would not be a valid query.
    diskQuery_->setQueryString(std::string("(") + kCondition + ") && " + KXSearchFile::kExcludedTypes +
                               (kindClause.empty() ? "" : " && (" + kindClause + ")"));
    diskQuery_->setSearchScopes({KXMetadataQuery::kLocalComputerScope});
    if (!diskQuery_->startQuery()) KXLog("\t\terr: could not start kxquery!");
}

void KXSynopsisFileManager::queryNote() {
    if (isDeleted() || !diskQuery_) return;
    // Each note walks the whole result list again, so a path already recorded is skipped. The list
    // only grows: a result that later disappears from the query stays recorded.
    std::lock_guard lock(foundLock_);
    for (const auto& item : diskQuery_->results()) {
        std::string p = item->path();
        if (std::find(foundFilePaths_.begin(), foundFilePaths_.end(), p) == foundFilePaths_.end())
            foundFilePaths_.push_back(p);
    }
}

std::vector<std::string> KXSynopsisFileManager::foundFilePaths() const {
    std::lock_guard lock(foundLock_);
    return foundFilePaths_;
}

void KXSynopsisFileManager::fileDidLoad(const Ref<KXFile>& child) {
    // Works on the list returned by contents(), so a child that is not listed causes no
    // notification.
    auto items = contents();
    if (!isDeleted() && std::find(items.begin(), items.end(), child) != items.end()) notifyDelegatesFileDidChange();
}

void KXSynopsisFileManager::prepareToBeDeleted() {
    if (isDeleted()) return;
    // Observers are removed before the query is shut down, so a note posted during its shutdown no
    // longer reaches queryNote.
    for (auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
    if (diskQuery_) diskQuery_->prepareToBeDeleted();
    KXFile::prepareToBeDeleted();
}

Ref<KXSynopsisMetadataItem> KXSynopsisMetadataItem::initWithURL(const std::string&) {
    KXLog("KXSynopsisMetadataItem : Unable to load metadata - bailing on init");
    return nullptr;
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXSynopsisFileManager, "KXFile", nullptr, (kxkinds::entry(KXSynopsisFileManager::fileClass(), 430)))
