/*
 * Describes the folder kind and loads a folder's entries as child items. Loading collects the
 * visible names, sorts them, keeps those for which KXFile finds a kind and KXFileManager returns
 * an item, then publishes the finished list under contentsLock_; unload releases it.
 */
#include "app/library/KXFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/library/KXFileManager.h"
#include "platform/metadata/KXMetadataItem.h"

KXFileClass KXFolder::fileClass() {
    KXFileClass c;
    c.className = "KXFolder";
    c.kind = "Folder";
    c.type = kxfiletype::Folder;
    c.isDirectoryClass = true;
    c.supportedUTIs = {"public.folder"};
    c.mdSearchKindString = "(kMDItemContentTypeTree == \"public.folder\")";
    c.canInitWithPath = [](const std::string& path) {
        // stat follows symbolic links, so a link to a directory counts as a folder.
        struct stat st {};
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    c.createWithPath = [](const std::string& path) -> Ref<KXFile> { return createWithPath(path); };
    c.createWithMetadataItem = [](const Ref<KXMetadataItem>& item) -> Ref<KXFile> {
        return item ? createWithPath(item->path()) : nullptr;
    };
    return c;
}

Ref<KXFolder> KXFolder::createWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    return makeKind<KXFolder>("KXFolder", [&](KXFolder& f) { f.initWithPath(path); });
}

void KXFolder::generalInit() {
    KXFile::generalInit();
    setType(kxfiletype::Folder);
}

void KXFolder::threadedLoadMethod() {
    KXFile::threadedLoadMethod();
    std::string path = filePath();
    std::vector<std::string> names;
    // A directory that cannot be opened yields no names, so the folder ends up loaded with empty
    // contents.
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    // readdir promises no order. The comparison is by bytes, so "Zoo" comes before "apple".
    std::sort(names.begin(), names.end());
    std::vector<Ref<KXFile>> children;
    auto self = selfRef<Object>();
    for (const auto& n : names) {
        std::string child = path == "/" ? "/" + n : path + "/" + n;
        if (!KXFile::classForFileAtPath(child)) continue;
        if (auto f = KXFileManager::fileAtPath(child)) {
            f->addDelegate(self, false);
            children.push_back(f);
        }
    }
    std::lock_guard lock(contentsLock_);
    // The old list moves into children, which was declared before the lock, so its references are
    // dropped after the lock is released.
    contents_.swap(children);
    hasContents_ = true;
}

void KXFolder::unload() {
    KXFile::unload();
    releaseContents();
}
