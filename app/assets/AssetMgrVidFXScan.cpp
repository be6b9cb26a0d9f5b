// The scan that fills the video-effect library, and the folders that make it run again.

#include <strings.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/AssetLibraryFile.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/qc/QCUtils.h"
#include "kits/glkit/ffgl/FFGLPluginRemote.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "kits/vuokit/KXVuoComposition.h"
#include "platform/basics/ScanGuard.h"
#include "platform/bufferpool/KXQCComposition.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/ffgl/FFGLPlugin.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/isf/ISFDoc.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kLoadAssets = "-[AssetMgrVidFX loadAssets]";
constexpr double kRescanDelay = 0.5;

using Main = asset_library_file::MainInstance<AssetMgrVidFX>;

// The image-filter categories that are scanned, in order, with the names the category table shows.
const std::pair<const char*, const char*> kFilterCategories[] = {
    {kCICategoryDistortionEffect, "Distortion Effect"},
    {kCICategoryGeometryAdjustment, "Geometry Adjustment"},
    {"CICategoryHalftoneEffect", "Halftone Effect"},
    {kCICategoryColorAdjustment, "Color Adjustment"},
    {kCICategoryColorEffect, "Color Effect"},
    {"CICategoryTileEffect", "Tile Effect"},
    {"CICategoryStylize", "Stylize"},
    {"CICategorySharpen", "Sharpen"},
    {kCICategoryBlur, "Blur"},
};

// Image filters never offered as effects.
const char* const kExcludedFilters[] = {
    "CIAffineTransform",
    "CIColorMatrix",
    "CIColorCube",
    "CIAffineClamp",
    "CIAffineTile",
    "CISpotLight",
    "CILanczosScaleTransform",
    "KXFilterAlpha",
    "CIBlendWithMask",
    "CIMaskToAlpha",
    "CIColorCubeWithColorSpace",
    "CIColorCrossPolynomial",
    "CIDroste",
    "CIColorClamp",
    "CIColorPolynomial",
    "CITemperatureAndTint",
    "CIToneCurve",
    "CIColorCubesMixedWithMask",
    "CIColorCurves",
    "RGB_Trails",
    "MotionBlur",
};

struct BuiltIn {
    const char* name;
    const char* className;
    const char* description;
    std::vector<std::string> categories;
};

const std::vector<BuiltIn>& builtIns() {
    const std::vector<std::string> lut{"Tallok", "Color Effect", "Color Adjustment", "Film", "LUT"};
    // Never destroyed: a scan may still run on the library's thread while the process exits.
    static const auto* list = new std::vector<BuiltIn>{
        {"RGB Trails 2.0",
         "KXRGBTrails",
         "A version of the RGB Trails effect that doesn't use CoreImage.  Independent R, G, and B blurs.",
         {"Tallok", "Color Effect"}},
        {"LUT", "KXLUT", ".cube LUT loader", lut},
        {"LUT Mixer", "KXLUTMixer", ".cube LUT mixer", lut},
        {"LUT Mask Mixer", "KXLUTMaskMixer", "masked .cube LUT mixer", lut},
    };
    return *list;
}

std::string stringOr(const Value& v, const std::string& fallback = std::string()) {
    return v.isString() ? v.asString() : fallback;
}

// The entries of a folder (one level), sorted by name without regard to case; none when missing.
std::vector<std::string> folderEntries(const std::string& folder, bool recursive) {
    std::vector<std::string> paths;
    std::error_code error;
    auto add = [&](const fs::directory_entry& entry) {
        std::error_code e;
        if (entry.is_regular_file(e)) paths.push_back(entry.path().string());
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            add(*it);
    } else {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) add(*it);
    }
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return paths;
}

std::vector<std::string> userAndSystemFolders(const std::string& name) {
    std::vector<std::string> folders{paths::userFolder() + "/" + name};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/" + name);
    return folders;
}

// From the keys the name was registered with where it gave them; otherwise a filter is made to
// ask (making one builds its kernels, which a scan of every filter would keep in the driver).
bool takesAnImage(const std::string& name) {
    std::optional<std::vector<std::string>> keys = CIFilter::classInputKeysForName(name);
    if (!keys) {
        Ref<CIFilter> filter = CIFilter::filterWithName(name);
        if (!filter) return false;
        keys = filter->inputKeys();
    }
    return std::find(keys->begin(), keys->end(), kCIInputImageKey) != keys->end();
}

class Scan {
public:
    Scan(MutLockArray<AssetRefVidFXChain>& assets, std::vector<std::string>& categories)
        : assets_(assets), categories_(categories) {}

    void imageFilters() {
        for (const auto& [category, shown] : kFilterCategories) {
            categories_.push_back(shown);
            for (const std::string& name : CIFilter::filterNamesInCategory(category)) {
                if (std::find(std::begin(kExcludedFilters), std::end(kExcludedFilters), name) !=
                    std::end(kExcludedFilters))
                    continue;
                const Value attributes = CIFilter::classAttributesForName(name);
                const std::string display = stringOr(attributes[kCIAttributeFilterDisplayName]);
                if (display.empty() || !takesAnImage(name)) continue;
                Ref<AssetRefVidFXChain> asset = merged(
                    make(VidFXAssetRef::kCoreImage, display, stringOr(attributes[kCIAttributeDescription]), name));
                asset->addCategory(shown);
            }
        }
    }

    void ffglPlugins() {
        const Value plugins = FFGLPluginUniversal::effectPluginDictsByName();
        if (!plugins.isDictionary()) return;
        for (const std::string& key : plugins.keys()) {
            const Value& d = plugins[key];
            addCategory("FreeFrame");
            int images = 0, others = 0;
            const Value& params = d["params"];
            if (params.isDictionary())
                for (const std::string& p : params.keys())
                    ++(stringOr(params[p][FFGLParameterAttributeTypeKey]) == FFGLParameterTypeImage ? images : others);
            if (images == 2 && others == 1) continue;
            const std::string name = stringOr(d[FFGLPluginAttributeNameKey], key);
            const Value& mode = d["pluginMode"];
            const bool gl = !mode.isNumber() || mode.toInt() == 1;
            std::string description = stringOr(d["description"]);
            if (d["author"].isString()) description += ".  Credit: " + d["author"].asString();
            Ref<AssetRefVidFXChain> asset = merged(make(VidFXAssetRef::kFFGL, name + (gl ? " (FFGL)" : " (FF)"),
                                                        description, stringOr(d[FFGLPluginAttributePathKey])));
            asset->addCategory("FreeFrame");
        }
    }

    void isfShaders() {
        for (const std::string& folder : userAndSystemFolders("ISF"))
            for (const std::string& path : folderEntries(folder, true)) {
                const std::string extension = fs::path(path).extension().string();
                if ((extension != ".fs" && extension != ".frag") || !asset_library_file::scanReads(path)) continue;
                const scanguard::Reading reading(path);
                std::string error;
                std::optional<isf::Doc> doc = isf::load(path, &error);
                if (!doc || doc->kind() != "filter") continue;
                Ref<AssetRefVidFXChain> asset =
                    merged(make(VidFXAssetRef::kISF, fs::path(path).stem().string(), doc->description, path));
                for (const std::string& category : doc->categories) {
                    addCategory(category);
                    asset->addCategory(category);
                }
            }
    }

    void vuoCompositions() {
        for (const std::string& folder : userAndSystemFolders("vuoFX"))
            for (const std::string& path : folderEntries(folder, false)) {
                if (fs::path(path).extension() != ".vuo" || !asset_library_file::scanReads(path)) continue;
                const scanguard::Reading reading(path);
                Ref<KXVuoComposition> composition = KXVuoComposition::initWithPath(path);
                if (!composition || !composition->conformsToVuoProtocol(KXVuoProtocolImageFilter) ||
                    (composition->protocol() & KXVuoProtocolTextSource)) {
                    skippedVuo(path, composition && composition->protocol() != 0);
                    continue;
                }
                addCategory("Vuo");
                merged(make(VidFXAssetRef::kVuo, composition->fileName(), composition->compositionDescription(), path))
                    ->addCategory("Vuo");
            }
    }

    // One line per skipped file (a folder of them, rescanned, stays a few lines).
    static void skippedVuo(const std::string& path, bool readable) {
        static logging::RepeatedLines lines;
        const std::string name = logging::quoted(logging::capped(fs::path(path).filename().string()));
        lines.log(path, "\t\terr: the Vuo effect " + name +
                            (readable ? " was skipped: it is not an image filter"
                                      : " was skipped: it could not be read (malformed, or too large)"));
    }

    // Compositions that take an effect's image, under their category (else "Quartz Composer").
    void qcCompositions() {
        for (const std::string& folder : userAndSystemFolders("qcFX"))
            for (const std::string& path : folderEntries(folder, false)) {
                if (path.ends_with("~.qtz") || !asset_library_file::scanReads(path)) continue;
                const scanguard::Reading reading(path);
                if (!KXQCComposition::pathLooksLikeALegitComposition(path)) continue;
                Ref<KXQCComposition> composition = KXQCComposition::initWithFile(path);
                if (!composition || !composition->hasFXInput()) continue;
                const std::string category = QCUtils::categoryForQCFXAtPath(path).value_or("Quartz Composer");
                addCategory(category);
                merged(make(VidFXAssetRef::kQuartzComposer, composition->compositionName(), "", path))
                    ->addCategory(category);
            }
    }

    void builtInEffects() {
        addCategory("LUT");
        for (const BuiltIn& b : builtIns()) {
            Ref<AssetRefVidFXChain> asset = make(VidFXAssetRef::kBuiltIn, b.name, b.description, b.className);
            for (const std::string& category : b.categories) asset->addCategory(category);
            assets_.addObject(asset);
        }
    }

private:
    static Ref<AssetRefVidFXChain> make(int64_t type, const std::string& name, const std::string& description,
                                        const std::string& resource) {
        Ref<AssetRefVidFXChain> asset = AssetRefVidFXChain::createWithType(type);
        asset->setName(name);
        asset->setFxDescription(description);
        asset->setResourceName(resource);
        return asset;
    }
    // The listed asset of the same type and name (the earlier one wins), else the new one, listed.
    Ref<AssetRefVidFXChain> merged(const Ref<AssetRefVidFXChain>& asset) {
        for (const Ref<AssetRefVidFXChain>& listed : assets_.array())
            if (listed->type() == asset->type() && listed->name() == asset->name()) return listed;
        assets_.addObject(asset);
        return asset;
    }
    void addCategory(const std::string& name) {
        if (std::find(categories_.begin(), categories_.end(), name) == categories_.end()) categories_.push_back(name);
    }

    MutLockArray<AssetRefVidFXChain>& assets_;
    std::vector<std::string>& categories_;
};
}  // namespace

Hook<Ref<Object>(const std::string&, std::function<void(const std::string&)>)> AssetMgrVidFX::folderWatcher(
    "AssetMgrVidFX::folderWatcher");

Ref<AssetMgrVidFX> AssetMgrVidFX::mainInstance() {
    Ref<AssetMgrVidFX> made;
    {
        std::lock_guard lock(Main::lock());
        if (Main::slot()) return Main::slot();
        made = makeObject<AssetMgrVidFX>(defaultLibraryPath());
        // The library file now, the folders on the scan thread: no file in them holds up the
        // caller (the launch), and a save before the scan's list is in place keeps the file.
        made->loadLib();
        made->libraryAsRead_ = made->createLibrarySnapshot();
        made->populateAssetsInCat();
        made->watchFolders();
        // The plug-in service reports its plug-ins after the first scan may have run.
        made->ffglLoaded_ = NotificationCenter::defaultCenter().addObserver(
            kFFGLPluginRemoteXPCFinishedLoading, nullptr, [weak = WeakRef<AssetMgrVidFX>(made)](const Notification&) {
                if (Ref<AssetMgrVidFX> library = weak.lock()) library->rescan();
            });
        Main::slot() = made;
    }
    made->rescan();
    // Observers may ask for the library again: they hear of it once it is in place.
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
    return made;
}

std::vector<std::string> AssetMgrVidFX::watchedFolders() {
    std::vector<std::string> folders = userAndSystemFolders("ISF");
    for (const std::string& vuo : userAndSystemFolders("vuoFX")) folders.push_back(vuo);
    for (const std::string& qc : userAndSystemFolders("qcFX")) folders.push_back(qc);
    return folders;
}

void AssetMgrVidFX::watchFolders() {
    WeakRef<AssetMgrVidFX> weak = selfRef<AssetMgrVidFX>();
    // A folder reports a new entry when the file is made, before it is written: the rescan
    // waits half a second, and the changes of every folder in that time rescan once.
    const auto changed =
        asset_library_file::coalesced(kRescanDelay, dispatch::global(), [weak](const std::string& path) {
            if (Ref<AssetMgrVidFX> library = weak.lock()) library->fileChanged(path);
        });
    const std::string user = paths::userFolder() + "/";
    for (const std::string& folder : watchedFolders()) {
        // The user's folders are made when missing, so a file saved into them is seen.
        std::error_code error;
        if (folder.rfind(user, 0) == 0) fs::create_directories(folder, error);
        if (!fs::is_directory(folder, error)) continue;
        if (Ref<Object> watch = folderWatcher(folder, changed)) watches_.push_back(watch);
    }
}

void AssetMgrVidFX::loadAssets() {
    scanAssets();
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
}

void AssetMgrVidFX::fileChanged(const std::string&) { rescan(); }

void AssetMgrVidFX::rescan() {
    // The folders are read off the main thread; the list found replaces the library's on the
    // main thread, once the shown asset has left its inspector and the library is saved, so
    // that the list-changed notice, the menus it rebuilds and the edits made meanwhile stay
    // on the main thread and nothing is lost.
    asset_library_file::scanThenApply(scanQueue_, WeakRef<AssetMgrVidFX>(selfRef<AssetMgrVidFX>()), "effect", collect,
                                      [](AssetMgrVidFX& self, Found found) {
                                          if (AssetRefVidFXChain::firstInspectedObject())
                                              self.selectAssetRow(kNotFound);  // uninspects it
                                          // Before the first list, only edits made since the file
                                          // was read need saving.
                                          if (self.scanned() || self.createLibrarySnapshot() != self.libraryAsRead_)
                                              self.saveLib();
                                          self.apply(std::move(found));
                                          NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
                                      });
}

void AssetMgrVidFX::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (ffglLoaded_) ffglLoaded_->invalidate();
    scanQueue_->prepareToBeDeleted();  // a scan under way finishes first
    {
        std::lock_guard lock(sharedMenuLock_);
        sharedMenu_.reset();
        sharedMenuContents_.reset();
    }
    AssetTypeController::prepareToBeDeleted();
}

std::vector<std::string> AssetMgrVidFX::categories() const {
    std::lock_guard lock(categoriesLock_);
    return categories_;
}

AssetMgrVidFX::Found AssetMgrVidFX::collect() {
    Found found;
    const bool imageFilters = CIQCWarningView::warningType() != kCIQCWarningDisabled;
    Ref<MutLockArray<AssetRefVidFXChain>> assets = MutLockArray<AssetRefVidFXChain>::make();
    Scan scan(*assets, found.categories);
    try {
        if (imageFilters) scan.imageFilters();
        scan.ffglPlugins();
        scan.isfShaders();
        scan.vuoCompositions();
        if (imageFilters) scan.qcCompositions();
        scan.builtInEffects();
    } catch (...) {
        KXLog("\t\terr: %s in %s", caught::what().c_str(), kLoadAssets);
    }
    found.assets = assets->lockCreateArrayCopy();
    std::sort(found.categories.begin(), found.categories.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return found;
}

void AssetMgrVidFX::apply(Found found) {
    std::lock_guard scan(scanLock_);
    rawAssets_->lockReplaceWithObjectsFromArray(found.assets);
    {
        std::lock_guard lock(categoriesLock_);
        categories_ = std::move(found.categories);
    }
    favorites_->lockRemoveAllObjects();
    scanned_.store(true);
    loadLib();
    populateAssetsInCat();
}

void AssetMgrVidFX::scanAssets() { apply(collect()); }
