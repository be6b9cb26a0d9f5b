/*
 * Finds text and image sources among the Quartz Composer and Vuo compositions of the source
 * folders, lays the user's saved settings over them and offers them in menus. A scan has two
 * halves: collect reads the folders into a Found without touching any library, and apply puts that
 * list in place, starts the Vuo builds it asks for and merges the library file. The main library
 * runs the first half on its scan queue and the second on the main thread, saving before it
 * applies; loadAssets runs both on the calling thread. Builds run in the background and are
 * counted in a shared record that outlives the library if need be.
 */
#include "app/assets/AssetMgrTXTIMG.h"

#include <filesystem>
#include <mutex>

#include "app/assets/AssetLibraryFile.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/foundation/additions/FileAdditions.h"
#include "kits/vuokit/KXVuoComposition.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/basics/ScanGuard.h"
#include "platform/bufferpool/KXQCComposition.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"

namespace fs = std::filesystem;

namespace {
// Names the scan in the log line that collect writes when an exception ends it.
constexpr const char* kLoadAssets = "-[AssetMgrTXTIMG loadAssets]";
constexpr double kRescanDelay = 0.5;

using Main = asset_library_file::MainInstance<AssetMgrTXTIMG>;

}  // namespace

Hook<void(const std::string&)> AssetMgrTXTIMG::scanWillRead("AssetMgrTXTIMG::scanWillRead");
Hook<Ref<Object>(const std::string&, std::function<void(const std::string&)>)> AssetMgrTXTIMG::folderWatcher(
    "AssetMgrTXTIMG::folderWatcher");

Ref<AssetMgrTXTIMG> AssetMgrTXTIMG::mainInstance() {
    Ref<AssetMgrTXTIMG> made;
    {
        std::lock_guard lock(Main::lock());
        if (Main::slot()) return Main::slot();
        // The process-mode setting is read before the first scan asks the compile cache.
        (void)VuoCompHolder::inNewProcess();
        // Only makes the object; its asset list is still empty.
        made = initWithLibraryPath(defaultLibraryPath());
        // The library file now, the folders on the scan thread: no file in them holds up the
        // caller (the Preferences built at launch), whose pop-ups fill when the list comes.
        made->loadLib();
        // Merged into an empty list, the file's records have become placeholders or restored
        // copies. This snapshot of that state lets the first rescan tell whether anything was
        // edited while the folders were being read.
        made->libraryAsRead_ = made->createLibrarySnapshot();
        made->populateAssetsInCat();
        made->watchFolders();
        Main::slot() = made;
    }
    // Started after the lock is released and the slot is filled, so that work set off by the scan
    // can ask for the main library.
    made->rescan();
    // Observers may ask for the library again: they hear of it once it is in place.
    NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
    return made;
}

Ref<AssetMgrTXTIMG> AssetMgrTXTIMG::existingInstance() { return Main::existing(); }

void AssetMgrTXTIMG::tearDownMainInstance() { Main::tearDown(); }

std::string AssetMgrTXTIMG::defaultLibraryPath() { return paths::userFolder() + "/SavedTXTIMGSrcs"; }

Ref<AssetMgrTXTIMG> AssetMgrTXTIMG::initWithLibraryPath(const std::string& path) {
    return makeObject<AssetMgrTXTIMG>(path);
}

AssetMgrTXTIMG::AssetMgrTXTIMG(std::string path) : AssetTypeController(std::move(path), "AssetMgrTXTIMG") {}

// The user's folder comes first, and collect does not append an asset that is already listed, so
// this order decides which file is kept. With two system folders the answer has three paths.
std::vector<std::string> AssetMgrTXTIMG::sourceFolders(const std::string& name) {
    std::vector<std::string> folders{paths::userFolder() + "/" + name};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/" + name);
    return folders;
}

std::vector<std::string> AssetMgrTXTIMG::watchedFolders() {
    const std::string user = paths::userFolder();
    std::vector<std::string> folders{user + "/qcTextSources", user + "/qcImageSources"};
    for (const std::string& system : paths::systemFolders())
        for (const char* name : {"qcTextSources", "qcImageSources", "vuoTextSources"})
            folders.push_back(system + "/" + name);
    return folders;
}

void AssetMgrTXTIMG::watchFolders() {
    // The watches belong to the library, so a strong reference in their callback would keep both
    // alive for good.
    WeakRef<AssetMgrTXTIMG> weak = selfRef<AssetMgrTXTIMG>();
    // A folder reports a new entry when the file is made, before it is written: the rescan
    // waits half a second, and the changes of every folder in that time rescan once.
    const auto changed =
        asset_library_file::coalesced(kRescanDelay, dispatch::global(), [weak](const std::string& path) {
            if (Ref<AssetMgrTXTIMG> library = weak.lock()) library->fileChanged(path);
        });
    for (const std::string& folder : watchedFolders()) {
        // The error code keeps is_directory from throwing; a folder that cannot be examined counts
        // as absent. Only folders present at this moment get a watch.
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        // A watch lasts as long as its object is held, so it is stored in the library. A null
        // answer is not stored.
        if (Ref<Object> watch = folderWatcher(folder, changed)) watches_.push_back(watch);
    }
}

// ---- scan ------------------------------------------------------------------------------------------

void AssetMgrTXTIMG::loadAssets() {
    // Nothing is saved first: edits not yet in the library file are replaced by what the file
    // holds.
    apply(collect());
    listChanged();
}

// The path is not used; a change in one folder reads them all again.
void AssetMgrTXTIMG::fileChanged(const std::string&) { rescan(); }

void AssetMgrTXTIMG::rescan() {
    // The folders are read off the main thread; the list found replaces the library's on the
    // main thread, once the shown source has stored its edits and the library is saved (before
    // the first list, only when edited since its file was read), so that the list-changed
    // notice, the pop-ups it refills and the edits made meanwhile stay on the main thread and
    // nothing is lost.
    asset_library_file::scanThenApply(scanQueue_, WeakRef<AssetMgrTXTIMG>(selfRef<AssetMgrTXTIMG>()),
                                      "text and image source", collect, [](AssetMgrTXTIMG& self, Found found) {
                                          AssetRefTXTIMG::uninspectAll();
                                          // The list is about to be replaced, and a row number
                                          // kept from the old one could point at a different
                                          // asset.
                                          self.selectAssetRow(kNotFound);
                                          // Before the first list, an unedited library equals
                                          // libraryAsRead_ and is not written. Once a list is in
                                          // place it is written each time. This must come before
                                          // apply, which reads the file back over the new assets.
                                          if (self.scanned() || self.createLibrarySnapshot() != self.libraryAsRead_)
                                              self.saveLib();
                                          self.apply(std::move(found));
                                          self.listChanged();
                                      });
}

AssetMgrTXTIMG::Found AssetMgrTXTIMG::collect() {
    Found found;
    // Read once, so that the whole scan asks about the same kind of cached build.
    const bool exe = VuoCompHolder::inNewProcess();
    Ref<MutLockArray<AssetRefTXTIMG>> assets = MutLockArray<AssetRefTXTIMG>::make();
    try {
        // Composition-scene styles are read for their inputs (nothing renders them here); none
        // while their treatment is off.
        if (CIQCWarningView::warningType() != kCIQCWarningDisabled)
            for (const bool text : {true, false})
                for (const std::string& folder : sourceFolders(text ? "qcTextSources" : "qcImageSources"))
                    for (const std::string& path :
                         files::fullPathDirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
                        if ((text && path.rfind("~.qtz") != std::string::npos) || !asset_library_file::scanReads(path))
                            continue;
                        // The named object holds the guard to the end of this pass of the loop, so
                        // it covers the hook, the file check, the loading and the questions put to
                        // the composition.
                        const scanguard::Reading reading(path);
                        scanWillRead(path);
                        if (!KXQCComposition::pathLooksLikeALegitComposition(path)) continue;
                        Ref<KXQCComposition> composition = KXQCComposition::initWithFile(path);
                        // The folder alone does not decide the kind: an image source lying in
                        // "qcTextSources" is skipped.
                        if (!composition || !(text ? composition->isTXTSrc() : composition->isIMGSrc())) continue;
                        Ref<AssetRefTXTIMG> asset =
                            AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kCompositionSceneType);
                        asset->setIsTXT(text);
                        // The extension stays in the name: "/a/Clock.qtz" is listed as
                        // "Clock.qtz". Saved records are matched by type and this name, not by
                        // folder, so settings survive a move between source folders.
                        asset->setName(fs::path(path).filename().string());
                        asset->setResourceName(composition->filePath());
                        asset_library_file::appendUnlessListed(*assets, asset);
                    }
        // Vuo sources are read whatever the warning setting is.
        for (const std::string& folder : sourceFolders("vuoTextSources"))
            for (const std::string& path :
                 files::fullPathDirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
                if (!asset_library_file::scanReads(path)) continue;
                const scanguard::Reading reading(path);
                scanWillRead(path);
                if (!KXVuoComposition::pathLooksLikeALegitComposition(path)) continue;
                Ref<KXVuoComposition> composition = KXVuoComposition::initWithPath(path);
                if (!composition || !composition->conformsToVuoProtocol(KXVuoProtocolTextSource)) continue;
                Ref<AssetRefTXTIMG> asset = AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kVuoType);
                asset->setIsTXT(true);
                asset->setName(fs::path(path).filename().string());
                // An empty description is not set, which leaves the asset's own default in place.
                if (!composition->compositionDescription().empty())
                    asset->setFxDescription(composition->compositionDescription());
                asset->setResourceName(path);
                asset_library_file::appendUnlessListed(*assets, asset);
                // A source with no cached build in the current mode is listed all the same and
                // noted for building after the list is in place.
                if (!(exe ? VuoCache::isCachedExeAvailableForVuoFile(path)
                          : VuoCache::isCachedDylibAvailableForVuoFile(path)))
                    found.toBuild.push_back(path);
            }
    } catch (...) {
        // An exception ends the reading, but what was found up to then is still sorted and
        // returned.
        KXLog("\t\terr: %s in %s", caught::what().c_str(), kLoadAssets);
    }
    found.assets = assets->lockCreateArrayCopy();
    // The comparison answers below, at or above zero. Testing for below zero gives std::sort the
    // strict order it needs, with equal assets before neither.
    std::sort(found.assets.begin(), found.assets.end(),
              [](const Ref<AssetRefTXTIMG>& a, const Ref<AssetRefTXTIMG>& b) { return a->typeAndNameCompare(*b) < 0; });
    return found;
}

// The list goes in before loadLib, since the merge writes saved settings into the assets it finds
// there; the other way round, the swap would throw them away. The rows are filled from the merged
// result.
void AssetMgrTXTIMG::apply(Found found) {
    rawAssets_->lockReplaceWithObjectsFromArray(found.assets);
    scanned_.store(true);
    buildVuoSources(found.toBuild);
    loadLib();
    populateAssetsInCat();
}

void AssetMgrTXTIMG::buildVuoSources(const std::vector<std::string>& paths) {
    // Built outside the list's lock and off the calling thread, so the menus stay usable; the
    // panel counts every build before the first starts.
    if (paths.empty()) return;
    {
        // Raised before the work is queued, so a waitForBuilds called straight after apply waits
        // for these builds. Three paths take the count from 0 to 3, and each finished build takes
        // one off.
        std::lock_guard lock(builds_->lock);
        builds_->pending += int(paths.size());
    }
    // One call per path, matched by one hideProgress per path in the loop below.
    for (size_t i = 0; i < paths.size(); ++i) KXVuoCompilingProgress::showProgress();
    const bool exe = VuoCompHolder::inNewProcess();
    // The block holds the shared count and not the library, so it can finish after the library has
    // gone.
    dispatch::async(dispatch::global(), [paths, exe, builds = builds_] {
        for (const std::string& path : paths) {
            if (exe)
                (void)VuoCache::fetchCachedExeForVuoFileSynchronously(path);
            else
                (void)VuoCache::fetchCachedDylibForVuoFileSynchronously(path);
            KXVuoCompilingProgress::hideProgress();
            // Comparing addresses picks out the last element even if the same path is listed
            // twice. The cache is saved once, before the last count is taken off, so waitForBuilds
            // returns only after the save.
            if (&path == &paths.back())
                if (Ref<VuoCache> cache = VuoCache::globalCache()) cache->_save();
            std::lock_guard lock(builds->lock);
            --builds->pending;
            builds->done.notify_all();
        }
    });
}

int AssetMgrTXTIMG::pendingBuilds() const {
    std::lock_guard lock(builds_->lock);
    return builds_->pending;
}

void AssetMgrTXTIMG::waitForBuilds() const {
    std::unique_lock lock(builds_->lock);
    // The condition is tested before sleeping and again at each wake-up, so the call returns at
    // once when nothing is pending and is not fooled by a spurious wake-up.
    builds_->done.wait(lock, [this] { return builds_->pending == 0; });
}

void AssetMgrTXTIMG::prepareToBeDeleted() {
    // A second call does nothing. The first can block the calling thread until every pending Vuo
    // build is done.
    if (objectDeleted()) return;
    scanQueue_->prepareToBeDeleted();  // a scan under way finishes first
    waitForBuilds();
    AssetTypeController::prepareToBeDeleted();
}

// ---- library file ----------------------------------------------------------------------------------

void AssetMgrTXTIMG::mergeLibrary(const Value& library) {
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(library, [&](int64_t type, const std::string& name, const Value& entry) {
        // A match is a source the scan has just found; the record only adds the user's settings to
        // it, further down.
        Ref<AssetRefTXTIMG> asset = assetWithType(type, name);
        if (!asset) {
            asset = AssetRefTXTIMG::createWithType(type);
            // The record is loaded before the test below, which needs the deletable flag and the
            // resource name from it.
            asset->loadSnapshot(entry);
            // A copy is never scanned: it comes back with its resource while that file is there.
            const AssetRef::Name resource = asset->resourceName();
            std::error_code error;
            // A deletable record whose resource "/x/Clock.qtz" is still a file comes back usable.
            // If that file has gone, or the record is of a scanned source no longer found, it
            // becomes a missing placeholder without a resource.
            const bool copy = asset->deletable() && resource && fs::is_regular_file(*resource, error);
            if (!copy) {
                asset->setResourceName(std::nullopt);
                asset_library_file::markMissing(*asset);
            }
            rawAssets_->lockAddObject(asset);
            return;
        }
        asset_library_file::applyRecord(*asset, entry);
    });
}

Value AssetMgrTXTIMG::createLibrarySnapshot() const {
    Value library = AssetTypeController::createLibrarySnapshot();
    // Favourites are not kept by this library, and mergeLibrary reads none. The rescan compares
    // two snapshots made here, so the key is absent from both sides.
    library.remove("favorites");
    return library;
}

// ---- the asset window ----------------------------------------------------------------------------

bool AssetMgrTXTIMG::offers(Action action) const {
    // Actions not named here are refused, so one added to the enum later stays unavailable until
    // it is listed.
    switch (action) {
        case Action::Duplicate:
        case Action::Delete:
        case Action::CleanMissing:
        case Action::EnableAll:
        case Action::DisableAll: return true;
        default: return false;
    }
}

Ref<AssetRefTXTIMG> AssetMgrTXTIMG::copyOf(const AssetRefTXTIMG& source) {
    // Closing the panel first makes the source store its pending edits, so that the copy includes
    // them.
    if (source.inspected()) AssetRefTXTIMG::uninspectAll();
    Ref<AssetRefTXTIMG> copy = source.copy();
    // The copied object starts with the source's identifier and needs one of its own.
    copy->setUniqueID(AssetRef::getUniqueIndex());
    // The name must differ from the source's: library records are found by type and name, and two
    // alike would both land on the same asset.
    copy->setName(uniqueCopyName(source.name().value_or("")));
    // This flag is also what mergeLibrary looks for when it decides whether an unmatched record is
    // a copy to restore.
    copy->setDeletable(true);
    copy->setMissing(false);
    return copy;
}

void AssetMgrTXTIMG::inspectAsset(const Ref<AssetRefTXTIMG>& asset) {
    // Null, for no selection, closes the panel.
    if (asset)
        AssetRefTXTIMG::inspectThisObject(asset);
    else
        AssetRefTXTIMG::uninspectAll();
}

void AssetMgrTXTIMG::uninspectAsset(const Ref<AssetRefTXTIMG>& asset) {
    // The panel stays open when it shows some other asset.
    if (asset && asset->inspected()) AssetRefTXTIMG::uninspectThisObject(asset);
}

// ---- menus and defaults ------------------------------------------------------------------------------

Ref<KXMenuRep> AssetMgrTXTIMG::menu(bool text) const {
    Ref<KXMenuRep> root = KXMenuRep::initWithTitle(std::string("ASDF"));
    root->setAutoenablesItems(false);
    // Only the image menu starts with this entry. It has no represented object, which tells it
    // apart from the assets below it.
    if (!text) root->addItem(KXMenuItemRep::createWithTitle(std::string(kDirectPlayback)));
    rawAssets_->lockForEach([&](const Ref<AssetRefTXTIMG>& a) {
        // Disabled assets and placeholders are left out, so before the first scan the menu can
        // offer only restored copies.
        if (!a->enabled() || a->missing() || a->isTXT() != text) return;
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(a->name().value_or(""));
        item->setRepresentedObject(a);
        root->addItem(item);
    });
    return root;
}

Ref<KXMenuRep> AssetMgrTXTIMG::createMenuRepForTXTAssets() const { return menu(true); }

Ref<KXMenuRep> AssetMgrTXTIMG::createMenuRepForIMGAssets() const { return menu(false); }

Ref<AssetRefTXTIMG> AssetMgrTXTIMG::firstAsset(bool text, int64_t type) const {
    // A negative type accepts every type: with text true and type -1, the first usable text source
    // in list order is taken, be it a composition scene or a Vuo one.
    return findAsset([&](const AssetRefTXTIMG& a) {
        return a.enabled() && !a.missing() && a.isTXT() == text && (type < 0 || a.type() == type);
    });
}
