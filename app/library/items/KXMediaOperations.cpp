/*
 * Loads or unloads one library item on a worker of an operation queue. initWithFileObject makes
 * the operation a delegate of its item, main leaves the delegate list, does the work and notifies
 * the delegates that remain, and takeFile then lets the item go. Where main returns early or never
 * runs, prepareToBeDeleted releases the item instead. lock_ guards the reference because cancel
 * can come from another thread while main runs.
 */
#include "app/library/items/KXMediaOperations.h"

#include "platform/basics/ThreadPriority.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

Ref<KXFile> KXMediaFileOperation::mediaFile() const {
    std::lock_guard lock(lock_);
    return mediaFile_;
}

Ref<KXFile> KXMediaFileOperation::takeFile() {
    std::lock_guard lock(lock_);
    holdsFile_.store(false);
    return std::move(mediaFile_);
}

void KXMediaFileOperation::setFile(const Ref<KXFile>& file) {
    std::lock_guard lock(lock_);
    mediaFile_ = file;
    holdsFile_.store(file != nullptr);
}

// ----- load -----

Ref<KXMediaLoadOperation> KXMediaLoadOperation::initWithFileObject(const Ref<KXFile>& file) {
    if (!file) return nullptr;
    auto op = makeObject<KXMediaLoadOperation>();
    // When addDelegate refuses, the operation is still returned, but it holds no file: holdsWork
    // is false and main returns without loading.
    if (file->addDelegate(op, false)) op->setFile(file);
    return op;
}

void KXMediaLoadOperation::countIn(std::vector<Tally> tallies) {
    if (inTally_.load()) return;
    std::erase(tallies, nullptr);
    tallies_ = std::move(tallies);
    for (const Tally& t : tallies_) t->fetch_add(1);
    inTally_.store(true);
}

void KXMediaLoadOperation::leaveTally() {
    // main, cancel and teardown can each get here, in any order. The exchange lets just one of
    // them subtract, so a tally raised from 4 to 5 goes back to 4 and not to 3.
    if (inTally_.exchange(false))
        for (const Tally& t : tallies_) t->fetch_sub(1);
}

void KXMediaLoadOperation::main() {
    struct Leave {
        KXMediaLoadOperation& op;
        ~Leave() { op.leaveTally(); }
    } leave{*this};
    if (isCancelled()) return;
    Ref<KXFile> file = mediaFile();
    if (!file) return;
    file->removeDelegate(selfRef<Object>(), false);
    // Read before loadIfNeeded, which may change the status: S decides afterwards whether
    // delegates hear of a changed file or of a newly loaded one.
    int64_t S = file->status();
    if (dispatch::isMainThread()) KXLog("err: load operation was on main thread");
    if (S != kxfilestatus::Missing && S != kxfilestatus::Loading && S != kxfilestatus::LoadingAndCaching &&
        !isCancelled()) {
        if (file->loadIfNeeded() && !isCancelled()) {
            if (S == kxfilestatus::Changed) {
                file->notifyDelegatesFileDidChange();
            } else {
                NotificationCenter::defaultCenter().post("KXFileManagerLoadingQueueChanged", file);
                file->notifyDelegatesFileWasLoaded();
            }
        }
    }
    takeFile();
}

void KXMediaLoadOperation::cancel() {
    KXOperation::cancel();
    // Once started, the tally is left to the Leave guard in main, so the load counts until main
    // really returns.
    if (!hasStarted()) leaveTally();  // its queue drops it
    if (Ref<KXFile> file = mediaFile()) {
        file->cancelLoad();
        NotificationCenter::defaultCenter().post("KXFileManagerLoadingQueueChanged", file);
    }
}

void KXMediaLoadOperation::prepareToBeDeleted() {
    if (objectDeleted()) return;
    leaveTally();
    if (Ref<KXFile> file = takeFile()) {
        file->removeDelegate(weak_from_this().lock(), false);
    }
    KXOperation::prepareToBeDeleted();
}

// ----- unload -----

namespace {
// Unloading takes the item's write lock, so it waits for a load under way to end.
void unloadLocked(KXFile& file) {
    file.wrlock();
    file.unload();
    file.unlock();
}
}  // namespace

Ref<KXMediaUnloadOperation> KXMediaUnloadOperation::initWithFileObject(const Ref<KXFile>& file) {
    if (!file) return nullptr;
    auto op = makeObject<KXMediaUnloadOperation>();
    file->addDelegate(op, false);
    op->setFile(file);
    return op;
}

void KXMediaUnloadOperation::main() {
    if (isCancelled()) return;
    Ref<KXFile> file = mediaFile();
    if (!file) return;
    file->removeDelegate(selfRef<Object>(), false);
    int64_t S = file->status();
    threadpriority::background();
    if (S == kxfilestatus::WaitingToDropCache || S == kxfilestatus::WaitingToLoad || S == kxfilestatus::Loaded)
        file->clearCacheIfNeeded();
    else if (S == kxfilestatus::NotLoaded || S == kxfilestatus::WaitingToUnload)
        unloadLocked(*file);
    // This operation took itself off the list above, so the count covers the others only. With
    // none left the item is unloaded whatever S was, even if just its cache was cleared before.
    if (file->delegateCount() > 0) {
        if (!isCancelled()) file->notifyDelegatesFileDidChange();
    } else if (!file->isDeleted()) {
        unloadLocked(*file);
    }
    threadpriority::normal();
    takeFile();
}

void KXMediaUnloadOperation::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (Ref<KXFile> file = takeFile()) {
        // Dropped before it ran (cancelled): let the item settle its needs.
        file->removeDelegate(nullptr, true);
    }
    KXOperation::prepareToBeDeleted();
}
