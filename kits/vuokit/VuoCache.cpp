/*
 * Keeps one current build record per composition path and kind, hands out copies of it and builds
 * again once the composition's modification date differs. The static availability and fetch calls
 * reach the single global instance through forCall; synchronous fetches build on the calling
 * thread, while asynchronous ones go through a queue that ends in the same fetchSynchronously.
 * configGlobalCacheWithSavePath has to run first, and it either loads the saved lists or clears
 * the folder; the lists are saved again when the application terminates. Locks nest in the order
 * synchLock_, itemsLock_, fieldLock_, and entriesLock_ is released before a build starts.
 */
#include "kits/vuokit/VuoCache.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "kits/glkit/GLKitResources.h"
#include "kits/vuokit/KXVuoComposition.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace {
namespace fs = std::filesystem;

// Local statics are created on first use, so the lock and the slot work even when called during
// static initialisation.
std::mutex& globalLock() {
    static std::mutex lock;
    return lock;
}
Ref<VuoCache>& globalSlot() {
    static Ref<VuoCache> cache;
    return cache;
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// A missing file, a folder or another special file gives nullopt before any read is tried.
std::optional<std::string> readAll(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return glkit::readTextFile(path);
}

// A name no earlier build of this process or another has used.
std::string uniqueSuffix() {
    // The clock separates runs, the process id separates processes running together, and the
    // counter separates two names made within one clock tick.
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    // 16 hexadecimal digits, a 10-digit process id, 20 decimal digits, two dashes and the
    // terminator need 49 characters at most.
    char text[64];
    std::snprintf(text, sizeof text, "%llx-%d-%llu", (unsigned long long)now, int(::getpid()),
                  (unsigned long long)counter.fetch_add(1));
    return text;
}

// Callable from any thread: the panel is posted to the main queue, and the block owns its copy of
// the message because it runs after this returns.
void showProblem(const std::string& path, const std::string& error) {
    const std::string message = "There was a problem loading the composition " + fileName(path) + ".  " + error;
    dispatch::async(dispatch::main(),
                    [message] { KXRunAlertPanel("Problem loading composition", message, "Whoops!"); });
}

// The answer is posted to the main queue rather than called from here, so a caller's completion
// does not run inside its own fetch call. An empty completion is skipped.
void answerLater(const VuoCache::Completion& done, const Ref<VuoCacheItem>& item) {
    if (!done) return;
    dispatch::after(0.00001, dispatch::main(), [done, item] { done(item); });
}
}  // namespace

VuoCache::VuoCache() { compilerQueue_ = dispatch::Queue::createSerial("VuoCompiler"); }

// The observer is removed before the base class teardown, and a second call returns at once.
void VuoCache::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (terminateToken_) NotificationCenter::defaultCenter().removeObserver(terminateToken_);
    terminateToken_.reset();
    Object::prepareToBeDeleted();
}

std::string VuoCache::_hashThisString(const std::string& text) { return digest::md5Hex(text).value_or(std::string()); }

// Reads the link Linux keeps to the running program; the result is empty when it cannot be read.
// Executable items store this path, and _load drops them when it differs.
std::string VuoCache::applicationPath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// Creates the global cache once; a nil path or an existing cache leaves everything as it was. The
// version last stored in the user defaults then decides between loading the saved lists and
// clearing the folder.
void VuoCache::configGlobalCacheWithSavePath(const std::optional<std::string>& path) {
    KXLog("%s", "+[VuoCache configGlobalCacheWithSavePath:]");
    if (!path) {
        KXLog("\t\terr: can't config cache on a nil path, %s", "+[VuoCache configGlobalCacheWithSavePath:]");
        return;
    }
    Ref<VuoCache> cache;
    {
        // The lock covers only the check and the installation. clearCache below takes the same
        // non-recursive mutex through globalCache, so holding it further would deadlock.
        std::lock_guard lock(globalLock());
        if (globalSlot()) {
            KXLog("\t\terr: cache already exists, bailing, %s", "+[VuoCache configGlobalCacheWithSavePath:]");
            return;
        }
        cache = makeObject<VuoCache>();
        cache->setSavePath(*path);
        // The observer holds a weak reference, so the notification centre does not keep a dropped
        // cache alive.
        WeakRef<VuoCache> weak = cache;
        cache->terminateToken_ = NotificationCenter::defaultCenter().addObserver("ApplicationWillTerminateNotification",
                                                                                 nullptr, [weak](const Notification&) {
                                                                                     if (Ref<VuoCache> c = weak.lock())
                                                                                         c->_save();
                                                                                 });
        globalSlot() = cache;
    }
    const std::string last = UserDefaults::standard().stringForKey("lastVuoFmwkVersString");
    KXLog("vuoFmwkVersString is %s, lastVuoFmwkVersString is %s", kBuildVersion,
          last.empty() ? "(null)" : last.c_str());
    if (last == kBuildVersion) {
        cache->_load();
        return;
    }
    KXLog("vuo vsn changed, clearing cached exes/dylibs");
    // The new version must be stored before clearCache, which calls this method again: the inner
    // call then finds equal versions and loads the empty folder. With the old value still stored,
    // the two would call each other without end.
    UserDefaults::standard().setObject("lastVuoFmwkVersString", kBuildVersion);
    clearCache();
}

// Null until the cache has been configured, and again after a reset.
Ref<VuoCache> VuoCache::globalCache() {
    std::lock_guard lock(globalLock());
    return globalSlot();
}

void VuoCache::resetGlobalCacheForTesting() {
    Ref<VuoCache> old;
    {
        // The reference is moved out under the lock and torn down after it, so the teardown does
        // not run with the global mutex held.
        std::lock_guard lock(globalLock());
        old = std::move(globalSlot());
    }
    if (old) old->prepareToBeDeleted();
}

// Removes the whole folder and replaces the global cache with a new instance on the same save
// path. References taken earlier still point to the old instance.
void VuoCache::clearCache() {
    Ref<VuoCache> cache = globalCache();
    if (!cache) return;
    std::string save = paths::expandTilde(cache->savePath());
    // "/data/" becomes "/data", which gives the folder "/data/VuoCache"; a lone "/" is kept.
    if (save.size() > 1 && save.back() == '/') save.pop_back();
    const std::string folder = save + "/VuoCache";
    std::error_code ec;
    // The builds can always be made again: the folder is removed rather than kept anywhere.
    if (fs::is_directory(folder, ec))
        fs::remove_all(folder, ec);
    else
        KXLog("\t\terr: trash path nil or not a folder (%s, %d) in %s", folder.c_str(), 0, "+[VuoCache clearCache]");
    // The slot has to be emptied first, because configuring refuses to replace an existing cache.
    resetGlobalCacheForTesting();
    configGlobalCacheWithSavePath(save);
}

// Gives the static calls the global cache, or logs the caller's name and returns null, which the
// query calls turn into false and the synchronous fetches into null.
Ref<VuoCache> VuoCache::forCall(const char* caller) {
    Ref<VuoCache> cache = globalCache();
    if (!cache) KXLog("\t\terr: can't call, main cache nil, %s", caller);
    return cache;
}

bool VuoCache::isCachedDylibAvailableForVuoFile(const std::optional<std::string>& path) {
    Ref<VuoCache> c = forCall("+[VuoCache isCachedDylibAvailableForVuoFile:]");
    return c && c->isAvailable(Kind::Dylib, path);
}
bool VuoCache::isCachedExeAvailableForVuoFile(const std::optional<std::string>& path) {
    Ref<VuoCache> c = forCall("+[VuoCache isCachedExeAvailableForVuoFile:]");
    return c && c->isAvailable(Kind::Exe, path);
}
Ref<VuoCacheItem> VuoCache::fetchCachedDylibForVuoFileSynchronously(const std::optional<std::string>& path) {
    Ref<VuoCache> c = forCall("+[VuoCache fetchCachedDylibForVuoFileSynchronously:]");
    return c ? c->fetchSynchronously(Kind::Dylib, path) : nullptr;
}
Ref<VuoCacheItem> VuoCache::fetchCachedExeForVuoFileSynchronously(const std::optional<std::string>& path) {
    Ref<VuoCache> c = forCall("+[VuoCache fetchCachedExeForVuoFileSynchronously:]");
    return c ? c->fetchSynchronously(Kind::Exe, path) : nullptr;
}
void VuoCache::fetchCachedDylibForVuoFile(const std::optional<std::string>& path, Completion done) {
    if (Ref<VuoCache> c = forCall("+[VuoCache fetchCachedDylibForVuoFile:callBlockWhenDone:]"))
        c->fetchAsync(Kind::Dylib, path, std::move(done));
}
void VuoCache::fetchCachedExeForVuoFile(const std::optional<std::string>& path, Completion done) {
    if (Ref<VuoCache> c = forCall("+[VuoCache fetchCachedExeForVuoFile:callBlockWhenDone:]"))
        c->fetchAsync(Kind::Exe, path, std::move(done));
}

std::string VuoCache::savePath() const {
    std::lock_guard lock(fieldLock_);
    return savePath_;
}
void VuoCache::setSavePath(const std::string& path) {
    std::lock_guard lock(fieldLock_);
    savePath_ = path;
}
// An empty name keeps the current one. The name goes into executables built from now on; files
// already built keep theirs.
void VuoCache::setExecutableName(const std::string& name) {
    if (name.empty()) return;
    std::lock_guard lock(fieldLock_);
    baseName_ = name;
}
std::string VuoCache::cacheFolder() const { return paths::expandTilde(savePath()) + "/VuoCache"; }
size_t VuoCache::buildCount() const {
    std::lock_guard lock(fieldLock_);
    return builds_;
}

bool VuoCache::isAvailable(Kind kind, const std::optional<std::string>& path) {
    if (!path) {
        KXLog("\t\terr: bailing, passed path was nil, %s", "-[VuoCache isCachedDylibAvailableForVuoFile:]");
        return false;
    }
    return storedUpToDate(kind, *path) != nullptr;
}

// The shared lock lets several readers look at once. The stored item stays private and the caller
// gets a copy, so changing the result cannot alter the cache. A missing entry and a stale one both
// give null.
Ref<VuoCacheItem> VuoCache::storedUpToDate(Kind kind, const std::string& path) {
    std::shared_lock lock(itemsLock_);
    const auto& items = kind == Kind::Dylib ? dylibItems_ : exeItems_;
    auto it = items.find(path);
    return it != items.end() && it->second->upToDate() ? it->second->copy() : nullptr;
}

// Both paths are resolved first, so ".." and symbolic links cannot make an outside file look like
// an inside one. The added slash keeps a sibling out: "/s/VuoCache2/a" does not begin with
// "/s/VuoCache/".
bool VuoCache::insideCacheFolder(const std::string& path) const {
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(cacheFolder(), ec);
    const fs::path file = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const std::string f = folder.string() + "/";
    return file.string().compare(0, f.size(), f) == 0;
}

void VuoCache::deleteCachedFile(const std::optional<std::string>& path) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a symbolic link is not a regular file here and
    // is left in place.
    if (path && insideCacheFolder(*path) && fs::is_regular_file(fs::symlink_status(*path, ec))) fs::remove(*path, ec);
}

std::optional<std::string> VuoCache::build(Kind kind, const std::string& path, std::string& error) {
    // The hash is of the path, not the content, so successive builds of one composition share a
    // folder.
    const std::string folder = cacheFolder() + "/" + _hashThisString(path);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::optional<std::string> text = readAll(path);
    if (!text) {
        error = "The composition file cannot be read.";
        return std::nullopt;
    }
    // The parsed object is dropped at once; parsing only proves that the text can be used before
    // anything is written.
    if (!KXVuoComposition::initWithPathAndText(path, *text)) {
        error = "The composition cannot be parsed.";
        return std::nullopt;
    }
    // mkstemp replaces the six X characters in place and creates the file. It lies in the target's
    // own folder, so the later rename stays within one file system and is atomic.
    std::string temporary = folder + "/.build-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "The cache folder cannot be written.";
        return std::nullopt;
    }
    // A short write counts as a failure. close comes first in the next expression so that it runs
    // whatever the write gave, and its own error also fails the build.
    bool written = ::write(fd, text->data(), text->size()) == ssize_t(text->size());
    written = ::close(fd) == 0 && written;
    std::string name;
    {
        // baseName_ may be changed by setExecutableName on another thread, hence the lock.
        std::lock_guard lock(fieldLock_);
        // Gives names such as "dylib-18c2f-4021-0.dylib", or "jexoVuoExe-18c2f-4021-1" with the
        // default base name.
        name = kind == Kind::Dylib ? "dylib-" + uniqueSuffix() + ".dylib" : baseName_ + "-" + uniqueSuffix();
    }
    const std::string target = folder + "/" + name;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        error = "The cache folder cannot be written.";
        return std::nullopt;
    }
    // mkstemp creates files with read and write permission for the owner, so an executable needs
    // the execute bit added.
    if (kind == Kind::Exe) fs::permissions(target, fs::perms::owner_exec, fs::perm_options::add, ec);
    std::lock_guard lock(fieldLock_);
    ++builds_;
    return target;
}

// Looks for a current build without the build lock first, so a hit does not wait for builds in
// progress. On a miss it takes synchLock_, looks again, builds and records the result. A failure
// shows a panel and stores nothing, so the next fetch tries again.
Ref<VuoCacheItem> VuoCache::fetchSynchronously(Kind kind, const std::optional<std::string>& path) {
    if (!path) return nullptr;
    if (Ref<VuoCacheItem> item = storedUpToDate(kind, *path)) return item;
    std::optional<std::string> target;
    std::string error;
    std::optional<double> modDate;
    {
        std::lock_guard lock(synchLock_);
        // Another fetch may have built it while this one waited.
        if (Ref<VuoCacheItem> item = storedUpToDate(kind, *path)) return item;
        // If the file has date 100 here and is saved at 101 while building, the item keeps 100 and
        // the next upToDate fails.
        modDate = VuoCacheItem::modificationDate(*path);
        target = build(kind, *path, error);
        if (target) {
            Ref<VuoCacheItem> item =
                kind == Kind::Dylib
                    ? VuoCacheItem::initWithVuoFile(*path, target, std::nullopt, modDate, std::nullopt)
                    : VuoCacheItem::initWithVuoFile(*path, std::nullopt, target, modDate, applicationPath());
            // This replaces the record of any stale build, whose file stays on disk until a later
            // _load sweeps it. The exclusive lock also covers the copy returned below.
            std::unique_lock items(itemsLock_);
            (kind == Kind::Dylib ? dylibItems_ : exeItems_)[*path] = item;
            return item->copy();
        }
    }
    showProblem(*path, error);
    return nullptr;
}

// Queues one request and returns. A nil path or missing file is answered with null and does not
// enter the queue.
void VuoCache::fetchAsync(Kind kind, const std::optional<std::string>& path, Completion done) {
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) {
        KXLog("\t\terr: nil path or no file, %s.  %s", "-[VuoCache fetchCachedDylibForVuoFile:callBlockWhenDone:]",
              path ? path->c_str() : "(null)");
        answerLater(done, nullptr);
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(entriesLock_);
        entries_.push_back(std::make_shared<Entry>(Entry{*path, std::move(done), kind}));
        // Only the push that makes the size 1 schedules a run; later entries are reached because
        // each run schedules the next while entries remain. An entry being built still counts, so
        // a push during a build does not start a second chain.
        first = entries_.size() == 1;
    }
    WeakRef<VuoCache> weak = weakSelf<VuoCache>();
    if (first)
        dispatch::after(0.00001, compilerQueue_, [weak] {
            if (Ref<VuoCache> c = weak.lock()) c->_compileAndCacheFromTheQueue();
        });
}

// Handles the front entry, then schedules itself again if more wait. It returns without work when
// the queue is empty or the front entry is already being built.
void VuoCache::_compileAndCacheFromTheQueue() {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(entriesLock_);
        if (entries_.empty()) return;
        if (entries_.front()->inProgress) {
            KXLog("\t\terr %s, bailing but queueCount is %lu", "-[VuoCache _compileAndCacheFromTheQueue]",
                  (unsigned long)entries_.size());
            return;
        }
        entry = entries_.front();
        entry->inProgress = true;
    }
    // The fetch runs without entriesLock_, so callers can go on queueing during a long build.
    Ref<VuoCacheItem> item = fetchSynchronously(entry->kind, entry->path);
    bool more = false;
    {
        std::lock_guard lock(entriesLock_);
        // The entry leaves the queue only after its build, which is what keeps fetchAsync from
        // scheduling a parallel run. It is found by pointer, so another request for the same path
        // stays queued.
        std::erase(entries_, entry);
        more = !entries_.empty();
    }
    WeakRef<VuoCache> weak = weakSelf<VuoCache>();
    if (more)
        dispatch::after(0.00001, compilerQueue_, [weak] {
            if (Ref<VuoCache> c = weak.lock()) c->_compileAndCacheFromTheQueue();
        });
    // A failed build is answered too, with a null item.
    answerLater(entry->done, item);
}

// Replaces both maps with the saved items that are still usable, deletes the builds of rejected
// ones, then sweeps the folder for files that no kept item names.
void VuoCache::_load() {
    std::lock_guard lock(synchLock_);
    const std::string folder = cacheFolder(), app = applicationPath();
    std::set<std::string> kept;
    // Held to the end of the load, so no lookup sees half-filled maps.
    std::unique_lock items(itemsLock_);
    dylibItems_.clear();
    exeItems_.clear();
    for (Kind kind : {Kind::Dylib, Kind::Exe}) {
        const std::optional<Value> list =
            plist::readFile(folder + (kind == Kind::Dylib ? "/vuoDylibData.plist" : "/vuoExeData.plist"));
        // A missing or unreadable list leaves its kind empty. Its builds are then not in kept, and
        // the sweep below removes them.
        if (!list || !list->isDictionary()) continue;
        for (const std::string& key : list->keys()) {
            Ref<VuoCacheItem> item = VuoCacheItem::make();
            item->loadSnapshot((*list)[key]);
            const std::optional<std::string>& built = kind == Kind::Dylib ? item->cachedDylibPath : item->cachedExePath;
            // All four conditions matter: an executable recorded under another application path, a
            // changed composition, an item without a build of this kind and a build outside the
            // folder are each rejected.
            if (item->isValid(app) && item->upToDate() && built && insideCacheFolder(*built)) {
                (kind == Kind::Dylib ? dylibItems_ : exeItems_)[key] = item;
                // Stored in resolved form because the sweep compares resolved paths; two spellings
                // of one file must match.
                kept.insert(fs::weakly_canonical(*built).string());
                continue;
            }
            KXLog("\t\terr: item isn't up-to-date or isn't valid, deleting cached item- path for comp was %s",
                  logging::quoted(key).c_str());
            deleteCachedFile(built);
        }
    }
    // Builds no listed item names were superseded in an earlier run: nothing uses them now.
    std::error_code ec;
    // The two property lists lie directly in the folder and are skipped as non-folders. Leftover
    // ".build-" temporaries lie one level down, are not in kept and are deleted.
    for (fs::directory_iterator dirs(folder, ec), end; !ec && dirs != end; dirs.increment(ec)) {
        if (!dirs->is_directory(ec) || dirs->is_symlink(ec)) continue;
        std::error_code inner;
        for (fs::directory_iterator files(dirs->path(), inner); !inner && files != end; files.increment(inner))
            if (!kept.count(fs::weakly_canonical(files->path()).string())) deleteCachedFile(files->path().string());
    }
}

// Writes both maps to their property lists. synchLock_ keeps builds and loads out meanwhile, and
// the snapshots are taken first so that itemsLock_ is not held while writing files.
void VuoCache::_save() {
    std::lock_guard lock(synchLock_);
    const std::string folder = cacheFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    Value dylibs = Value::dictionary(), exes = Value::dictionary();
    {
        std::shared_lock items(itemsLock_);
        for (const auto& [key, item] : dylibItems_) dylibs.set(key, item->createSnapshot());
        for (const auto& [key, item] : exeItems_) exes.set(key, item->createSnapshot());
    }
    for (const auto& [name, list] : {std::pair{"vuoDylibData.plist", &dylibs}, std::pair{"vuoExeData.plist", &exes}}) {
        // Renaming a finished file over the old one means a reader finds either the old list or
        // the new one in full. If one list fails, its temporary is removed and the other is still
        // tried.
        const std::string path = folder + "/" + name, temporary = path + ".saving";
        if (!plist::writeFile(temporary, *list) || std::rename(temporary.c_str(), path.c_str()) != 0) {
            KXLog("\t\terr: couldn't save %s, %s", path.c_str(), "-[VuoCache _save]");
            fs::remove(temporary, ec);
        }
    }
}
