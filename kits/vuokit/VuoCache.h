#pragma once
// The process-wide compile cache of Vuo compositions. There is no Vuo compiler on this
// platform: a build here is the kit's stand-in artefact (the composition's text, which the
// stand-in runner reads for its ports), made the way a compiler's would be, so that callers
// see the cache behave as it does with one: one build per composition file until the file
// changes, kept on disk under "<save path>/VuoCache" and listed in two property lists.
//
// Builds get a new file name each time (written to a private temporary in the cache folder,
// then renamed), so a build in use is never overwritten; superseded builds are deleted at the
// next start, when nothing can still use them. Only regular files inside the cache folder are
// ever deleted. The modification date is read before building, so a save during a build
// makes the next fetch build again.
//
// Threads: fetches run on any thread; builds, loading and saving hold one lock, and a fetch
// looks again under it, so one stale path is built once. Queued fetches build one at a time
// on the "VuoCompiler" queue and answer on the main queue.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "kits/vuokit/VuoCacheItem.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

class VuoCache : public Object {
    friend struct ::ObjectFactory;

public:
    using Completion = std::function<void(const Ref<VuoCacheItem>&)>;
    // The version of what this kit builds; a change clears the cache.
    static constexpr const char* kBuildVersion = "JEXO Vuo stand-in 1";

    static void configGlobalCacheWithSavePath(const std::optional<std::string>& path);
    static Ref<VuoCache> globalCache();
    static void clearCache();
    // Drops the global cache without touching its files (tests start afresh with it).
    static void resetGlobalCacheForTesting();

    static bool isCachedDylibAvailableForVuoFile(const std::optional<std::string>& path);
    static bool isCachedExeAvailableForVuoFile(const std::optional<std::string>& path);
    static Ref<VuoCacheItem> fetchCachedDylibForVuoFileSynchronously(const std::optional<std::string>& path);
    static Ref<VuoCacheItem> fetchCachedExeForVuoFileSynchronously(const std::optional<std::string>& path);
    static void fetchCachedDylibForVuoFile(const std::optional<std::string>& path, Completion done);
    static void fetchCachedExeForVuoFile(const std::optional<std::string>& path, Completion done);

    // 32 uppercase hexadecimal digits of the MD5 of the text.
    static std::string _hashThisString(const std::string& text);
    // The path executables are checked against (this program).
    static std::string applicationPath();

    std::string savePath() const;
    void setSavePath(const std::string& path);
    void setExecutableName(const std::string& name);
    // "<save path>/VuoCache", tilde expanded.
    std::string cacheFolder() const;
    void _load();
    void _save();
    // Builds made by this cache so far.
    size_t buildCount() const;

    void prepareToBeDeleted() override;

protected:
    VuoCache();

private:
    enum class Kind { Dylib, Exe };
    struct Entry {
        std::string path;
        Completion done;
        Kind kind;
        bool inProgress = false;
    };
    static Ref<VuoCache> forCall(const char* caller);
    bool isAvailable(Kind kind, const std::optional<std::string>& path);
    Ref<VuoCacheItem> fetchSynchronously(Kind kind, const std::optional<std::string>& path);
    void fetchAsync(Kind kind, const std::optional<std::string>& path, Completion done);
    void _compileAndCacheFromTheQueue();
    Ref<VuoCacheItem> storedUpToDate(Kind kind, const std::string& path);
    // synchLock_ held. The new build's path, or nullopt with the reason.
    std::optional<std::string> build(Kind kind, const std::string& path, std::string& error);
    bool insideCacheFolder(const std::string& path) const;
    void deleteCachedFile(const std::optional<std::string>& path);

    mutable std::mutex fieldLock_;
    std::string baseName_ = "jexoVuoExe";
    std::string savePath_;
    mutable std::shared_mutex itemsLock_;
    std::map<std::string, Ref<VuoCacheItem>> dylibItems_, exeItems_;
    std::mutex entriesLock_;
    std::deque<std::shared_ptr<Entry>> entries_;
    Ref<dispatch::Queue> compilerQueue_;
    std::mutex synchLock_;
    size_t builds_ = 0;
    NotificationToken terminateToken_;
};
