#pragma once
// Thumbnails of library items between runs: one JPEG per key in "FileThumbs" of the user
// folder, named by the MD5 of the key, and an index (thumbData_v2.plist) of the modification
// date each thumbnail belongs to. A thumbnail is valid only while that date equals the
// source's current one. Thumbnail files are written to a temporary in the folder and renamed
// over the target, so a crash or a second writer never leaves half a file behind.

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXThumbnailCache : public Object {
public:
    // The process-wide cache in the user folder, loaded on first use.
    static Ref<KXThumbnailCache> globalCache();
    // A cache in the given folder (its "FileThumbs" and index inside), loaded at once.
    static Ref<KXThumbnailCache> initWithFolder(const std::string& productFolder);

    // JPEG bytes for a file path, valid only for the file's current modification date.
    Value::Data cachedThumbForPath(const std::string& path);
    Value::Data cachedThumbForPathWithModificationDate(const std::string& key, double modDate);
    void cacheThumbForPath(const Value::Data& jpeg, const std::string& path);
    void cacheThumbForPathWithModificationDate(const Value::Data& jpeg, const std::string& key, double modDate);
    static std::optional<std::string> filenameForString(const std::string& key);

    void load();
    void save();
    size_t count() const;
    std::string thumbFolder() const { return productFolder_ + "/FileThumbs"; }
    std::string indexPath() const { return productFolder_ + "/thumbData_v2.plist"; }
    std::string legacyIndexPath() const { return productFolder_ + "/thumbData.plist"; }

protected:
    explicit KXThumbnailCache(std::string folder) : productFolder_(std::move(folder)) {}
    friend struct ::ObjectFactory;

private:
    const std::string productFolder_;
    mutable std::shared_mutex lock_;
    std::map<std::string, double> thumbModDateDict_;  // key → seconds since the reference date
};
