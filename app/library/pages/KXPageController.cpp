/*
 * Keeps the ordered list of media pages: adds, moves, deletes, saves and restores them, and
 * searches their clips. The list makes itself parent and delegate of the pages it takes in, so a
 * page's deletion notice comes back through fileWillBeDeleted, which drops the page from
 * contents_. The list is edited under contentsLock_, and notices go out after that lock is
 * released. Paths are queued on a page rather than read here, and statusForFile is the list's
 * answer about how far its pages should be loaded. Snapshot entries that could not become pages
 * wait in kept_ and are written back on the next save.
 */
#include "app/library/pages/KXPageController.h"

#include <algorithm>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/pages/KXMediaPage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/metadata/KXMetadataItem.h"

KXFileClass KXPageController::fileClass() {
    KXFileClass c;
    c.className = "KXPageController";
    c.kind = "Page Controller";
    c.type = kxfiletype::PageController;
    c.isDirectoryClass = true;
    // Path matching accepts this one string, and metadata items are refused outright;
    // createWithMetadataItem still serves a direct call by passing on the item's path.
    c.canInitWithPath = [](const std::string& path) { return path == "pages:/"; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

// Takes any path but an empty one, which gives null. A new list starts with one page, so it is not
// empty unless that page could not be made.
Ref<KXPageController> KXPageController::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    auto list = makeKind<KXPageController>("KXPageController", [&](KXPageController& l) { l.initWithPath(path); });
    list->setFileName("Project Pages");
    list->setStatus(kxfilestatus::Changed);
    if (auto first = KXMediaPage::createWithName("Page 1")) list->adopt(first);
    return list;
}

Ref<KXPageController> KXPageController::defaultController() {
    return std::dynamic_pointer_cast<KXPageController>(
        KXFileManager::defaultManager()->lookupFileAtPathOfType("/Pages", kxfiletype::PageController));
}

void KXPageController::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::PageController);
    hasContents_ = true;
}

// Appends a page. Parent and delegate are set before the page becomes visible in contents_;
// without the delegate link the list would not hear of the page's deletion and would keep it.
void KXPageController::adopt(const Ref<KXFile>& page) {
    auto self = selfRef<KXFile>();
    page->setParent(self);
    page->addDelegate(self, false);
    std::lock_guard lock(contentsLock_);
    contents_.push_back(page);
}

bool KXPageController::isThisNameUnique(const std::string& name) const {
    if (name.empty()) return false;
    for (auto& p : contents())
        if (p->fileName() == name) return false;
    return true;
}

// Tries the bare base first, then numbers from 1. With only "Page 1" in the list, "Page" is free
// and is returned; with both taken, the result is "Page 2". If every number tried is taken, the
// base comes back although it is in use.
std::string KXPageController::nextUniquePageName(const std::string& baseIn) const {
    std::string base = baseIn.empty() ? "Page" : baseIn;
    if (isThisNameUnique(base)) return base;
    for (int i = 1; i < 1000000; ++i)
        if (std::string n = base + " " + std::to_string(i); isThisNameUnique(n)) return n;
    return base;
}

Ref<KXMediaPage> KXPageController::addNewEmptyPage() {
    auto page = KXMediaPage::createWithName(nextUniquePageName());
    if (!page) return nullptr;
    adopt(page);
    NotificationCenter::defaultCenter().post("KXPageListDidChangeNotification", selfRef<Object>());
    notifyDelegatesFileDidChange();
    return page;
}

// Not a plain getter: on an empty list it adds a page, with the notices that go with that. The
// result can be null, if no page could be made or the first entry is no KXMediaPage.
Ref<KXMediaPage> KXPageController::firstPage() {
    auto pages = contents();
    if (pages.empty()) return addNewEmptyPage();
    return std::dynamic_pointer_cast<KXMediaPage>(pages.front());
}

// Does the work of adopt itself because the page goes in at a position, not at the end. The paths
// are always queued as a copy; placeFilesAtPaths passes none when it wants a move. The delegates'
// change notice is left to the caller, as placeFilesAtPaths does.
Ref<KXMediaPage> KXPageController::addNewPageWithPaths(const std::vector<std::string>& paths, long index) {
    auto page = KXMediaPage::createWithName(nextUniquePageName());
    if (!page) return nullptr;
    auto self = selfRef<KXFile>();
    page->setParent(self);
    page->addDelegate(self, false);
    {
        std::lock_guard lock(contentsLock_);
        // A negative or too large index means the end: with 3 pages, both -1 and 7 give 3.
        long at = index < 0 || index > long(contents_.size()) ? long(contents_.size()) : index;
        contents_.insert(contents_.begin() + at, page);
    }
    page->copyFilesAtPathsToIndex(paths, 0);
    if (paths.size() == 1)
        if (auto f = KXFileManager::fileAtPath(paths[0]); f && f->isDirectory()) {
            // A page made from a single folder is marked as waiting, and finishCancelLoad deletes
            // pages so marked instead of keeping them. The name goes in angle brackets: for a
            // folder "Footage" it is "<Footage>", or "<Footage 1>" if "Footage" is taken.
            page->setWaitingForFirstLoad(true);
            page->renamePage("<" + nextUniquePageName(f->fileName()) + ">");
        }
    NotificationCenter::defaultCenter().post("KXPageListDidChangeNotification", selfRef<Object>());
    return page;
}

// Differs from addNewPageWithPaths in that a single folder gives its plain name, and the page is
// not marked as waiting, so cancelling the load does not delete it here.
Ref<KXMediaPage> KXPageController::addSubdirectoryWithPaths(const std::vector<std::string>& paths, long index) {
    auto page = KXMediaPage::createWithName(nextUniquePageName());
    if (!page) return nullptr;
    if (paths.size() == 1)
        if (auto f = KXFileManager::fileAtPath(paths[0]); f && f->isDirectory())
            page->renamePage(nextUniquePageName(f->fileName()));
    auto self = selfRef<KXFile>();
    {
        std::lock_guard lock(contentsLock_);
        long at = index < 0 || index > long(contents_.size()) ? long(contents_.size()) : index;
        contents_.insert(contents_.begin() + at, page);
    }
    page->setParent(self);
    page->addDelegate(self, false);
    // Queued once the list is its delegate: the list's need is what loads the page.
    page->copyFilesAtPathsToIndex(paths, 0);
    NotificationCenter::defaultCenter().post("KXPageListDidChangeNotification", selfRef<Object>());
    notifyDelegatesFileDidChange();
    return page;
}

void KXPageController::moveFilesAtPathsToIndex(const std::vector<std::string>& paths, long index) {
    placeFilesAtPaths(paths, index, false);
}

void KXPageController::copyFilesAtPathsToIndex(const std::vector<std::string>& paths, long index) {
    placeFilesAtPaths(paths, index, true);
}

// Paths that name pages already in the list reorder those pages, whether copy is set or not. All
// the other paths together go to one new page at the target position. If no path yields a file,
// nothing changes and no notice is sent.
void KXPageController::placeFilesAtPaths(const std::vector<std::string>& paths, long index, bool copy) {
    auto items = KXFileManager::filesAtPaths(paths);
    if (items.empty()) return;
    long at;
    {
        std::lock_guard lock(contentsLock_);
        at = index < 0 || index > long(contents_.size()) ? long(contents_.size()) : index;
    }
    std::vector<std::string> others;
    for (auto& f : items) {
        // The list cannot be put into itself.
        if (f.get() == this) continue;
        std::lock_guard lock(contentsLock_);
        auto it = std::find(contents_.begin(), contents_.end(), f);
        if (it == contents_.end()) {
            others.push_back(f->filePath());
            continue;
        }
        // Erasing a page in front of the target shifts the target down by one. Moving A to index 3
        // in A B C D makes it 2, giving B C A D, with A still just before D.
        if (long(it - contents_.begin()) < at) --at;
        contents_.erase(it);
        // The lock is released between items, so the list may have shrunk since the target was
        // worked out; the clamp keeps the insert position valid.
        contents_.insert(contents_.begin() + std::clamp<long>(at, 0, long(contents_.size())), f);
    }
    if (!others.empty()) {
        if (copy) {
            // Called with the lock released, since addNewPageWithPaths takes contentsLock_ itself.
            addNewPageWithPaths(others, at);
        } else if (auto page = addNewPageWithPaths({}, at)) {
            // The page is made without paths first, because paths handed to addNewPageWithPaths
            // would be copied.
            page->moveFilesAtPathsToIndex(others, 0);
        }
    }
    notifyDelegatesFileDidChange();
}

void KXPageController::deletePages(const std::vector<Ref<KXFile>>& pages, bool replace) {
    for (auto& p : pages) p->notifyDelegatesFileWillBeDeleted();  // the list drops them
    KXFileManager::defaultManager()->purgeFiles(pages);
    // Tested after the notices have taken the pages out, so with replace set, deleting the last
    // page leaves a new empty one.
    if (replace && contents().empty()) addNewEmptyPage();
}

// Puts the entries that loadSnapshot set aside back among the saved pages, so that saving does not
// lose them. The array is created first if the base snapshot has none, as restoreInto needs one to
// work on.
Value KXPageController::createSnapshot() {
    Value snap = KXFile::createSnapshot();
    if (kept_.empty()) return snap;
    if (!snap["contents"].isArray()) snap.set("contents", Value::array());
    kept_.restoreInto(*snap["contents"].arrayPtr());
    return snap;
}

void KXPageController::removeAllPages() {
    // Entries set aside by an earlier load go too; otherwise the next save would bring them back.
    kept_.clear();
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        // The pages are swapped out so that the lock is free when their deletion notices reach
        // fileWillBeDeleted, which takes it again.
        old.swap(contents_);
    }
    notifyDelegatesFileDidChange();
    for (auto& p : old) p->notifyDelegatesFileWillBeDeleted();
    KXFileManager::defaultManager()->purgeFiles(old);
    addNewEmptyPage();
}

std::vector<Ref<KXFile>> KXPageController::clipsMatchingFilePath(const std::string& path) const {
    std::vector<Ref<KXFile>> out;
    if (path.empty()) return out;
    auto pages = contents();
    for (auto& p : pages)
        for (auto& c : p->contents())
            if (c->filePath() == path || c->mediaFilePath() == path) out.push_back(c);
    // Then the media at the path with a leading "~" expanded (a path a user typed or stored).
    const std::string expanded = paths::expandTilde(path);
    if (expanded != path)
        for (auto& p : pages)
            for (auto& c : p->contents())
                if (c->mediaFilePath() == expanded) out.push_back(c);
    return out;
}

std::vector<Ref<KXFile>> KXPageController::clipsMatchingClipName(const std::string& name) const {
    std::vector<Ref<KXFile>> out;
    if (name.empty()) return out;
    // Cuts the last extension: "take.1.mov" gives "take.1". Matches on the full name are listed
    // before those on the shortened one.
    std::string bare = name.substr(0, name.find_last_of('.'));
    auto pages = contents();
    for (const std::string& wanted : {name, bare})
        for (auto& p : pages)
            for (auto& c : p->contents())
                if (c->fileName() == wanted) out.push_back(c);
    return out;
}

std::vector<Ref<KXFile>> KXPageController::allMissingClips() const {
    std::vector<Ref<KXFile>> out;
    for (auto& p : contents())
        for (auto& c : p->contents())
            if (c->status() == kxfilestatus::Missing) out.push_back(c);
    return out;
}

// Gathers pointers into the snapshot itself, so snap must stay alive and unchanged until the
// lookup returns. Clips without a dictionary under "mediaSnap" are passed over.
std::vector<Ref<KXFile>> KXPageController::lookUpMediaAhead(const Value& snap) {
    std::vector<const Value*> media;
    for (const Value& page : snap["contents"].asArray())
        for (const Value& clip : page["contents"].asArray())
            if (const Value& m = clip["mediaSnap"]; m.isDictionary()) media.push_back(&m);
    return KXFileManager::lookUpFilesForSnapshots(media);
}

// Replaces the whole list. Anything but a dictionary is ignored and leaves the present pages
// alone.
void KXPageController::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    std::vector<Ref<KXFile>> old;
    {
        std::lock_guard lock(contentsLock_);
        old.swap(contents_);
    }
    for (auto& p : old) p->notifyDelegatesFileWillBeDeleted();
    KXFileManager::defaultManager()->purgeFiles(old);
    // Each page joins the list before it restores itself, so its name is made unique
    // against the pages restored before it.
    // The base fields alone: the pages, the whole of a show's clips, are restored below.
    Value base = Value::dictionary();
    for (const auto& [key, value] : snap.asDictionary())
        if (key != "contents") base.set(key, value);
    KXFile::loadSnapshot(base);
    setFileName("Project Pages");
    kept_.clear();
    const Value::Array& pages = snap["contents"].asArray();
    // The clips' media looked up ahead, a few threads at once: the pages' restore finds them made.
    const std::vector<Ref<KXFile>> madeAhead = lookUpMediaAhead(snap);
    for (size_t i = 0; i < pages.size(); ++i) {
        auto page = pages[i].isDictionary() ? KXMediaPage::createWithName(nextUniquePageName()) : nullptr;
        if (!page) {
            // Kept with its position i, so createSnapshot can put it back; one bad entry does not
            // stop the pages after it from loading.
            kept_.keep(pages[i], i, "media page",
                       pages[i].isDictionary() ? "no page could be made" : "it is no dictionary");
            continue;
        }
        adopt(page);
        page->loadSnapshot(pages[i]);
    }
    // The menus that list the pages by name (the capture tabs') take the restored ones.
    NotificationCenter::defaultCenter().post("KXPageListDidChangeNotification", selfRef<Object>());
    notifyDelegatesFileDidChange();
}

// Pages still waiting for their first load are deleted, the others finish their own cancel. The
// waiting ones are collected first, because deleting a page edits contents_. No replacement is
// asked for, so the list may end up empty.
void KXPageController::finishCancelLoad() {
    std::vector<Ref<KXFile>> waiting;
    for (auto& p : contents()) {
        auto page = std::dynamic_pointer_cast<KXMediaPage>(p);
        if (!page) continue;
        if (page->waitingForFirstLoad())
            waiting.push_back(page);
        else
            page->finishCancelLoad();
    }
    deletePages(waiting, false);
    notifyDelegatesFileDidChange();
}

// Asks for media pages to be loaded; a null file or one of another type gets NotLoaded.
int64_t KXPageController::statusForFile(const Ref<KXFile>& f) {
    return f && f->type() == kxfiletype::Page ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

// A list that is itself deleted ignores the notice. The lock ends before the delegates are told,
// so they can read the contents from their callbacks.
void KXPageController::fileWillBeDeleted(const Ref<KXFile>& f) {
    if (isDeleted()) return;
    {
        std::lock_guard lock(contentsLock_);
        std::erase(contents_, f);
    }
    notifyDelegatesFileDidChange();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXPageController, "KXFile", nullptr, (kxkinds::entry(KXPageController::fileClass(), 280)))
