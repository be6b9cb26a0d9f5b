/*
 * Keeps a shared list of library items and finds them by exact path with a linear search.
 */
#include "app/players/items/KXFileManager.h"

Ref<KXFileManager> KXFileManager::defaultManager() {
    static Ref<KXFileManager> manager = makeObject<KXFileManager>();
    return manager;
}

Ref<KXFile> KXFileManager::fileAtPath(const std::string& path) { return fileAtPathOfType(path, 0); }

Ref<KXFile> KXFileManager::fileAtPathOfType(const std::string& path, int64_t type) {
    if (path.empty()) return nullptr;
    Ref<KXFileManager> manager = defaultManager();
    std::lock_guard lock(manager->lock_);
    // Type 0 accepts any kind. Registration does not reject duplicates, so the earliest registered
    // match wins.
    for (const Ref<KXFile>& item : manager->files_)
        if (item->filePath() == path && (type == 0 || item->type() == type)) return item;
    return nullptr;
}

std::vector<Ref<KXFile>> KXFileManager::filesAtPaths(const std::vector<std::string>& paths) {
    std::vector<Ref<KXFile>> found;
    // The lock is taken afresh for each path; holding lock_ here would deadlock on the default
    // manager. Unknown paths are skipped, so results may not line up with the input.
    for (const std::string& path : paths)
        if (Ref<KXFile> item = fileAtPath(path)) found.push_back(item);
    return found;
}

void KXFileManager::registerFile(const Ref<KXFile>& item) {
    std::lock_guard lock(lock_);
    if (item) files_.push_back(item);
}

void KXFileManager::removeAllFiles() {
    std::lock_guard lock(lock_);
    files_.clear();
}
