/*
 * Makes library items of Quartz Composer and Vuo compositions and fills the folder listings that
 * show them. The setting behind KXQCFile::disabled() runs through the Quartz Composer half: it
 * marks items Missing, skips their loading and empties their listing. A listing's load walks the
 * search folders, filters the paths, has the file manager supply the items, then sorts and
 * publishes them. An item counts as built in when the listing of its kind holds it.
 */
#include "app/library/kinds/KXQCFile.h"

#include <algorithm>

#include "app/effects/core/CIQCWarningView.h"
#include "app/foundation/additions/FileAdditions.h"
#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXPaths.h"
#include "app/render/services/RenderContext.h"
#include "kits/glkit/GLKitResources.h"
#include "kits/vuokit/KXVuoComposition.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/ThreadPriority.h"
#include "platform/bufferpool/CompositionLimits.h"
#include "platform/bufferpool/KXQCComposition.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"
#include "platform/metadata/KXMetadataItem.h"

namespace {

// The length test comes first because the subtraction would wrap for a tail longer than s, and
// compare() would throw.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the manager item at `path` lists the item.
bool listedBy(const char* path, int64_t type, const KXFile& item) {
    // The type is checked as well, so an item of another kind registered at that path gives false,
    // as does none.
    Ref<KXFile> manager = KXFileManager::defaultManager()->registeredFileAtPath(path);
    if (!manager || manager->type() != type) return false;
    // Objects are compared and not paths: a second item for the same file does not count as
    // listed.
    for (auto& f : manager->contents())
        if (f.get() == &item) return true;
    return false;
}

// Fills in what both composition kinds have in common. The callbacks capture nothing and reach the
// kind through T's static functions; the callers add canInitWithMetadataItem, where the kinds
// differ.
template <class T>
KXFileClass compositionClass(const char* className, const char* kind, int64_t type, const char* ext,
                             std::vector<std::string> utis, const char* search) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.supportedFileExtensions = {ext};
    c.supportedUTIs = std::move(utis);
    c.mdSearchKindString = search;
    c.canInitWithPath = [](const std::string& path) { return T::canInitWithPath(path); };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return T::createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return T::createWithMetadataItem(item);
    };
    return c;
}

}  // namespace

// ----- Quartz Composer compositions -----

bool KXQCFile::canInitWithPath(const std::string& path) { return kxpath::lowerExtension(path) == "qtz"; }

bool KXQCFile::disabled() { return CIQCWarningView::warningType() == kCIQCWarningDisabled; }

KXFileClass KXQCFile::fileClass() {
    KXFileClass c = compositionClass<KXQCFile>("KXQCFile", "Quartz Composer", kxfiletype::QuartzComposer, "qtz",
                                               {"com.apple.quartz-composer-composition"},
                                               "(kMDItemContentType = \"com.apple.quartz-composer-composition\"cd)");
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) {
        return librarysources::attributeContainsAny(item, "kMDItemContentType",
                                                    {"com.apple.quartz-composer-composition"});
    };
    return c;
}

Ref<KXQCFile> KXQCFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXQCFile initWithPath:]");
        return nullptr;
    }
    auto f = makeKind<KXQCFile>("KXQCFile", [&](KXQCFile& q) { q.initWithPath(path); });
    // While disabled the item is still returned, not null, so callers have to look at its status.
    // Setting it after initWithPath() makes Missing the status that stays.
    if (disabled()) f->setStatus(kxfilestatus::Missing);
    return f;
}

Ref<KXQCFile> KXQCFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    if (!item) return nullptr;
    auto f = makeKind<KXQCFile>("KXQCFile", [&](KXQCFile& q) { q.initWithMetadataItem(item); });
    if (disabled()) f->setStatus(kxfilestatus::Missing);
    return f;
}

// Returns the reason a file cannot be used, worded as part of a sentence, and nullopt when it can.
// A vuo file has to contain the word digraph; any other file has to be a property list with a
// dictionary at the top.
std::optional<std::string> KXQCFile::unreadableComposition(const std::string& path) {
    std::string error;
    bool tooLarge = false;
    const std::optional<std::string> bytes =
        regularfile::read(path, compositionlimits::kMaxFileBytes, &error, &tooLarge);
    if (!bytes && tooLarge)
        return "it is larger than the " + regularfile::sizeText(compositionlimits::kMaxFileBytes) +
               " a composition may be";
    // The read has already failed; isRegular() just chooses the message, so a folder is named as
    // what it is.
    if (!bytes) return regularfile::isRegular(path) ? error : "it is not a regular file";
    if (kxpath::lowerExtension(path) == "vuo")
        return bytes->find("digraph") == std::string::npos ? std::optional<std::string>("it holds no Vuo composition")
                                                           : std::nullopt;
    const std::optional<Value> v = plist::parse(Value::Data(bytes->begin(), bytes->end()), &error);
    if (!v) return "it holds no Quartz Composer composition (" + error + ")";
    if (!v->isDictionary()) return std::string("it holds no Quartz Composer composition");
    return std::nullopt;
}

// A null Value covers each failure: unreadable, over the size limit, no property list, or one
// whose top is no dictionary. unreadableComposition() gives the reason.
Value KXQCFile::compositionWithFile(const std::string& path) {
    std::string bytes;
    if (!librarysources::readSmallFile(path, compositionlimits::kMaxFileBytes, &bytes)) return Value();
    std::optional<Value> v = plist::parse(Value::Data(bytes.begin(), bytes.end()));
    return v && v->isDictionary() ? *v : Value();
}

void KXQCFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::QuartzComposer);
    setAttribute(Value::dictionary(), "uiBuilderQC");
    setAttribute(Value::dictionary(), "kKXMediaPlayerQCLocalPresetItemAttribute");
}

// The base check is skipped while Quartz Composer is disabled, so it cannot replace Missing with
// another status.
void KXQCFile::updateStatus() {
    if (disabled()) {
        setStatus(kxfilestatus::Missing);
        return;
    }
    KXFile::updateStatus();
}

// Relies on the numeric order of the warning constants: caution and whatever ranks above it show
// the warning.
bool KXQCFile::showWarning() const { return CIQCWarningView::warningType() >= kCIQCWarningCaution; }

int64_t KXQCFile::statusForFile(const Ref<KXFile>&) {
    return disabled() ? kxfilestatus::Missing : kxfilestatus::NotLoaded;
}

bool KXQCFile::isBuiltInFile() const { return listedBy("/QCSources", kxfiletype::QCSourceManager, *this); }

// A disabled or deleted item returns early and posts no finish notice here. Otherwise one is
// posted even when the path is empty or the file holds no composition.
void KXQCFile::threadedLoadMethod() {
    if (disabled()) return;
    threadpriority::BackgroundScope background;
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    const std::string path = filePath();
    if (path.empty()) {
        KXLog("err: QC file path was nil or empty on threaded load");
        setStatus(kxfilestatus::Missing);
    } else {
        // The file is parsed just to see whether it is a composition, and the result is not kept.
        // One that fails gets no description but still goes on to the icon.
        Value comp = compositionWithFile(path);
        if (!comp.isNull()) setExtendedFileDescription("Format: Quartz Composer\n");
        // No composition renderer: the icon is only ever the cached one.
        librarysources::useCachedIcon(*this);
    }
    librarysources::postDidFinishLoad(selfRef<KXFile>());
}

void KXQCFile::unload() {
    KXFile::unload();
    setStatus(kxfilestatus::NotLoaded);
}

// ----- Vuo compositions -----

bool KXVuoGeneratorFile::canInitWithPath(const std::string& path) { return kxpath::lowerExtension(path) == "vuo"; }

KXFileClass KXVuoGeneratorFile::fileClass() {
    KXFileClass c =
        compositionClass<KXVuoGeneratorFile>("KXVuoGeneratorFile", "VUO Generator", kxfiletype::VuoGenerator, "vuo", {},
                                             "(kMDItemKind = \"Vuo Composition\"cd)");
    // This kind registers no type identifiers, so the extension in the path decides.
    c.canInitWithMetadataItem = [](const KXMetadataItem& item) { return canInitWithPath(item.path()); };
    return c;
}

Ref<KXVuoGeneratorFile> KXVuoGeneratorFile::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXVuoGeneratorFile initWithPath:]");
        return nullptr;
    }
    return makeKind<KXVuoGeneratorFile>("KXVuoGeneratorFile", [&](KXVuoGeneratorFile& f) {
        f.initWithPath(path);
        // Set after initWithPath(), so this is the name that stays: /a/Waves.vuo is shown as
        // Waves.
        f.setFileName(kxpath::deletingExtension(kxpath::lastComponent(path)));
    });
}

Ref<KXVuoGeneratorFile> KXVuoGeneratorFile::createWithMetadataItem(const Ref<KXMetadataItem>& item) {
    // The path is required here as well, because the file name is made from it.
    if (!item || item->path().empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXVuoGeneratorFile initWithMetadataItem:]");
        return nullptr;
    }
    return makeKind<KXVuoGeneratorFile>("KXVuoGeneratorFile", [&](KXVuoGeneratorFile& f) {
        f.initWithMetadataItem(item);
        f.setFileName(kxpath::deletingExtension(kxpath::lastComponent(item->path())));
    });
}

void KXVuoGeneratorFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::VuoGenerator);
    setAttribute(Value::dictionary(), "uiBuilderVUO");
    setAttribute(Value::dictionary(), "vuoLclPrestAttrib");
    setExtendedFileDescription("Format: Vuo");
}

bool KXVuoGeneratorFile::isBuiltInFile() const {
    return listedBy("/VuoSources", kxfiletype::VuoGeneratorManager, *this);
}

// Checks the composition but does not keep it: what stays is its protocol number, 0 when the file
// could not be read or opened. An image generator returns without a message; the rest are logged,
// and those with published ports may also bring up an alert.
void KXVuoGeneratorFile::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    const std::string path = filePath();
    const std::optional<std::string> text = glkit::readTextFile(path);
    const Ref<KXVuoComposition> comp = text ? KXVuoComposition::initWithPathAndText(path, *text) : nullptr;
    protocol_.store(comp ? comp->protocol() : 0);
    if (comp && comp->conformsToVuoProtocol(KXVuoProtocolImageGenerator)) return;
    // A file without published ports is no composition that opened: it is only logged.
    if (comp && (!comp->publishedInputPorts().empty() || !comp->publishedOutputPorts().empty())) {
        const std::string message =
            "The Vuo composition you are trying to load (" + path + ") doesn't support the Image Generator protocol!";
        // The alert belongs on the main thread. The message is captured by value because this
        // method may have returned before the block runs.
        dispatch::async(dispatch::main(), [message] {
            if (!RenderContext::willFullscreenHideAModal())
                KXRunAlertPanel("Problem loading composition", message, "Whoops!");
        });
    }
    KXLog("\t\terr: vuo composition loaded as file did not match generator protocol - %s", path.c_str());
}

// ----- the folder listings -----

void KXCompositionSourceManager::threadedLoadMethod() {
    // The listing steps shared by the source managers, which supply their own tests, texts and
    // follow-up. The new list is built aside and put in place in one call, so the loop does not
    // touch the old contents.
    KXFile::threadedLoadMethod();
    if (!mayList()) {
        // Emptied and not just left alone, since a listing filled earlier has to lose its items
        // once listing is no longer allowed.
        replaceContents({}, true);
        return;
    }
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    auto manager = KXFileManager::defaultManager();
    std::vector<Ref<KXFile>> list;
    for (const auto& folder : defaultSearchPaths()) {
        std::vector<std::string> names =
            files::fullPathDirectoryContentsAtPath(folder).value_or(std::vector<std::string>{});
        // Reached even when the folder could not be read, because the line above turns that into
        // an empty list of names.
        watchFolder(folder);
        for (const auto& path : names) {
            // The visibility test goes first because accepts() may have to read and parse the
            // file.
            if (!files::fileVisibleAtPath(path) || !accepts(path)) continue;
            Ref<KXFile> item = manager->lookupFileAtPathOfType(path, itemType());
            if (!item || item->type() != itemType()) continue;
            item->addLocalizedPath(localizedPrefix() + item->fileName());
            list.push_back(item);
        }
    }
    const bool ignoreCase = sortIgnoringCase();
    // A stable sort keeps equal names in the order of the search folders. Ignoring case puts alpha
    // before Zed; otherwise capitals come first and Zed precedes alpha.
    std::stable_sort(list.begin(), list.end(), [ignoreCase](const Ref<KXFile>& a, const Ref<KXFile>& b) {
        return ignoreCase ? kxpath::lowerCase(a->fileName()) < kxpath::lowerCase(b->fileName())
                          : a->fileName() < b->fileName();
    });
    // Counted before the move below, after which the list's size cannot be relied on.
    const size_t count = list.size();
    setExtendedFileDescription(describe(count));
    replaceContents(std::move(list), true);
    listed(count);
}

KXFileClass KXQCSourceManager::fileClass() {
    return managerClass<KXQCSourceManager>("KXQCSourceManager", "Quartz Composer Sources", kxfiletype::QCSourceManager,
                                           "/QCSources");
}

Ref<KXQCSourceManager> KXQCSourceManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXQCSourceManager initWithPath:]");
        return nullptr;
    }
    auto m = makeKind<KXQCSourceManager>("KXQCSourceManager", [&](KXQCSourceManager& f) {
        f.initWithPath(path);
        f.setFileName("QC Sources");
    });
    // The callbacks get the manager as an argument and capture nothing, so they hold no reference
    // that would keep it alive.
    m->observe("KXUserPathChangedNotification", [](KXSourceManager& s) { s.refreshIfLoaded(); });
    // A change of the warning setting can change what mayList() answers, so the list has to be
    // made again.
    m->observe(kCIQCWarningNotification, [](KXSourceManager& s) { s.refreshIfLoaded(); });
    return m;
}

void KXQCSourceManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::QCSourceManager);
}

std::string KXQCSourceManager::emptyDirectoryString() const {
    // Tested first because a disabled listing is empty too, and its status would give the wrong
    // reason.
    if (KXQCFile::disabled()) return "Quartz Composer Sources Disabled \u2013\u00a0See Render Preferences";
    if (status() == kxfilestatus::Loaded) return "No Quartz Composer Sources Installed";
    return "Loading Quartz Composer Sources List...";
}

// Goes from cheap to costly: the name, then a size-limited parse, then opening the composition to
// learn its mode. The parse keeps files that are no dictionary away from KXQCComposition. A name
// such as Waves~.qtz is refused although its extension fits.
bool KXQCSourceManager::accepts(const std::string& path) const {
    if (endsWith(path, "~.qtz") || !KXQCFile::canInitWithPath(path)) return false;
    if (KXQCFile::compositionWithFile(path).isNull()) return false;
    // Composition modes and transitions are no sources. An image input is one more video input
    // of the source's panel, so a composition with one is listed.
    const Ref<KXQCComposition> comp = KXQCComposition::initWithFile(path);
    return comp && !comp->isCompositionMode() && !comp->isTransitionMode();
}

bool KXQCSourceManager::mayList() { return !KXQCFile::disabled(); }

std::string KXQCSourceManager::describe(size_t count) const {
    return "Format: QuartzComposer source Manager\nDescription: Shows installed QuartzComposer based sources\n" +
           librarysources::contentsLine(count, "QuartzComposer Sources",
                                        "No installed QuartzComposer Sources detected");
}

KXFileClass KXVuoGeneratorManager::fileClass() {
    return managerClass<KXVuoGeneratorManager>("KXVuoGeneratorManager", "Vuo Sources", kxfiletype::VuoGeneratorManager,
                                               "/VuoSources");
}

Ref<KXVuoGeneratorManager> KXVuoGeneratorManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXVuoGeneratorManager initWithPath:]");
        return nullptr;
    }
    auto m = makeKind<KXVuoGeneratorManager>("KXVuoGeneratorManager", [&](KXVuoGeneratorManager& f) {
        f.initWithPath(path);
        f.setFileName("Vuo Sources");
    });
    m->observe("KXUserPathChangedNotification", [](KXSourceManager& s) { s.refreshIfLoaded(); });
    return m;
}

// The answer is kept by KXFileManager and not by this manager; listed() calls offerVuoSources()
// after a load that found something.
bool KXVuoGeneratorManager::showVuoSources() { return KXFileManager::vuoSourcesOffered(); }

void KXVuoGeneratorManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::VuoGeneratorManager);
}

std::string KXVuoGeneratorManager::describe(size_t count) const {
    return "Format: Vuo Generators\nDescription: Shows a list of installed Vuo Generators\n" +
           librarysources::contentsLine(count, "Vuo Generators", "No active Vuo Generators detected");
}

// With no items nothing is called, so an earlier offer is not taken back here when the folders
// become empty.
void KXVuoGeneratorManager::listed(size_t count) {
    if (count > 0) KXFileManager::offerVuoSources();
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXQCFile, "KXFile", nullptr,
                   (kxkinds::entry(KXQCFile::fileClass(), 50,
                                   kxkinds::anyOf("kMDItemContentType", {"com.apple.quartz-composer-composition"}))))
JEXO_REGISTER_KIND(KXVuoGeneratorFile, "KXFile", nullptr,
                   (kxkinds::entry(KXVuoGeneratorFile::fileClass(), 150,
                                   kxkinds::anyOf("kMDItemKind", {"Vuo Composition"}))))
JEXO_REGISTER_KIND(KXQCSourceManager, "KXFile", nullptr, (kxkinds::entry(KXQCSourceManager::fileClass(), 290)))
JEXO_REGISTER_KIND(KXVuoGeneratorManager, "KXFile", nullptr, (kxkinds::entry(KXVuoGeneratorManager::fileClass(), 380)))
