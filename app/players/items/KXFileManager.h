#pragma once
// The items registered by path.

#include <mutex>
#include <string>
#include <vector>

#include "app/players/items/KXFile.h"

class KXFileManager : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<KXFileManager> defaultManager();
    // The registered item for the path (nullptr for none or an empty path).
    static Ref<KXFile> fileAtPath(const std::string& path);
    static Ref<KXFile> fileAtPathOfType(const std::string& path, int64_t type);
    std::vector<Ref<KXFile>> filesAtPaths(const std::vector<std::string>& paths);
    void registerFile(const Ref<KXFile>& item);
    void removeAllFiles();

protected:
    KXFileManager() = default;

private:
    std::mutex lock_;
    std::vector<Ref<KXFile>> files_;
};
