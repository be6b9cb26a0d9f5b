/*
 * Keeps thumbnail JPEGs on disk and, in memory, the modification date each was stored for; a
 * lookup succeeds only when the dates are equal. The path variants take the date from the file
 * system and hand over to the variants with an explicit date, which accept any non-empty key.
 * Storing changes the file and the map, while the index reaches the disk through save(). load()
 * reads the index back and reconciles it with the folder, so a thumbnail whose key was never saved
 * to the index is removed there.
 */
#include "app/library/thumbnails/KXThumbnailCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/foundation/Digest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"

namespace {

constexpr double kReferenceDateUnix = 978307200.0;  // 2001-01-01 00:00:00 UTC

std::optional<double> modificationDate(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Unix time 978307260.5 becomes 60.5.
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9 - kReferenceDateUnix;
}

bool writeFileAtomically(const std::string& path, const Value::Data& bytes) {
    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep writers in different processes and threads on separate
    // temporaries. The temporary sits beside the target because rename replaces in one step only
    // within one file system.
    std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from done; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // close stands first in the condition so that the descriptor is released after a failed write
    // too. A failure reported by close also prevents the rename.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// A thumbnail's bytes; nothing for what is no regular file or is larger than any thumbnail.
Value::Data readFileBytes(const std::string& path) {
    constexpr size_t kMaxThumbBytes = size_t(16) << 20;
    const std::optional<std::string> bytes = regularfile::read(path, kMaxThumbBytes);
    if (!bytes) return {};
    return Value::Data(bytes->begin(), bytes->end());
}

}  // namespace

Ref<KXThumbnailCache> KXThumbnailCache::globalCache() {
    // The Ref lives on the heap and is never destroyed, so the cache outlasts static destruction
    // at exit.
    static Ref<KXThumbnailCache>& cache = *new Ref<KXThumbnailCache>(initWithFolder(paths::userFolder()));
    return cache;
}

Ref<KXThumbnailCache> KXThumbnailCache::initWithFolder(const std::string& productFolder) {
    auto c = makeObject<KXThumbnailCache>(paths::expandTilde(productFolder));
    c->load();
    return c;
}

std::optional<std::string> KXThumbnailCache::filenameForString(const std::string& keyIn) {
    // The key counts up to its first NUL. Without one, find returns npos and substr keeps the
    // whole key.
    std::optional<std::string> hex = digest::md5Hex(keyIn.substr(0, keyIn.find('\0')));
    if (!hex) return std::nullopt;
    return *hex + ".jpg";
}

Value::Data KXThumbnailCache::cachedThumbForPath(const std::string& path) {
    if (path.empty()) return {};
    struct stat st {};
    // A missing source returns here without a log line; a miss is normal for it.
    if (::stat(path.c_str(), &st) != 0) return {};
    auto date = modificationDate(path);
    if (!date) {
        KXLog("\t\tERR: modDate nil, can't cache thumb for %s", path.c_str());
        return {};
    }
    return cachedThumbForPathWithModificationDate(path, *date);
}

Value::Data KXThumbnailCache::cachedThumbForPathWithModificationDate(const std::string& key, double modDate) {
    if (key.empty()) return {};
    {
        std::shared_lock lock(lock_);
        auto it = thumbModDateDict_.find(key);
        // Exact comparison of doubles: a source with an older date, as after restoring a backup,
        // misses just like one with a newer date.
        if (it == thumbModDateDict_.end() || it->second != modDate) return {};
    }
    auto name = filenameForString(key);
    if (!name) {
        KXLog("\t\terr: couldn't calculate new thumb filename, %s",
              "-[KXThumbnailCache cachedThumbForPath:withModificationDate:]");
        return {};
    }
    // Read after lock_ is released, so disk access does not hold up writers of the map. If the
    // file has gone meanwhile, the result is empty, the same as a miss.
    return readFileBytes(thumbFolder() + "/" + *name);
}

void KXThumbnailCache::cacheThumbForPath(const Value::Data& jpeg, const std::string& path) {
    if (jpeg.empty() || path.empty()) return;
    auto date = modificationDate(path);
    if (!date) return;
    cacheThumbForPathWithModificationDate(jpeg, path, *date);
}

void KXThumbnailCache::cacheThumbForPathWithModificationDate(const Value::Data& jpeg, const std::string& key,
                                                             double modDate) {
    if (jpeg.empty() || key.empty()) return;
    auto name = filenameForString(key);
    if (!name) {
        KXLog("\t\terr: couldn't calculate new thumb filename, %s",
              "-[KXThumbnailCache cacheThumb:forPath:withModificationDate:]");
        return;
    }
    paths::ensureFolder(thumbFolder());
    bool ok = writeFileAtomically(thumbFolder() + "/" + *name, jpeg);
    std::unique_lock lock(lock_);
    // The date is recorded only once the file is in place. After a failed write the entry goes, so
    // an older thumbnail still on disk is no longer served for this key.
    if (ok) {
        thumbModDateDict_[key] = modDate;
    } else {
        KXLog("\t\terr: couldn't save thumb as JPEG, %s",
              "-[KXThumbnailCache cacheThumb:forPath:withModificationDate:]");
        thumbModDateDict_.erase(key);
    }
}

void KXThumbnailCache::load() {
    std::string folder = thumbFolder();
    paths::ensureFolder(folder);
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n.size() > 4 && (n.ends_with(".jpg") || n.ends_with(".JPG"))) names.insert(n);
        }
        ::closedir(dir);
    }
    struct stat st {};
    // The legacy index is read only while the current one does not exist; save() writes the
    // current one.
    std::string index = ::stat(indexPath().c_str(), &st) == 0 ? indexPath() : legacyIndexPath();
    auto dict = plist::readFile(index);
    // Must come before the clean-up below: with no index to compare against, every thumbnail would
    // count as an orphan and be deleted.
    if (!dict || !dict->isDictionary()) return;
    std::unique_lock lock(lock_);
    thumbModDateDict_.clear();
    for (const auto& [key, v] : dict->asDictionary()) {
        // save() writes plain numbers; dates are accepted as well, and entries of other types are
        // dropped.
        if (v.isDate())
            thumbModDateDict_[key] = v.asDate().secondsSinceReferenceDate;
        else if (v.isInteger() || v.isReal())
            thumbModDateDict_[key] = v.toDouble();
    }
    for (auto it = thumbModDateDict_.begin(); it != thumbModDateDict_.end();) {
        auto name = filenameForString(it->first);
        // erase returns 1 only for a file that was found and not yet claimed, so an entry without
        // its file is dropped. What remains in names afterwards has no index entry.
        if (name && names.erase(*name)) {
            ++it;
        } else {
            it = thumbModDateDict_.erase(it);
        }
    }
    for (const auto& orphan : names) ::unlink((folder + "/" + orphan).c_str());
}

void KXThumbnailCache::save() {
    Value::Dictionary out;
    {
        // The map is copied under the lock and written after it, so a slow disk does not block
        // lookups or stores.
        std::shared_lock lock(lock_);
        for (const auto& [k, d] : thumbModDateDict_) out[k] = Value(d);
    }
    paths::ensureFolder(productFolder_);
    plist::writeFile(indexPath(), Value(std::move(out)));
}

size_t KXThumbnailCache::count() const {
    std::shared_lock lock(lock_);
    return thumbModDateDict_.size();
}
