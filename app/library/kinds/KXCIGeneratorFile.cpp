/*
 * Makes library items whose path is a filter name or a plug-in file, and two directory items that
 * fill their lists from the filters and plug-ins the system reports. A directory load gathers
 * items in a local list and puts it in place with replaceContents as its last step; an item load
 * settles the icon and then posts the finished notice. The directories observe a notification
 * whose handler calls refresh, which puts them back on the file manager's loading queue. The Core
 * Image warning level is read afresh when needed: its disabled value leaves the filter list empty
 * and marks new or refreshed filter items missing.
 */
#include "app/library/kinds/KXCIGeneratorFile.h"

#include "app/effects/core/CIQCWarningView.h"
#include "app/foundation/additions/PlatformAdditions.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "kits/glkit/ffgl/FFGLPluginRemote.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/ffgl/FFGLPlugin.h"
#include "platform/foundation/Log.h"

namespace {
bool ciDisabled() { return CIQCWarningView::warningType() == kCIQCWarningDisabled; }

}  // namespace

// ----- filter generators -----

KXFileClass KXCIGeneratorFile::fileClass() {
    return liveSourceClass<KXCIGeneratorFile>("KXCIGeneratorFile", "CI Generator", kxfiletype::CIGenerator);
}

// The filter need not exist for an item to be made: its attributes are read by name, and a missing
// display name falls back to the filter name. An empty name gives nullptr.
Ref<KXCIGeneratorFile> KXCIGeneratorFile::createWithPath(const std::string& filterName) {
    if (filterName.empty()) return nullptr;
    auto f = makeKind<KXCIGeneratorFile>("KXCIGeneratorFile", [&](KXCIGeneratorFile& g) {
        g.initWithPath(filterName);
        Value attrs = CIFilter::classAttributesForName(filterName);
        std::string display = attrs[kCIAttributeFilterDisplayName].toString();
        g.setFileName(display.empty() ? filterName : display);
        g.setFileDescription(attrs[kCIAttributeDescription].toString());
    });
    // With filters disabled the caller still gets an item, marked missing, so it must look at the
    // status and not just test for nullptr.
    if (ciDisabled()) f->setStatus(kxfilestatus::Missing);
    return f;
}

void KXCIGeneratorFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::CIGenerator);
    setAttribute(Value::dictionary(), "uiBuilderCI");
    setAttribute(Value::dictionary(), "kKXMediaPlayerCILocalPresetItemAttribute");
    setExtendedFileDescription("Format: CoreImage");
}

// An ordered comparison: Caution and any level numbered above it show the warning, whereas
// ciDisabled() tests for one exact value.
bool KXCIGeneratorFile::showWarning() const { return CIQCWarningView::warningType() >= kCIQCWarningCaution; }

// When filters are disabled the base refresh is skipped, so the missing status set here is the
// last word.
void KXCIGeneratorFile::refresh() {
    if (ciDisabled()) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    KXFile::refresh();
}

void KXCIGeneratorFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    // Leaving here posts no finished notice, so nothing may wait for one from an item that is
    // disabled or has no path.
    if (ciDisabled() || filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    // An icon the item already holds is kept. Otherwise the thumbnail cache is asked, with 0 as
    // the modification date because a filter name has no file to take a date from; refreshIcon()
    // runs on a cache miss.
    if (copyLockRetainedIcon().empty()) {
        Value::Data icon = KXThumbnailCache::globalCache()->cachedThumbForPathWithModificationDate(filePath(), 0);
        if (!icon.empty())
            setIcon(icon);
        else
            refreshIcon();
    }
    librarysources::postDidFinishLoad(selfRef<KXFile>());
}

// Draws nothing: it clears the icon and rebuilds the extended description from the filter's
// attributes. A filter described as "Makes stripes" with the one category "CICategoryGenerator"
// gets the lines "Description: Makes stripes", "Categories:", "  CICategoryGenerator" and "Format:
// CoreImage". An attribute that is absent or of the wrong type leaves out its lines.
void KXCIGeneratorFile::refreshIcon() {
    setIcon({});
    Ref<CIFilter> filter = CIFilter::filterWithName(filePath());
    // A name that yields no filter ends here, with the icon cleared and the earlier description
    // untouched.
    if (!filter) return;
    Value attrs = filter->attributes();
    if (attrs.isDictionary()) {
        std::string d;
        if (attrs[kCIAttributeDescription].isString())
            d += "Description: " + attrs[kCIAttributeDescription].toString() + "\n";
        const Value& cats = attrs[kCIAttributeFilterCategories];
        if (cats.isArray() && cats.size() > 0) {
            d += "Categories:\n";
            for (size_t i = 0; i < cats.size(); ++i) d += "  " + cats.at(i).toString() + "\n";
        }
        setExtendedFileDescription(d + "Format: CoreImage\n");
    }
}

void KXCIGeneratorFile::unload() {
    KXFile::unload();
    // Set after the base class has unloaded, so that NotLoaded stands whatever status the base
    // leaves.
    setStatus(kxfilestatus::NotLoaded);
}

// ----- FFGL source plug-ins -----

KXFileClass KXFFGLSourceFile::fileClass() {
    return liveSourceClass<KXFFGLSourceFile>("KXFFGLSourceFile", "FreeFrame Source Plugin", kxfiletype::FFGLSource);
}

Ref<KXFFGLSourceFile> KXFFGLSourceFile::createWithPluginDict(const Value& dict) {
    const std::string path = dict[FFGLPluginAttributePathKey].toString();
    const std::string name = dict[FFGLPluginAttributeNameKey].toString();
    if (path.empty() || name.empty()) return nullptr;
    return makeKind<KXFFGLSourceFile>("KXFFGLSourceFile", [&](KXFFGLSourceFile& f) {
        f.initWithPath(path);
        f.setFileName(name);
        f.setPluginDict(dict);
    });
}

Ref<KXFFGLSourceFile> KXFFGLSourceFile::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    Value dict = FFGLPluginUniversal::pluginDictForPath(path);
    // A description without a path or name makes createWithPluginDict() return nullptr, and
    // control falls through to the bare item, which gets neither a file name nor a description
    // here.
    if (auto f = createWithPluginDict(dict)) return f;
    return makeKind<KXFFGLSourceFile>("KXFFGLSourceFile", [&](KXFFGLSourceFile& f) { f.initWithPath(path); });
}

void KXFFGLSourceFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::FFGLSource);
    setAttribute(Value::dictionary(), "uiBuilderFF");
    setAttribute(Value::dictionary(), "kKXMediaPlayerFFLocalPresetItemAttribute");
}

void KXFFGLSourceFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    // On a cache miss refreshIcon() does nothing, so the item finishes its load without an icon;
    // the finished notice is posted either way.
    if (!librarysources::useCachedIcon(*this)) refreshIcon();
    librarysources::postDidFinishLoad(selfRef<KXFile>());
}

// Plug-ins run in this process: rendering one at browse time would let a faulty plug-in take
// the application down, so the icon is the cached one only (the players host plug-ins).
void KXFFGLSourceFile::refreshIcon() {}

void KXFFGLSourceFile::unload() {
    KXFile::unload();
    setPluginDict(Value());
    setStatus(kxfilestatus::NotLoaded);
}

// ----- the filter generator list -----

KXFileClass KXCIGeneratorManager::fileClass() {
    return managerClass<KXCIGeneratorManager>("KXCIGeneratorManager", "CI Generator Manager",
                                              kxfiletype::CIGeneratorManager, "/CISources");
}

Ref<KXCIGeneratorManager> KXCIGeneratorManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXCIGeneratorManager initWithPath:]");
        return nullptr;
    }
    auto m = makeKind<KXCIGeneratorManager>("KXCIGeneratorManager", [&](KXCIGeneratorManager& f) {
        f.initWithPath(path);
        f.setFileName("CI Sources");
    });
    // The handler sees the base type, but refresh() is virtual, so the override below runs and
    // queues a load. That load reads the warning level again, and the list empties or fills to
    // match.
    m->observe(kCIQCWarningNotification, [](KXSourceManager& s) { s.refresh(); });
    return m;
}

void KXCIGeneratorManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::CIGeneratorManager);
    // Set before any load, so it does not depend on the list having items.
    hasContents_ = true;
}

std::string KXCIGeneratorManager::emptyDirectoryString() const {
    return ciDisabled() ? "Core Image Generators Disabled \u2013\u00a0See Render Preferences"
                        : "No Core Image Generators Installed";
}

// Goes by type alone and does not ask the item for its own status: a filter generator counts as
// loaded in this list, while nullptr and other types do not.
int64_t KXCIGeneratorManager::statusForFile(const Ref<KXFile>& f) {
    return f && f->type() == kxfiletype::CIGenerator ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

// Copies the list before emptying it, because the manager needs the items for the purge after this
// directory has let them go.
void KXCIGeneratorManager::dropList() {
    std::vector<Ref<KXFile>> old = contents();
    replaceContents({}, false);
    KXFileManager::defaultManager()->purgeFiles(old);
}

void KXCIGeneratorManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    setStatus(kxfilestatus::Loading);
    // The old items must be purged before the lookups below. Purging later could take out items
    // just found for the new list, since the same names are looked up again.
    dropList();
    // Comes after dropList(), so turning filters off also clears a list filled earlier.
    if (ciDisabled()) return;
    auto manager = KXFileManager::defaultManager();
    std::vector<Ref<KXFile>> list;
    for (const auto& name : CIFilter::filterNamesInCategory(kGeneratorCategory)) {
        Ref<CIFilter> filter = CIFilter::filterWithName(name);
        if (!filter) {
            KXLog("\t\terr: couldn't create filter %s in %s", name.c_str(),
                  "-[KXCIGeneratorManager threadedLoadMethod]");
            continue;
        }
        Value attrs = filter->attributes();
        // A generator has to make its picture from nothing, so a filter that takes an image is
        // left out, as is one without a display name to show.
        if (cifilters::containsImageInput(attrs) || attrs[kCIAttributeFilterDisplayName].toString().empty()) {
            KXLog("err: Not listing filter %s because it has an image input", name.c_str());
            continue;
        }
        if (auto item = manager->lookupFileAtPathOfType(name, kxfiletype::CIGenerator)) list.push_back(item);
    }
    // The count is taken here because the list is moved from in the next step and its size cannot
    // be relied on afterwards.
    setExtendedFileDescription(
        "Format: CoreImage Manager\nDescription: Shows CoreImage based sources\n" +
        librarysources::contentsLine(list.size(), "CoreImage Sources", "No CoreImage Sources detected"));
    replaceContents(std::move(list), true);
}

void KXCIGeneratorManager::unload() {
    KXFile::unload();
    dropList();
    setStatus(kxfilestatus::NotLoaded);
}

// Does not load in place: the directory goes on the loading queue, and threadedLoadMethod()
// rebuilds the list when its turn comes.
void KXCIGeneratorManager::refresh() {
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

// ----- the FFGL source list -----

KXFileClass KXFFGLSourceManager::fileClass() {
    return managerClass<KXFFGLSourceManager>("KXFFGLSourceManager", "FFGL Source Manager",
                                             kxfiletype::FFGLSourceManager, "/FreeFrame");
}

Ref<KXFFGLSourceManager> KXFFGLSourceManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXFFGLSourceManager initWithPath:]");
        return nullptr;
    }
    auto m = makeKind<KXFFGLSourceManager>("KXFFGLSourceManager", [&](KXFFGLSourceManager& f) {
        f.initWithPath(path);
        f.setFileName("FreeFrame");
    });
    // Plug-ins that become known after an earlier load reach the list through this notice, which
    // queues another load.
    m->observe(kFFGLPluginRemoteXPCFinishedLoading, [](KXSourceManager& s) { s.refresh(); });
    return m;
}

void KXFFGLSourceManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::FFGLSourceManager);
    hasContents_ = true;
}

int64_t KXFFGLSourceManager::statusForFile(const Ref<KXFile>& f) {
    return f && f->type() == kxfiletype::FFGLSource ? kxfilestatus::Loaded : kxfilestatus::NotLoaded;
}

void KXFFGLSourceManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    // Unlike the filter list, the old items are released without a purge: the new ones are made
    // directly from their descriptions, not looked up in the file manager.
    replaceContents({}, false);
    std::vector<Ref<KXFile>> list;
    // The name in the map key is not used; createWithPluginDict() reads it from the description
    // and returns nullptr if it or the path is missing, which skips that plug-in. A result that is
    // not a dictionary gives an empty list.
    Value plugins = FFGLPluginUniversal::sourcePluginDictsByName();
    if (plugins.isDictionary())
        for (const auto& [name, dict] : plugins.asDictionary())
            if (auto item = KXFFGLSourceFile::createWithPluginDict(dict)) list.push_back(item);
    setExtendedFileDescription("Format: FFGL Manager\nDescription: Shows installed FFGL Source plugins\n" +
                               librarysources::contentsLine(list.size(), "FFGL Sources", "No FFGL Sources detected"));
    replaceContents(std::move(list), true);
}

void KXFFGLSourceManager::unload() {
    KXFile::unload();
    replaceContents({}, false);
    setStatus(kxfilestatus::NotLoaded);
}

void KXFFGLSourceManager::refresh() {
    KXFile::refresh();
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXCIGeneratorFile, "KXFile", nullptr, (kxkinds::entry(KXCIGeneratorFile::fileClass(), 180)))
JEXO_REGISTER_KIND(KXCIGeneratorManager, "KXFile", nullptr, (kxkinds::entry(KXCIGeneratorManager::fileClass(), 210)))
JEXO_REGISTER_KIND(KXFFGLSourceFile, "KXFile", nullptr, (kxkinds::entry(KXFFGLSourceFile::fileClass(), 220)))
JEXO_REGISTER_KIND(KXFFGLSourceManager, "KXFile", nullptr, (kxkinds::entry(KXFFGLSourceManager::fileClass(), 270)))
