/*
 * Builds the list of composition modes from Core Image filters, Quartz Composer files and GLSL
 * shader files, then lays the user's saved library over it. A scan gathers its results in a
 * separate Found value, and apply swaps that in for the raw assets and the shared shader registry
 * before loading the library again. A rescan collects on a queue and applies on the main thread,
 * where listGeneration_ lets a result through only if no later list has been started. Because each
 * scan makes new asset objects, the inspector is afterwards moved to the new object for the same
 * mode.
 */
#include "app/assets/AssetMgrCompModes.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "app/assets/AssetLibraryFile.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/foundation/additions/FileAdditions.h"
#include "app/foundation/additions/StringAdditions.h"
#include "kits/glkit/GLSLCompMode.h"
#include "platform/basics/ScanGuard.h"
#include "platform/bufferpool/KXQCComposition.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"

namespace {
constexpr const char* kLoadAssets = "-[AssetMgrCompModes loadAssets]";

using Main = asset_library_file::MainInstance<AssetMgrCompModes>;

int byName(const Ref<AssetRefCompMode>& a, const Ref<AssetRefCompMode>& b) { return a->nameCompare(*b); }

// Groups by type number first and compares names only within a type. With types 1 and 2, a mode
// "Zoom" of type 1 sorts before "Add" of type 2.
int byTypeAndName(const Ref<AssetRefCompMode>& a, const Ref<AssetRefCompMode>& b) {
    if (a->type() != b->type()) return a->type() < b->type() ? -1 : 1;
    return byName(a, b);
}

// A mode's shader is read up to the bound of the ISF shaders' files.
constexpr size_t kMaxModeBytes = size_t(4) << 20;

// The text of a regular file of at most kMaxModeBytes when it is plain ASCII, else nothing.
std::optional<std::string> asciiText(const std::string& path) {
    std::string error;
    // The bound is 4 << 20 = 4194304 bytes. A read that fails is logged with its reason, while a
    // file rejected below for its bytes gives nothing without a log line.
    std::optional<std::string> text = regularfile::read(path, kMaxModeBytes, &error);
    if (!text) {
        KXLog("\t\terr: composition mode %s is not read: %s", path.c_str(), error.c_str());
        return std::nullopt;
    }
    // The bytes are taken as unsigned because plain char may be signed: 0xC3 would then be
    // negative and slip past the test against 0x7f. A zero byte is refused too, and an empty file
    // passes.
    for (unsigned char c : *text)
        if (c == 0 || c > 0x7f) return std::nullopt;
    return text;
}

// The name is what the user sees and the resource name is what the mode is found by: the filter's
// name for Core Image, the file's path for a composition, the mode's own name for GLSL.
Ref<AssetRefCompMode> makeAsset(int64_t type, const std::string& name, const std::string& resourceName) {
    Ref<AssetRefCompMode> asset = AssetRefCompMode::createWithType(type);
    asset->setName(name);
    asset->setResourceName(resourceName);
    return asset;
}
}  // namespace

// Called with the path just before collect reads each candidate composition or shader file, on
// whichever thread the scan runs.
Hook<void(const std::string&)> AssetMgrCompModes::scanWillRead("AssetMgrCompModes::scanWillRead");
Hook<Ref<Object>(const std::string&, std::function<void(const std::string&)>)> AssetMgrCompModes::folderWatcher(
    "AssetMgrCompModes::folderWatcher");

Ref<AssetMgrCompModes> AssetMgrCompModes::mainInstance() {
    Ref<AssetMgrCompModes> made;
    {
        // Held from the test of the slot until the slot is filled, so two threads asking at once
        // cannot each build a library; the second finds the first one's.
        std::lock_guard lock(Main::lock());
        if (Main::slot()) return Main::slot();
        made = initWithLibraryPath(defaultLibraryPath());
        // The library file now, the folders on the scan thread: no file in them holds up the
        // caller (the first layer's pop-up at launch), which shows the modes once they are read.
        made->loadLib();
        // Taken before any scan result or edit, as the state to compare with later: rescan's first
        // result saves the library only if its snapshot no longer equals this one.
        made->libraryAsRead_ = made->createLibrarySnapshot();
        made->populateAssetsInCat();
        made->watchFolders();
        Main::slot() = made;
    }
    // Started only after the slot is filled and the lock released, since followInspectedAsset
    // takes the same lock and acts only for the library in the slot.
    made->rescan();
    // Observers may ask for the library again: they hear of it once it is in place.
    NotificationCenter::defaultCenter().post(kCompModeListChangedNotification);
    return made;
}

Ref<AssetMgrCompModes> AssetMgrCompModes::existingInstance() { return Main::existing(); }

void AssetMgrCompModes::tearDownMainInstance() { Main::tearDown(); }

std::string AssetMgrCompModes::defaultLibraryPath() { return paths::userFolder() + "/SavedCompModes"; }

// Only the user's folders are watched. The system and resource folders are read by each scan as
// well, but a change there shows only when something else causes a rescan.
std::vector<std::string> AssetMgrCompModes::watchedFolders() {
    return {paths::userFolder() + "/glslCompModes", paths::userFolder() + "/qcCompModes"};
}

// The user's folder comes first because collect keeps the first composition of a name, so a user's
// file hides a system file with the same name.
std::vector<std::string> AssetMgrCompModes::qcFolders() {
    std::vector<std::string> folders{paths::userFolder() + "/qcCompModes"};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/qcCompModes");
    return folders;
}

void AssetMgrCompModes::watchFolders() {
    // The watch callbacks hold the library weakly, so a watch kept in watches_ does not keep its
    // own library alive, and a late callback finds nothing to do.
    WeakRef<AssetMgrCompModes> weak = selfRef<AssetMgrCompModes>();
    for (const std::string& folder : watchedFolders()) {
        // Made when missing: the watcher sees the entries of a folder that exists, and a mode
        // saved into a folder made afterwards could come before the watch on it.
        std::error_code error;
        // The error_code form does not throw. A folder that cannot be made leaves its error
        // unread, and the watch is still asked for.
        std::filesystem::create_directories(folder, error);
        // A rescan makes the image filters first, which build GL kernels: on the main thread.
        if (Ref<Object> watch = folderWatcher(folder, asset_library_file::onMainThread([weak](const std::string& path) {
                                                  if (Ref<AssetMgrCompModes> library = weak.lock())
                                                      library->fileChanged(path);
                                              })))
            watches_.push_back(watch);
    }
}

std::vector<std::string> AssetMgrCompModes::glslFolders() {
    std::vector<std::string> folders{paths::userFolder() + "/glslCompModes"};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/glslCompModes");
    folders.push_back(paths::resourcesFolder() + "/glkit/CompModes");
    return folders;
}

Ref<AssetMgrCompModes> AssetMgrCompModes::initWithLibraryPath(const std::string& path) {
    return makeObject<AssetMgrCompModes>(path);
}

AssetMgrCompModes::AssetMgrCompModes(std::string path) : AssetTypeController(std::move(path), "AssetMgrCompModes") {}

// ---- scan ------------------------------------------------------------------------------------------

void AssetMgrCompModes::loadAssets() {
    // For example, a rescan started as generation 5 is still reading when this makes the counter
    // 6; its result then sees 5 != 6 and is dropped instead of replacing the newer list.
    ++listGeneration_;  // a scan under way found an older list
    scanAssets();
    populateAssetsInCat();
    listChanged();
    followInspectedAsset();
}

// A scan replaces the asset objects, so the inspector may still hold one that is no longer listed.
// The mode of the same type and name takes its place, or the inspector is emptied when there is
// none. Libraries other than the main instance leave the inspector alone.
void AssetMgrCompModes::followInspectedAsset() {
    WeakRef<AssetMgrCompModes> weak = selfRef<AssetMgrCompModes>();
    dispatch::asyncMainOrNow([weak] {
        Ref<AssetMgrCompModes> self = weak.lock();
        {
            // The lock covers only the comparison with the slot and is released before the
            // inspector is touched, so code reached from there can ask for the main instance.
            std::lock_guard lock(Main::lock());
            if (!self || Main::slot() != self) return;
        }
        Ref<AssetRefCompMode> shown = AssetRefCompMode::firstInspectedObject();
        // Compared by identity, not by name: an object that is still in the list needs no change,
        // while an equal-looking one from an older list has to be exchanged.
        if (!shown || self->rawAssets()->lockContainsIdenticalPtr(shown)) return;
        if (Ref<AssetRefCompMode> now = self->assetWithType(shown->type(), shown->name().value_or("")))
            AssetRefCompMode::inspectThisObject(now);
        else
            AssetRefCompMode::uninspectAll();
    });
}

// ---- the asset window ----------------------------------------------------------------------------

std::vector<std::string> AssetMgrCompModes::fixedRowTitles() const {
    return {"Everything", "All CI modes", "All QC modes", "All GLSL modes", "All Enabled"};
}

// The row numbers are positions in fixedRowTitles, so the two must change together: row 2 is "All
// QC modes" and case 2 tests for composition scenes. A row outside 0 to 4 holds nothing.
bool AssetMgrCompModes::inFixedRow(int row, const AssetRefCompMode& a) const {
    switch (row) {
        case 0: return true;
        case 1: return a.type() == AssetRefCompMode::kCoreImageType;
        case 2: return a.type() == AssetRefCompMode::kCompositionSceneType;
        case 3: return a.type() == AssetRefCompMode::kGLSLType;
        case 4: return a.enabled();
        default: return false;
    }
}

Ref<AssetRefCompMode> AssetMgrCompModes::copyOf(const AssetRefCompMode& source) {
    Ref<AssetRefCompMode> copy = source.copy();
    copy->setUniqueID(AssetRef::getUniqueIndex());
    copy->setName(uniqueCopyName(source.name().value_or("")));
    // The deletable mark also tells a copy from a scanned mode in the saved library; mergeLibrary
    // relies on it to make the copy again after a scan.
    copy->setDeletable(true);
    copy->setMissing(false);
    return copy;
}

void AssetMgrCompModes::inspectAsset(const Ref<AssetRefCompMode>& asset) {
    if (asset)
        AssetRefCompMode::inspectThisObject(asset);
    else
        AssetRefCompMode::uninspectAll();
}

void AssetMgrCompModes::uninspectAsset(const Ref<AssetRefCompMode>& asset) {
    if (asset && asset->inspected()) AssetRefCompMode::uninspectThisObject(asset);
}

// The path is ignored and everything is scanned again, because one file can affect another's
// place: removing a user's composition may uncover a system one of the same name.
void AssetMgrCompModes::fileChanged(const std::string&) { rescan(); }

std::vector<Ref<AssetRefCompMode>> AssetMgrCompModes::imageFilterModes() {
    std::vector<Ref<AssetRefCompMode>> modes;
    // With this warning setting no Core Image modes are offered; collect leaves out the Quartz
    // Composer files under the same setting, so only GLSL modes are found.
    if (CIQCWarningView::warningType() == kCIQCWarningDisabled) return modes;
    for (const std::string& name : CIFilter::filterNamesInCategory(kCICategoryCompositeOperation)) {
        Ref<CIFilter> filter = CIFilter::filterWithName(name);
        const Value attributes = CIFilter::classAttributesForName(name);
        const Value& display = attributes[kCIAttributeFilterDisplayName];
        if (!filter || !display.isString()) continue;
        const std::vector<std::string> keys = filter->inputKeys();
        auto has = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        // A composition mode blends one picture over another, so a filter must take both an input
        // image and a background image to be listed.
        if (!has(kCIInputImageKey) || !has(kCIInputBackgroundImageKey)) continue;
        Ref<AssetRefCompMode> asset = makeAsset(AssetRefCompMode::kCoreImageType, display.asString(), name);
        if (const Value& text = attributes[kCIAttributeDescription]; text.isString())
            asset->setFxDescription(text.asString());
        modes.push_back(asset);
    }
    return modes;
}

// Works only on its arguments, the folders and the shared shader registry and changes no library,
// which lets rescan run it on the queue. The outcome travels in Found until apply puts it in
// place.
AssetMgrCompModes::Found AssetMgrCompModes::collect(const std::vector<Ref<AssetRefCompMode>>& imageFilters) {
    Found found;
    const uint64_t warningType = CIQCWarningView::warningType();
    Ref<MutLockArray<AssetRefCompMode>> listed = MutLockArray<AssetRefCompMode>::make();
    MutLockArray<AssetRefCompMode>& assets = *listed;
    for (const Ref<AssetRefCompMode>& asset : imageFilters) asset_library_file::appendUnlessListed(assets, asset);
    try {
        // Composition scenes that report themselves composition modes, read for their inputs
        // (nothing renders them here); the first folder's file of a name wins.
        if (warningType != kCIQCWarningDisabled)
            for (const std::string& folder : qcFolders())
                for (const std::string& path :
                     files::fullPathDirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
                    // Names containing "~.qtz" are passed over, and scanReads can rule a path out
                    // before anything opens it.
                    if (path.find("~.qtz") != std::string::npos || !asset_library_file::scanReads(path)) continue;
                    const scanguard::Reading reading(path);
                    scanWillRead(path);
                    // The cheaper look at the file comes before the composition is loaded, and
                    // only a loaded composition that calls itself a composition mode is kept.
                    if (!KXQCComposition::pathLooksLikeALegitComposition(path)) continue;
                    Ref<KXQCComposition> composition = KXQCComposition::initWithFile(path);
                    if (!composition || !composition->isCompositionMode()) continue;
                    asset_library_file::appendUnlessListed(
                        assets, makeAsset(AssetRefCompMode::kCompositionSceneType, strings::lastPathComponent(path),
                                          composition->filePath()));
                }

        // The built-in mode comes from the registry, not from a folder. It must be entered in
        // found.modes as well, or apply would take it for a vanished mode and remove it from the
        // registry.
        if (Ref<GLSLCompMode> builtIn = GLSLCompModeResources()->lockObjectForKey(GLSLCompMode::kBuiltInModeName)) {
            found.modes[GLSLCompMode::kBuiltInModeName] = builtIn;
            assets.addObject(
                makeAsset(AssetRefCompMode::kGLSLType, GLSLCompMode::kBuiltInModeName, GLSLCompMode::kBuiltInModeName));
        }
        for (const std::string& folder : glslFolders()) {
            for (const std::string& path :
                 files::fullPathDirectoryContentsAtPath(folder).value_or(std::vector<std::string>{})) {
                const std::string file = strings::lastPathComponent(path);
                if (file.empty() || file[0] == '.' || file == GLSLCompMode::kBuiltInModeName) continue;
                if (files::isPathADirectory(path) || !asset_library_file::scanReads(path)) continue;
                const scanguard::Reading reading(path);
                scanWillRead(path);
                const std::optional<std::string> text = asciiText(path);
                Ref<GLSLCompMode> mode = text ? GLSLCompMode::createWithFragString(*text, file) : nullptr;
                if (!mode) continue;
                found.modes[mode->name()] = mode;
                asset_library_file::appendUnlessListed(
                    assets, makeAsset(AssetRefCompMode::kGLSLType, mode->name(), mode->name()));
            }
        }
    } catch (...) {
        // An exception ends the reading, not the scan: the modes gathered up to then are still
        // sorted and returned.
        KXLog("\t\terr: %s in %s", caught::what().c_str(), kLoadAssets);
    }
    assets.sortUsingComparator(byTypeAndName);
    found.assets = assets.lockCreateArrayCopy();
    return found;
}

void AssetMgrCompModes::apply(Found found) {
    // The new assets carry none of the user's settings until loadLib at the end reads the library
    // again. Edits not yet saved are gone at this point, which is why rescan saves before calling
    // here.
    rawAssets_->lockReplaceWithObjectsFromArray(found.assets);
    // The registry is updated in place once the folders are read, so a compositor that looks a
    // mode up meanwhile finds the old one, never none.
    const auto registry = GLSLCompModeResources();
    for (const std::string& name : registry->lockAllKeys())
        if (!found.modes.count(name)) registry->lockRemoveObjectForKey(name);
    for (const auto& [name, mode] : found.modes) registry->lockSetObject(mode, name);
    // From here on, each rescan saves the library before replacing the list, without comparing
    // snapshots.
    scanned_.store(true);
    loadLib();
}

void AssetMgrCompModes::scanAssets() { apply(collect(imageFilterModes())); }

void AssetMgrCompModes::rescan() {
    // The list found replaces the library's on the main thread, after the library is saved (only
    // edits made since its file was read, before the first list), so nothing made meanwhile is
    // lost and the notice and the pop-ups it refills stay on the main thread.
    // The image filters are made here, off the scan thread: making one builds its GL kernels,
    // which a scan thread still running at exit would do while the driver is torn down.
    asset_library_file::scanThenApply(
        scanQueue_, WeakRef<AssetMgrCompModes>(selfRef<AssetMgrCompModes>()), "composition-mode",
        [imageFilters = imageFilterModes()] { return collect(imageFilters); },
        [generation = ++listGeneration_](AssetMgrCompModes& self, Found found) {
            if (generation != self.listGeneration_.load()) return;  // a later list is in place or coming
            // Before the first list, an unedited library is not written back. This must precede
            // apply, which discards the current asset objects.
            if (self.scanned() || self.createLibrarySnapshot() != self.libraryAsRead_) self.saveLib();
            self.apply(std::move(found));
            // The categories are filled from the new list before listChanged, so whoever hears of
            // the change does not find the old rows.
            self.populateAssetsInCat();
            self.listChanged();
            self.followInspectedAsset();
        });
}

void AssetMgrCompModes::prepareToBeDeleted() {
    // A second call returns here, so the queue and the base class are shut down once.
    if (objectDeleted()) return;
    scanQueue_->prepareToBeDeleted();  // a scan under way finishes first
    AssetTypeController::prepareToBeDeleted();
}

// ---- library file ------------------------------------------------------------------------------

void AssetMgrCompModes::mergeLibrary(const Value& library) {
    // A library that is not a dictionary changes nothing, favourites included.
    if (!library.isDictionary()) return;
    asset_library_file::forEachRecord(library, [&](int64_t type, const std::string& name, const Value& entry) {
        // Type and name are tried first, then the last part of the resource name. That second try
        // finds a scanned mode the user had renamed, or a file whose folder moved: "/a/Glow.qtz"
        // still matches "/b/Glow.qtz".
        Ref<AssetRefCompMode> asset = assetWithType(type, name);
        if (!asset && entry["resourceName"].isString()) {
            if (Ref<AssetRefCompMode> original = assetWithTypeResourceNameLastPathComponent(
                    type, strings::lastPathComponent(entry["resourceName"].asString()))) {
                // A copy the user made is stored deletable; it must not take over the scanned mode
                // it was copied from, so it becomes a copy of it again.
                if (entry["deletable"].toBool(false) && !original->deletable()) {
                    asset = original->copy();
                    asset->setUniqueID(AssetRef::getUniqueIndex());
                    rawAssets_->lockAddObject(asset);
                } else {
                    asset = original;
                }
            }
        }
        // The record is kept as an entry marked missing instead of being dropped, so its settings
        // survive and apply again if the file returns. Before the first scan this is also where
        // records without a match end up.
        if (!asset) {
            // A mode the scan no longer finds.
            asset = AssetRefCompMode::createWithType(type);
            asset_library_file::markMissing(*asset);
            rawAssets_->lockAddObject(asset);
        }
        asset_library_file::applyRecord(*asset, entry);
    });
    // Merged after the records, when the copies and missing modes that a favourite may hold have
    // been added to the list.
    mergeFavorites(library, true);
}

// ---- lookups ---------------------------------------------------------------------------------------

Ref<AssetRefCompMode> AssetMgrCompModes::assetWithTypeResourceNameLastPathComponent(
    int64_t type, const std::string& component) const {
    // The type must match too, since modes of different types may share a resource name. An asset
    // without a resource name is never a match.
    return findAsset([&](const AssetRefCompMode& a) {
        const AssetRef::Name resource = a.resourceName();
        return a.type() == type && resource && strings::lastPathComponent(*resource) == component;
    });
}

// ---- menu ------------------------------------------------------------------------------------------

Ref<KXMenuRep> AssetMgrCompModes::createMenuRepForAssetsWithTarget(const Ref<Object>& target, bool) {
    auto newMenu = [](const std::string& title) {
        Ref<KXMenuRep> menu = KXMenuRep::initWithTitle(title);
        menu->setAutoenablesItems(false);
        return menu;
    };
    auto assetItem = [&](const Ref<AssetRefCompMode>& asset) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(asset->name().value_or(""));
        item->setTarget(target);
        item->setRepresentedObject(asset);
        return item;
    };
    Ref<KXMenuRep> root = newMenu("ASDF");
    root->addItemWithTitle(std::string("OpenGL- Add"));
    root->addItemWithTitle(std::string("OpenGL- Over"));
    root->addSeparatorItem();
    auto addSubmenu = [&](const std::string& title, const Ref<KXMenuRep>& submenu) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::createWithTitle(title);
        item->setSubmenu(submenu);
        root->addItem(item);
    };
    const std::pair<int64_t, const char*> categories[] = {{AssetRefCompMode::kCoreImageType, "CoreImage"},
                                                          {AssetRefCompMode::kCompositionSceneType, "Quartz Composer"},
                                                          {AssetRefCompMode::kGLSLType, "GLSL"}};
    for (const auto& [type, title] : categories) {
        Ref<KXMenuRep> submenu = newMenu(title);
        rawAssets_->lockForEach([&](const Ref<AssetRefCompMode>& asset) {
            // Disabled and missing modes are left out, yet a category keeps its submenu even when
            // nothing remains in it.
            if (asset->type() == type && asset->enabled() && !asset->missing()) submenu->addItem(assetItem(asset));
        });
        addSubmenu(title, submenu);
    }
    // Works on a copy of the list, so the lock on the favourites is not held while each favourite
    // is locked in turn to read its assets.
    const std::vector<Ref<Favorite>> favorites = favorites_->lockCreateArrayCopy();
    if (!favorites.empty()) root->addSeparatorItem();
    for (const Ref<Favorite>& favorite : favorites) {
        const std::string title = favorite->name().value_or("");
        Ref<KXMenuRep> submenu = newMenu(title);
        favorite->lockForEach([&](const Ref<AssetRefCompMode>& asset) { submenu->addItem(assetItem(asset)); });
        // Unlike the categories, a favourite with no assets gets no submenu.
        if (submenu->numberOfItems() > 0) addSubmenu(title, submenu);
    }
    return root;
}
