/*
 * Shows the image taps of plug-ins as library items and lists them in a directory. An item binds a
 * receiver to its path when it loads; from then on a refresh compares that receiver with its
 * sender, follows a new name or turns the item missing. The directory hears of tap changes by
 * notification, ignores taps of other types, and relists through the loading queue.
 */
#include "app/library/live/KXPluginReceiverFile.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXSourceIcons.h"
#include "platform/foundation/Log.h"

// ----- KXPluginReceiverFile -----

KXFileClass KXPluginReceiverFile::fileClass() {
    KXFileClass c =
        liveSourceClass<KXPluginReceiverFile>("KXPluginReceiverFile", "Plugin Receiver", kxfiletype::PluginReceiver);
    c.supportedFileExtensions = {"vide", "muxx"};
    c.canInitWithPath = [](const std::string& path) {
        // The name alone is not enough: a tap of another type fails here, which leaves the path to
        // the other kinds.
        auto tap = KXTapSend::findTapNamed(path);
        return tap && tap->type() == KXTapTypePlugin;
    };
    return c;
}

Ref<KXPluginReceiverFile> KXPluginReceiverFile::createWithPath(const std::string& path) {
    return makeAtPath<KXPluginReceiverFile>("KXPluginReceiverFile", path);
}

void KXPluginReceiverFile::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::PluginReceiver);
    setIsDiskBased(false);
    setSizingMode(-1);
    sourceicons::showByDefault(*this, "PluginIcon.png");
}

Ref<KXFile> KXPluginReceiverFile::parent() {
    if (auto dir = KXFileManager::defaultManager()->registeredFileAtPath("/Plugins")) return dir;
    return KXFile::parent();
}

// Runs in a fixed order: the inherited load, the path check, Loading, then the bind. An item
// without a path returns before its status is touched here.
void KXPluginReceiverFile::threadedLoadMethod() {
    if (isDeleted()) return;
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    if (path.empty()) return;
    setStatus(kxfilestatus::Loading);
    auto r = bindReceiver(path, false);
    // A receiver can exist while nothing sends under its name, so both the receiver and its sender
    // are checked.
    if (!r || !r->sender()) setStatus(kxfilestatus::Missing);
}

void KXPluginReceiverFile::refresh() {
    if (isDeleted()) return;
    auto r = receiver();
    // An item with no receiver has nothing to compare, so its status stays as it is.
    if (!r) return;
    if (auto bound = r->name(); bound && r->sender()) {
        followName(*bound);
        setStatus(kxfilestatus::Changed);
    } else {
        // The old status is read before it is overwritten, so delegates are told here only on the
        // step into Missing. If the sender is gone for two refreshes in a row, the first notifies
        // from this branch and the second does not.
        bool wasMissing = status() == kxfilestatus::Missing;
        setStatus(kxfilestatus::Missing);
        if (!wasMissing) notifyDelegatesFileDidChange();
    }
    updateStatus();
}

// ----- KXPluginReceiverFileManager -----

KXFileClass KXPluginReceiverFileManager::fileClass() {
    KXFileClass c = liveSourceClass<KXPluginReceiverFileManager>("KXPluginReceiverFileManager", "Plugin Receivers",
                                                                 kxfiletype::PluginReceiverManager);
    c.isDirectoryClass = true;
    c.canInitWithPath = [](const std::string& path) { return path == "plugins:/"; };
    return c;
}

Ref<KXPluginReceiverFileManager> KXPluginReceiverFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXPluginReceiverFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXPluginReceiverFileManager>(
        "KXPluginReceiverFileManager", [&](KXPluginReceiverFileManager& f) { f.initDirectory(path, "Plugins"); });
}

void KXPluginReceiverFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::PluginReceiverManager);
    sourceicons::showByDefault(*this, "PluginIcon.png");
    observe(kKXTapSendArrayChangedNotification, [this](const Notification& n) {
        // The cast gives null for a notification without an object as well as for one about
        // something else; both are ignored.
        auto tap = std::dynamic_pointer_cast<KXTapSend>(n.object);
        if (!tap || tap->type() != KXTapTypePlugin) return;
        // The mark comes before the status test. A tap that appears while the directory is still
        // loading triggers no refresh here, but the mark makes that listing run again.
        noteSourcesChanged();
        if (status() == kxfilestatus::Loaded) refresh();
    });
}

void KXPluginReceiverFileManager::refresh() {
    if (isDeleted()) return;
    KXFile::refresh();
    // The base refresh is followed by an explicit place in the loading queue, where the listing is
    // made anew.
    KXFileManager::defaultManager()->addFileToLoadingQueue(selfRef<KXFile>());
}

std::vector<std::string> KXPluginReceiverFileManager::sourcePaths() const {
    // No result from the tap query is treated as an empty list.
    return KXTapSend::tapNamesMatchingType(KXTapTypePlugin).value_or(std::vector<std::string>{});
}

KXLiveSourceDirectory::Texts KXPluginReceiverFileManager::texts() const {
    return {"Format: Plugin Image Generators\n",
            "Description: Shows a list of active JEXO plugins with published images\n",
            "Contents: %d Plugin Image Generators\n", "Contents: No active Plugin Image Generators detected\n"};
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXPluginReceiverFile, "KXFile", nullptr, (kxkinds::entry(KXPluginReceiverFile::fileClass(), 170)))
JEXO_REGISTER_KIND(KXPluginReceiverFileManager, "KXFile", nullptr,
                   (kxkinds::entry(KXPluginReceiverFileManager::fileClass(), 410)))
