/*
 * Builds the fixed first level of the library tree and does the library's saving at quit. The
 * first load walks kRows in order, has the file manager look up one item per row, sets up the
 * collections among them, and publishes the finished list in one step under contentsLock_. The
 * root is also each child's delegate and parent, and statusForFile gives its answer about a
 * child's status. The quit function does not use the root's list: it asks the manager for the
 * collections, so it also reaches those made elsewhere.
 */
#include "app/library/kinds/KXRootFile.h"

#include <unistd.h>

#include <set>

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/foundation/Log.h"
#include "platform/metadata/KXMetadataItem.h"

KXFileClass KXRootFile::fileClass() {
    KXFileClass c;
    c.className = "KXRootFile";
    c.kind = "Root";
    c.type = kxfiletype::Root;
    c.allowTypeCheck = false;
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "/Root"; };
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) { return item.path() == "/Root"; };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

Ref<KXRootFile> KXRootFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXRootFile initWithPath:]");
        return nullptr;
    }
    // The name is set after the path, so the computer's name replaces whatever name initWithPath
    // may have given.
    return makeKind<KXRootFile>("KXRootFile", [&](KXRootFile& r) {
        r.initWithPath(path);
        r.setFileName(computerName());
    });
}

std::string KXRootFile::computerName() {
    // The buffer starts zeroed and gethostname is told it is one byte shorter, so the last byte
    // stays zero and a cut-off name is still terminated. A failed call or an empty name gives
    // "Computer".
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) return "Computer";
    return host;
}

void KXRootFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Root);
    setExtendedFileDescription(
        "Format: JEXO Sources\nDescription: Starting points for browsing media to use with JEXO\n");
}

namespace {
// One top-level entry. The path and type are looked up as a pair, a null description leaves the
// item's own text alone, and load asks for the item to be loaded during the root's first load.
struct Row {
    const char* path;
    int64_t type;
    const char* description;  // nullptr: none
    bool load;
};
// The order here is the order of the root's contents. A row whose lookup gives nothing is left out
// without a message, so a new row needs a path and type that the file manager can resolve
// together.
constexpr Row kRows[] = {
    {"jexo:/Favorites", kxfiletype::Collection,
     "Format: Favorites Collection\nDescription: Save and load favorite files and directories\n", true},
    {"/Volumes", kxfiletype::Volumes, nullptr, true},
    {"jexo:/Recent Files", kxfiletype::Collection, "Format: Recent Files\nDescription: Shows recently loaded files\n",
     true},
    {"jexo:/Recent Places", kxfiletype::Collection,
     "Format: Recent Places\nDescription: Shows recently loaded directories\n", true},
    {"jexo:/Recent Searches", kxfiletype::Collection,
     "Format: Recent Searches\nDescription: Shows recently loaded searches\n", true},
    {KXRootFile::kLiveInputPath, kxfiletype::LiveInputManager, nullptr, false},
    {"/Syphon", kxfiletype::SyphonManager, nullptr, false},
    {"/NDI\u00ae", kxfiletype::NDIClientManager, nullptr, false},
    {"/DisplayInputs", kxfiletype::DisplayInputManager, nullptr, false},
    {"/kWindowsInputs", kxfiletype::WindowInputManager, nullptr, false},
    {"/Synopsis", kxfiletype::SynopsisManager, nullptr, false},
    {"/ISFSources", kxfiletype::ISFGeneratorManager, nullptr, false},
    {"/QCSources", kxfiletype::QCSourceManager, nullptr, false},
    {"/VuoSources", kxfiletype::VuoGeneratorManager, nullptr, false},
    {"/FreeFrame", kxfiletype::FFGLSourceManager, nullptr, false},
    {"/CISources", kxfiletype::CIGeneratorManager, nullptr, true},
    {"/Text", kxfiletype::TextFileManager, "Format: Text Files\nDescription: Sample text files\n", true},
    {"/Web", kxfiletype::WebBookmarksManager, "Format: Web Files\nDescription: Starting points for web sites\n", false},
    {"/Layers", kxfiletype::ReceiverManager, nullptr, false},
    {"/Plugins", kxfiletype::PluginReceiverManager, nullptr, false},
    {"/Pages", kxfiletype::PageController, "Format: Pages\nDescription: Shows the current project pages\n", false},
};
}  // namespace

void KXRootFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    if (hasContents_) return;
    // Set before the children are made, so a load that comes in again while they are being built
    // returns above and does not make a second list.
    hasContents_ = true;
    auto self = selfRef<KXFile>();
    auto manager = KXFileManager::defaultManager();
    // Collected in a local list, so contentsLock_ is not held during the lookups and loads below.
    std::vector<Ref<KXFile>> children;
    for (const auto& row : kRows) {
        if (row.type == kxfiletype::SynopsisManager && !KXFile::synopsisEnabled()) continue;
        Ref<KXFile> item = manager->lookupFileAtPathOfType(row.path, row.type);
        if (!item) continue;
        if (row.description) item->setExtendedFileDescription(row.description);
        if (auto coll = std::dynamic_pointer_cast<KXFileCollection>(item)) {
            std::string path = row.path;
            coll->addLocalizedPath(path.substr(5));  // "jexo:/Favorites" is also "/Favorites"
            // Local searches go down only into directories that are searchable and not disk based.
            // Of these collections, Recent Files alone has its members searched; the others can
            // match only as items themselves.
            coll->setContentsIsSearchable(path == "jexo:/Recent Files");
            bool favourites = path == "jexo:/Favorites";
            // Read-only is lifted while the collection is set up and then put back for all but the
            // favourites, which the user edits. The recent lists therefore end read-only.
            coll->setIsReadOnly(false);
            if (!favourites) coll->setParent(self);
            coll->setIsReadOnly(!favourites);
            // The quit function writes only collections that are not disk based, so this flag also
            // decides whether a collection is saved there.
            coll->setDiskBased(false);
        }
        // The root becomes delegate before the load starts, so it is in place for anything the
        // load reports.
        item->addDelegate(self);
        if (row.load) item->loadIfNeeded();
        children.push_back(item);
    }
    for (auto& c : children) c->setParent(self);
    // The parents are already set when the list is moved in, and a reader holding the lock sees
    // either the old list or the complete new one.
    std::lock_guard lock(contentsLock_);
    contents_ = std::move(children);
}

void KXRootFile::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

void KXRootFile::refresh() {
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

int64_t KXRootFile::statusForFile(const Ref<KXFile>& child) {
    // A null child counts as not loaded; the null test has to come first because the second test
    // calls into the child.
    return child && child->isBuiltInFile() ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

namespace library {
void applicationWillTerminate() {
    auto manager = KXFileManager::defaultManager();
    std::set<KXFile*> written;  // an item is listed once per path it is registered under
    for (auto& f : manager->filesMatching([](const Ref<KXFile>& f) { return f->type() == kxfiletype::Collection; })) {
        auto c = std::dynamic_pointer_cast<KXFileCollection>(f);
        // The insert comes last, so only a collection that passed the other tests is marked as
        // written. One registered under both "jexo:/Favorites" and "/Favorites" is found twice but
        // written once.
        if (c && !c->isDiskBased() && c->shouldWriteToDisk() && written.insert(c.get()).second) c->writeToDisk();
    }
    KXThumbnailCache::globalCache()->save();
}
}  // namespace library

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXRootFile, "KXFile", nullptr, (kxkinds::entry(KXRootFile::fileClass(), 420)))
