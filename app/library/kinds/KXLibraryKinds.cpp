/*
 * Gathers the class records of the library's kinds into one ordered list and gives each the
 * metadata predicate that finds its files. builtInClasses is the way in: it takes the list from
 * registryOrder, then fetches a predicate for each record by class name, so that name is the link
 * between the two tables. A few entries are stubs, which hold a place in the list but claim no
 * file. The records are built anew on each call, while the predicate table is built once and kept.
 */
#include "app/library/kinds/KXLibraryKinds.h"

#include <map>

#include "app/library/kinds/KXAVFFile.h"
#include "app/library/kinds/KXCIGeneratorFile.h"
#include "app/library/kinds/KXDrivesManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXFileCollection.h"
#include "app/library/kinds/KXFolder.h"
#include "app/library/kinds/KXISFGeneratorFile.h"
#include "app/library/kinds/KXImageFile.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/library/kinds/KXQCFile.h"
#include "app/library/kinds/KXRootFile.h"
#include "app/library/kinds/KXSearchFile.h"
#include "app/library/kinds/KXSynopsisFileManager.h"
#include "app/library/kinds/KXTextFileManager.h"
#include "app/library/kinds/KXWebFile.h"
#include "app/library/live/KXDisplayInputFile.h"
#include "app/library/live/KXLiveInputManager.h"
#include "app/library/live/KXPluginReceiverFile.h"
#include "app/library/live/KXReceiverFile.h"
#include "app/library/live/KXSyphonServerFile.h"
#include "app/library/live/KXWindowInputs.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/library/thumbnails/KXThumbnailCache.h"
#include "platform/metadata/KXMetadataItem.h"

namespace librarykinds {
namespace {

// Makes a record for a kind that has a name and type number but no class here. Both canInit tests
// answer false, so it is not chosen for a file by inspection; the create functions still work for
// a caller that picks the kind itself, and they produce a stub item carrying the class name.
KXFileClass stub(const char* className, const char* kind, int64_t type, bool typeChecked) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.allowTypeCheck = typeChecked;
    // The lambdas capture a std::string, so they own the name and do not depend on how long the
    // className pointer stays valid.
    std::string name = className;
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [name](const std::string& path) { return KXFile::createStubWithPath(name, path); };
    c.createWithMetadataItem = [name](const Ref<KXMetadataItem>& item) {
        return item ? KXFile::createStubWithPath(name, item->path()) : nullptr;
    };
    return c;
}

// "(key IN[cd] 'a') OR (key IN[cd] 'b') ...".
std::string inAny(const char* key, std::initializer_list<const char*> values) {
    std::string out;
    for (const char* v : values) {
        if (!out.empty()) out += " OR ";
        // Values are placed between the single quotes as they are, so none of them may contain a
        // quote. The [cd] makes the match ignore case and diacritics.
        out += std::string("(") + key + " IN[cd] '" + v + "')";
    }
    return out;
}

// The kinds' predicates over metadata attributes; the others match nothing.
std::string kindPredicateFor(const std::string& className) {
    // Keys must equal the className in the kind's record letter for letter. Most entries test a
    // type identifier; the Flash and Vuo ones compare the kind's display text instead. The still
    // image entry looks at the whole type tree, so it matches GIF files too, beside the GIF kind's
    // own entry.
    static const std::map<std::string, std::string> predicates{
        {"KXFolder", inAny("kMDItemContentType", {"public.folder"})},
        {"KXMediaPage", inAny("kMDItemContentTypeTree", {"com.tallok.jexo-mediapage"})},
        {"KXFileClip", inAny("kMDItemContentTypeTree", {"com.tallok.jexo-clipfile"})},
        {"KXFileCollection", inAny("kMDItemContentTypeTree", {"com.tallok.jexo-filecollection"})},
        {"KXQCFile", inAny("kMDItemContentType", {"com.apple.quartz-composer-composition"})},
        {"KXAVFFile", inAny("kMDItemContentType",
                            {"com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4v-video", "public.mp3",
                             "com.microsoft.waveform-audio", "com.apple.protected-mpeg-4-video", "public.aifc-audio"})},
        {"KXGIFFile", inAny("kMDItemContentType", {"com.compuserve.gif"})},
        {"KXPDFFile", inAny("kMDItemContentType", {"com.adobe.pdf"})},
        {"KXImageFile", inAny("kMDItemContentTypeTree", {"public.image"})},
        {"KXTextFile", inAny("kMDItemContentType", {"public.plain-text", "public.rtf"})},
        {"KXWebFile", inAny("kMDItemContentType", {"com.apple.webarchive", "public.html"})},
        {"KXFlashFile", inAny("kMDItemKind", {"Shockwave Flash Movie", "Adobe Flash Document"})},
        {"KXISFGeneratorFile", inAny("kMDItemContentType", {"org.khronos.glsl.fragment-shader"})},
        {"KXVuoGeneratorFile", inAny("kMDItemKind", {"Vuo Composition"})},
    };
    auto it = predicates.find(className);
    // A class without an entry gets a predicate that is false for any item, as "KXNDIClientFile"
    // does. A new kind that should be found by search therefore needs a line in the table; leaving
    // it out raises no error.
    return it == predicates.end() ? std::string("FALSEPREDICATE") : it->second;
}

}  // namespace

// Every kind, registry order, without the kind predicates.
static std::vector<KXFileClass> registryOrder() {
    using namespace kxfiletype;
    // Order matters where two kinds accept the same item. A GIF's type tree also contains
    // "public.image", so KXGIFFile stands ahead of KXImageFile, in step with their registered
    // ranks of 70 and 90; a caller that takes the first match would otherwise get a still image.
    return {
        KXFolder::fileClass(),
        KXDrivesManager::fileClass(),
        KXMediaPage::fileClass(),
        KXFileClip::fileClass(),
        KXQCFile::fileClass(),
        KXAVFFile::fileClass(),
        KXGIFFile::fileClass(),
        KXPDFFile::fileClass(),
        KXImageFile::fileClass(),
        KXTextFile::fileClass(),
        KXWebFile::fileClass(),
        KXFlashFile::fileClass(),
        KXISFGeneratorFile::fileClass(),
        stub("KXNDIClientFile", "NDI\u00ae Client", NDIClient, false),
        KXVuoGeneratorFile::fileClass(),
        KXISFGeneratorManager::fileClass(),
        KXPluginReceiverFile::fileClass(),
        KXCIGeneratorFile::fileClass(),
        KXLiveInputDevice::fileClass(),
        KXLiveInputManager::fileClass(),
        KXCIGeneratorManager::fileClass(),
        KXFFGLSourceFile::fileClass(),
        KXFileCollection::fileClass(),
        KXSearchFile::fileClass(),
        KXReceiverFile::fileClass(),
        KXReceiverFileManager::fileClass(),
        KXFFGLSourceManager::fileClass(),
        KXPageController::fileClass(),
        KXQCSourceManager::fileClass(),
        KXWebBookmarksManager::fileClass(),
        KXTextFileManager::fileClass(),
        KXWindowInputFile::fileClass(),
        KXWindowInputFileManager::fileClass(),
        stub("KXBlackMagicInputFile", "BlackMagic Input", BlackMagicInput, false),
        KXDisplayInputFile::fileClass(),
        KXDisplayInputFileManager::fileClass(),
        stub("KXNDIClientFileManager", "NDI\u00ae", NDIClientManager, false),
        KXVuoGeneratorManager::fileClass(),
        KXSyphonServerFile::fileClass(),
        KXSyphonFileManager::fileClass(),
        KXPluginReceiverFileManager::fileClass(),
        KXRootFile::fileClass(),
        KXSynopsisFileManager::fileClass(),
    };
}

std::vector<KXFileClass> builtInClasses() {
    std::vector<KXFileClass> classes = registryOrder();
    // This replaces whatever predicate a fileClass() may have set, so the table above has the last
    // word.
    for (auto& c : classes) c.kindPredicate = kindPredicateFor(c.className);
    return classes;
}

Value::Data cachedThumbForPath(const std::string& path) {
    // Reads the same global cache that the image and GIF load steps fill, so a thumbnail made by a
    // load can be found here by its path.
    return KXThumbnailCache::globalCache()->cachedThumbForPath(path);
}

}  // namespace librarykinds
