#pragma once
// What the asset libraries share about their library files in the user folder: a property-list
// dictionary {"rawAssets": [asset snapshots], "favorites": {name: [member names]}}. A file that
// cannot be read is logged and set aside beside the library (".corrupt"), so that the next save
// does not replace what it held; saves are atomic XML.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/assets/AssetRef.h"
#include "app/foundation/containers/NamedMutLockArray.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/ScanGuard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExitWait.h"
#include "platform/foundation/Value.h"

namespace asset_library_file {
// The process-wide slot of a library class; tearDown drops the library without saving.
template <class T>
struct MainInstance {
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    // Never destroyed: a scan may still run on the library's thread while the process exits,
    // and destroying the library there would wait for it.
    static Ref<T>& slot() {
        static auto* instance = new Ref<T>();
        return *instance;
    }
    // The library if one was made; makes none.
    static Ref<T> existing() {
        std::lock_guard guard(lock());
        return slot();
    }
    static void tearDown() {
        Ref<T> old;
        {
            std::lock_guard guard(lock());
            old = std::move(slot());
            slot().reset();
        }
        if (old) old->prepareToBeDeleted();
    }
};

// The file's dictionary; nothing for a missing file or one set aside (logged under method).
std::optional<Value> read(const std::string& path, const char* method);
// Writes atomically, making the folder; false (logged under method) when it cannot be written.
bool write(const std::string& path, const Value& library, const char* method);

// Each record of "rawAssets" with an integer "type" and a string "name", in order; a record
// whose other keys are not of their kinds ("categories" a string, ...) is skipped and logged.
// A later record of a type and name already given is skipped and logged, unless userMade says
// its type is made by the user: then it is given as "<name> 2" (or the next free number).
void forEachRecord(const Value& library,
                   const std::function<void(int64_t type, const std::string& name, const Value& record)>& fn,
                   const std::function<bool(int64_t type)>& userMade = nullptr);
// Applies a record to an asset; the resource name the scan found stays.
void applyRecord(AssetRef& asset, const Value& record);
// Marks a placeholder for a record whose asset no scan finds: missing and deletable.
void markMissing(AssetRef& asset);

// Adds the asset unless one of its type and name is listed; the caller holds the write lock.
template <class A>
void appendUnlessListed(MutLockArray<A>& assets, const Ref<A>& asset) {
    for (const Ref<A>& listed : assets.array())
        if (listed->type() == asset->type() && listed->name() == asset->name()) return;
    assets.addObject(asset);
}

// A copy of the asset of its own class: same type, unique ID and snapshot, never missing.
template <class A>
Ref<A> copyOf(const A& source) {
    Ref<A> copy = A::createWithType(source.type());
    copy->loadSnapshot(source.createSnapshot());
    copy->setUniqueID(source.uniqueID());
    return copy;
}

// A folder watch's callback that runs changed on queue delay seconds after the first change
// of a quiet spell; the changes of that time run it once. Nothing runs once the scans are
// stopped (a quit, or the exit).
std::function<void(const std::string&)> coalesced(double delay, const Ref<dispatch::Queue>& queue,
                                                  std::function<void(const std::string& path)> changed);
// A folder watch's callback that runs changed on the main thread (inline when called there,
// else queued): a watcher reports on a thread of its own. Nothing runs once the scans are
// stopped, nor after the exit began (the main queue is no longer drained then).
std::function<void(const std::string&)> onMainThread(std::function<void(const std::string& path)> changed);

void logFoldersRead(const char* folders);

// Runs collect (a scan of the folders, touching no library) on the library's scan queue, then
// apply(library, found) on the main thread, so that no file in a folder holds up the main
// thread; "the <folders> folders are read" is logged in between. A scan a quit stopped found part
// of the list only: nothing is applied.
template <class L, class Collect, class Apply>
void scanThenApply(const Ref<dispatch::Queue>& queue, const WeakRef<L>& weak, const char* folders, Collect collect,
                   Apply apply) {
    // The exit waits for the scan from the moment it is queued (a scan still waiting for the
    // queue when the exit began would start under the statics' destructors).
    auto reading = std::make_shared<const exitwait::Hold>();
    queue->async([weak, folders, collect, apply, reading] {
        if (weak.expired() || scanguard::stopped()) return;
        auto found = std::make_shared<decltype(collect())>(collect());
        if (scanguard::stopped()) return;
        logFoldersRead(folders);
        dispatch::asyncMainOrNow([weak, found, apply] {
            Ref<L> self = weak.lock();
            if (self && !self->objectDeleted()) apply(*self, std::move(*found));
        });
    });
}

// What an owner and the listings of its folders share. A listing asked for while another waits
// for the queue is served by that one; cancelled (set by the owner's teardown) ends one under way
// at its next entry.
struct Listing {
    std::atomic<int> asked = 0;
    std::atomic<bool> queued = false;
    std::atomic<bool> cancelled = false;
    int applied = 0;  // the asked count the last applied listing had seen (main thread)
    // Whether a listing was asked for and its result is not applied yet (main thread).
    bool pending() const { return applied < asked; }
    bool stopped() const { return cancelled || scanguard::stopped(); }
};

// Runs list(stopped) (a listing of the folders that ends early once stopped() says so) on the
// queue, then apply(owner, found) on the main thread, as scanThenApply does.
template <class L, class List, class Apply>
void listThenApply(const Ref<dispatch::Queue>& queue, const WeakRef<L>& weak, const char* folders,
                   const std::shared_ptr<Listing>& listing, List list, Apply apply) {
    ++listing->asked;
    if (listing->queued.exchange(true)) return;
    scanThenApply(
        queue, weak, folders,
        [listing, list] {
            listing->queued = false;
            const int asked = listing->asked;
            return std::make_pair(asked, list(std::function<bool()>([&listing] { return listing->stopped(); })));
        },
        [listing, apply](L& self, auto found) {
            listing->applied = std::max(listing->applied, found.first);
            apply(self, std::move(found.second));
        });
}

// Whether a scan reads the file: not once a quit stopped the scans, nor a file whose reading
// crashed a run (platform/basics/ScanGuard.h).
inline bool scanReads(const std::string& path) { return !scanguard::stopped() && !scanguard::skips(path); }

// The first asset that matches, under the list's read lock.
template <class A>
Ref<A> find(const MutLockArray<A>& assets, const std::function<bool(const A&)>& match) {
    return assets.readLocked([&]() -> Ref<A> {
        for (const Ref<A>& asset : assets.array())
            if (asset && match(*asset)) return asset;
        return nullptr;
    });
}

template <class A>
Ref<NamedMutLockArray<A>> favoriteNamed(const MutLockArray<NamedMutLockArray<A>>& favorites, const std::string& name) {
    return favorites.readLocked([&]() -> Ref<NamedMutLockArray<A>> {
        for (const Ref<NamedMutLockArray<A>>& favorite : favorites.array())
            if (favorite->name() == name) return favorite;
        return nullptr;
    });
}

// The library dictionary of the assets and favourites.
template <class A>
Value snapshot(const MutLockArray<A>& assets, const MutLockArray<NamedMutLockArray<A>>& favorites) {
    Value favs = Value::dictionary();
    favorites.lockForEach([&](const Ref<NamedMutLockArray<A>>& favorite) {
        Value names = Value::array();
        favorite->lockForEach([&](const Ref<A>& asset) {
            if (const auto n = asset->name()) names.push_back(*n);
        });
        if (const auto n = favorite->name()) favs.set(*n, std::move(names));
    });
    Value raw = Value::array();
    assets.lockForEach([&](const Ref<A>& asset) {
        if (Value snap = asset->createSnapshot(); snap.isDictionary()) raw.push_back(std::move(snap));
    });
    return Value::dictionary({{"favorites", std::move(favs)}, {"rawAssets", std::move(raw)}});
}

// Sorts the favourites by name.
template <class A>
void sortFavorites(MutLockArray<NamedMutLockArray<A>>& favorites) {
    favorites.lockSortUsingComparator(
        [](const Ref<NamedMutLockArray<A>>& a, const Ref<NamedMutLockArray<A>>& b) { return a->nameCompare(*b); });
}

// Applies "favorites" of a library: each favourite found by name or appended, its members the
// named assets found (others skipped). replaceMembers empties a favourite that existed first.
template <class A>
void mergeFavorites(const Value& library, MutLockArray<NamedMutLockArray<A>>& favorites,
                    const std::function<Ref<A>(const std::string&)>& assetWithName, bool replaceMembers) {
    const Value& favs = library["favorites"];
    if (!favs.isDictionary()) return;
    for (const std::string& favName : favs.keys()) {
        Ref<NamedMutLockArray<A>> favorite = favoriteNamed(favorites, favName);
        if (!favorite) {
            favorite = NamedMutLockArray<A>::make();
            favorite->setName(favName);
            favorites.lockAddObject(favorite);
        }
        const Value& members = favs[favName];
        if (!members.isArray()) continue;
        std::vector<Ref<A>> found = replaceMembers ? std::vector<Ref<A>>{} : favorite->lockCreateArrayCopy();
        for (const Value& member : members.asArray())
            if (member.isString())
                if (Ref<A> asset = assetWithName(member.asString())) found.push_back(asset);
        favorite->lockReplaceWithObjectsFromArray(found);
    }
}
}  // namespace asset_library_file
