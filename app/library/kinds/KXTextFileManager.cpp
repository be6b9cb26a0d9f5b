/*
 * Builds a directory of two in-memory text items. Each load looks both up by their fixed paths,
 * resets their text and hands them to replaceContents, with the manager as their delegate so that
 * their loads reach its own delegates.
 */
#include "app/library/kinds/KXTextFileManager.h"

#include "app/library/items/KXFileKinds.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXPDFFile.h"
#include "platform/foundation/Log.h"

KXFileClass KXTextFileManager::fileClass() {
    return managerClass<KXTextFileManager>("KXTextFileManager", "Text Files", kxfiletype::TextFileManager, "/Text");
}

Ref<KXTextFileManager> KXTextFileManager::createWithPath(const std::string& path) {
    if (path.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXTextFileManager initWithPath:]");
        return nullptr;
    }
    return makeKind<KXTextFileManager>("KXTextFileManager", [&](KXTextFileManager& f) { f.initWithPath(path); });
}

void KXTextFileManager::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::TextFileManager);
}

int64_t KXTextFileManager::statusForFile(const Ref<KXFile>& child) {
    // A missing child also counts as loaded and cached, because the test is true only for a child
    // that exists and is on disk.
    return child && child->isDiskBased() ? kxfilestatus::NotLoaded : kxfilestatus::LoadedAndCached;
}

void KXTextFileManager::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    if (filePath().empty()) return;
    setStatus(kxfilestatus::Loading);
    auto manager = KXFileManager::defaultManager();
    std::vector<Ref<KXFile>> list;
    const std::pair<const char*, std::string> texts[] = {{kNewTextPath, ""},
                                                         {kLoremIpsumPath, KXTextFile::loremIpsum()}};
    for (const auto& [path, text] : texts) {
        Ref<KXFile> item = manager->lookupFileAtPathOfType(path, kxfiletype::Text);
        // A text whose item cannot be made is left out and the other is still listed.
        if (!item) continue;
        // Must be cleared for the list to keep the item: statusForFile reports a disk-based child
        // as not loaded.
        if (auto t = std::dynamic_pointer_cast<KXTextFile>(item)) t->setIsDiskBased(false);
        // Written at every load, so anything typed into the item since the last one is replaced.
        item->setAttribute(Value(text), "TXTString");
        list.push_back(item);
    }
    replaceContents(std::move(list), true);
}

// Registry order: the ranks place these kinds among the others (see KXFileKinds.h).
JEXO_REGISTER_KIND(KXTextFileManager, "KXFile", nullptr, (kxkinds::entry(KXTextFileManager::fileClass(), 310)))
