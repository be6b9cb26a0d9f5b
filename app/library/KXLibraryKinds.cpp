/*
 * Builds the table of built-in library kinds and forwards thumbnail lookups to the global cache.
 * Kinds with a class supply their own entry through fileClass; the others get one from stub, which
 * keeps their name and type in the table. An entry is a set of data and callbacks, so code that
 * reads the table can test a path or create an item without knowing the class behind it.
 */
#include "app/library/KXLibraryKinds.h"

#include "app/library/KXAVFFile.h"
#include "app/library/KXCIGeneratorFile.h"
#include "app/library/KXDrivesManager.h"
#include "app/library/KXFileClip.h"
#include "app/library/KXFileCollection.h"
#include "app/library/KXFolder.h"
#include "app/library/KXISFGeneratorFile.h"
#include "app/library/KXImageFile.h"
#include "app/library/KXLiveInputManager.h"
#include "app/library/KXMediaPage.h"
#include "app/library/KXPDFFile.h"
#include "app/library/KXPageController.h"
#include "app/library/KXQCFile.h"
#include "app/library/KXReceiverFile.h"
#include "app/library/KXRootFile.h"
#include "app/library/KXSearchFile.h"
#include "app/library/KXSynopsisFileManager.h"
#include "app/library/KXTextFileManager.h"
#include "app/library/KXThumbnailCache.h"
#include "app/library/KXWebFile.h"
#include "app/library/KXWindowInputs.h"
#include "platform/metadata/KXMetadataItem.h"

namespace librarykinds {
namespace {

// Makes an entry for a kind without a class of its own. Both canInit callbacks answer false, so
// such a kind does not claim a path or metadata item by itself; the create callbacks still work
// for a caller that has already chosen the entry, and pass the class name on to
// KXFile::createStubWithPath.
KXFileClass stub(const char* className, const char* kind, int64_t type, bool typeChecked) {
    KXFileClass c;
    c.className = className;
    c.kind = kind;
    c.type = type;
    c.allowTypeCheck = typeChecked;
    // The create callbacks outlive this call, so they capture a string copy by value instead of
    // depending on the lifetime of the className pointer.
    std::string name = className;
    c.canInitWithPath = [](const std::string&) { return false; };
    c.canInitWithMetadataItem = [](const KXMetadataItem&) { return false; };
    c.createWithPath = [name](const std::string& path) { return KXFile::createStubWithPath(name, path); };
    c.createWithMetadataItem = [name](const Ref<KXMetadataItem>& item) {
        // A null item gives a null result, since its path could not be read.
        return item ? KXFile::createStubWithPath(name, item->path()) : nullptr;
    };
    return c;
}

}  // namespace

std::vector<KXFileClass> builtInClasses() {
    using namespace kxfiletype;
    // A directory kind and the kind of its items are separate rows, such as KXReceiverFileManager
    // and KXReceiverFile. The vector is filled from an initializer list, which copies every entry
    // with its strings and callbacks, and this happens on each call, so keep the result instead of
    // calling repeatedly.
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
        stub("KXPluginReceiverFile", "Plugin Receiver", PluginReceiver, false),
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
        stub("KXDisplayInputFile", "Display Input", DisplayInput, false),
        stub("KXDisplayInputFileManager", "Display Inputs", DisplayInputManager, false),
        stub("KXNDIClientFileManager", "NDI\u00ae", NDIClientManager, false),
        KXVuoGeneratorManager::fileClass(),
        stub("KXSyphonServerFile", "Syphon Server", SyphonServer, false),
        stub("KXSyphonFileManager", "Syphon", SyphonManager, false),
        stub("KXPluginReceiverFileManager", "Plugin Receivers", PluginReceiverManager, false),
        KXRootFile::fileClass(),
        KXSynopsisFileManager::fileClass(),
    };
}

Value::Data cachedThumbForPath(const std::string& path) {
    // The path goes on unchecked; what an empty path or a missing thumbnail gives is decided by
    // the cache.
    return KXThumbnailCache::globalCache()->cachedThumbForPath(path);
}

}  // namespace librarykinds
