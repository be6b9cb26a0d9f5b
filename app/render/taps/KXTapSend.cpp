/*
 * Registers taps, hands their latest buffer to receivers and announces every change in the set. A
 * new tap gets its owner, then joins the sorted list, then the name index, and after that the
 * notification centre and the receivers are told. A frame enters through setBuffer, which swaps it
 * in under bufferLock_ and publishes or wakes receivers after unlocking; readers take a strong
 * reference and convert its texture kind on demand. The list, the index, the in-order flag and the
 * suspension flag are process-wide, and locks are kept short so that callbacks and buffer releases
 * run outside them.
 */
#include "app/render/taps/KXTapSend.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/SyphonController.h"
#include "platform/basics/ReleaseAfterUnlock.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UTF8.h"

namespace {
// One flag for the whole process: while it is set the list, the index and the receivers are still
// updated, and only the notification is left out.
std::atomic<bool> gNotificationsSuspended{false};

// Both names are folded before the comparison, and the result is cut down to -1, 0 or 1. Zero does
// not mean the names are identical, so two taps may tie here and keep their earlier order.
int caseInsensitiveCompare(const std::string& a, const std::string& b) {
    const int r = utf8::folded(a, true, false).compare(utf8::folded(b, true, false));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// What the tap order compares, read once per tap: a comparison reading it from the taps took
// several locks, and a sort per tap made (a project of many layers) took minutes.
struct TapOrderKey {
    bool present = false;
    int64_t type = 0;
    std::string name;        // types past 31 only
    bool placed = false;     // has a layer place
    int32_t layerIndex = 0;  // when placed
};

// Takes the tap's nameLock_ or holderLock_, and the sorting code calls it with the list's write
// lock held. Code holding either of those must therefore not go on to lock the tap list.
TapOrderKey orderKeyOf(const Ref<KXTapSend>& tap) {
    TapOrderKey key;
    if (!tap) return key;
    key.present = true;
    key.type = tap->type();
    // The canvas, layer and group types are the single bits 1, 2, 4, 8 and 16, so 31 is the most
    // they can add up to. Anything above it is ordered by type and name and needs no place.
    if (key.type > 31) {
        key.name = tap->name();
    } else if (Ref<TapLayerPlaceProtocol> place = tap->layerPlace()) {
        key.placed = true;
        key.layerIndex = place->layerIndex();
    }
    return key;
}

bool isPostEffects(int64_t type) { return type == KXTapTypeLayer || type == KXTapTypeGroup; }

// Gone taps come first, then the canvas, then layers by index, then the higher types by number and
// name. For example, canvas (1), pre-effects layer (4) at index 0, layer (2) at index 0, layer (2)
// at index 1, video input (64).
int compareOrderKeys(const TapOrderKey& a, const TapOrderKey& b) {
    if (!a.present || !b.present) return a.present ? 1 : (b.present ? -1 : 0);
    const int64_t ta = a.type, tb = b.type;
    // With only one side past 31 the types must differ, so the names are compared only when both
    // sides carry one.
    if (ta > 31 || tb > 31) {
        if (ta != tb) return ta < tb ? -1 : 1;
        return caseInsensitiveCompare(a.name, b.name);
    }
    if (ta == KXTapTypeCanvas && tb == KXTapTypeCanvas) return 0;
    if (ta == KXTapTypeCanvas) return -1;
    if (tb == KXTapTypeCanvas) return 1;
    // Without a place there is nothing to rank by, so the pair ties and a stable sort leaves it as
    // it stood.
    if (!a.placed || !b.placed) return 0;
    if (a.layerIndex != b.layerIndex) return a.layerIndex < b.layerIndex ? -1 : 1;
    // At one index the tap before effects sorts ahead of the tap after them: type 4 precedes type
    // 2, though its number is higher.
    const bool pa = isPostEffects(ta), pb = isPostEffects(tb);
    if (pa == pb) return 0;
    return pa ? 1 : -1;
}

// A key the order ranks against every other such key. A layer's tap without a place compares
// equal to every layer's tap, which is no order at all.
bool ranksStrictly(const TapOrderKey& key) {
    return key.present && (key.type > 31 || key.type == KXTapTypeCanvas || key.placed);
}

// Whether the list's live taps stood in order at the last full sort, every key ranking strictly.
// Read and written under the list's write lock. Keys change only where the list is sorted again
// (a rename, the layers' indices), so a new tap may then go straight to its place.
bool gListInOrder = false;

// The list's holders in tap order; the caller holds the write lock. Gone taps go first. The
// keys take strong references: each tap is kept by `later` first, so none is released (and torn
// down, which takes the lock again) inside the lock.
void sortHoldersLocked(MutNRLockArray<KXTapSend>& list, ReleaseAfterUnlock& later) {
    auto& holders = list.array();
    later.reserve(holders.size());
    std::vector<std::pair<TapOrderKey, Ref<ObjectHolder>>> keyed;
    keyed.reserve(holders.size());
    bool strict = true;
    for (const Ref<ObjectHolder>& holder : holders) {
        Ref<KXTapSend> tap = holder->objectAs<KXTapSend>();
        keyed.emplace_back(orderKeyOf(tap), holder);
        // A gone tap does not spoil the strict flag, because all gone taps gather at the front. A
        // live layer tap without a place does, and new taps then take the full sort until a later
        // sort finds every live key strict.
        strict = strict && (!keyed.back().first.present || ranksStrictly(keyed.back().first));
        later.keep(std::move(tap));
    }
    // The sort has to be stable: taps that compare equal keep their present order, which
    // insertInOrderLocked relies on when it puts a newcomer behind its equals.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareOrderKeys(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) holders[i] = std::move(keyed[i].second);
    gListInOrder = strict;
}

// Puts a new tap where a stable sort of the ordered list would: after every tap that does not
// order after it. Halving reads a few taps' keys, not every tap's (a project's load makes a
// thousand layers' taps). False, with nothing changed, when the list is not known to be in order
// or a key met does not rank strictly; the caller then sorts.
bool insertInOrderLocked(MutNRLockArray<KXTapSend>& list, const Ref<KXTapSend>& tap, ReleaseAfterUnlock& later) {
    const TapOrderKey key = orderKeyOf(tap);
    if (!gListInOrder || !ranksStrictly(key)) return false;
    const auto& holders = list.array();
    size_t low = 0, high = holders.size();
    // Searches for the first tap that orders after the new one. With canvas, layer 0 and layer 2
    // in the list and layer 1 coming in: mid is 1 and layer 0 is not after it, so low becomes 2;
    // mid is 2 and layer 2 is after it, so high becomes 2 and the tap goes in at 2.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        Ref<KXTapSend> other = holders[mid]->objectAs<KXTapSend>();
        const TapOrderKey otherKey = orderKeyOf(other);
        later.keep(std::move(other));
        // Also ends the search on a tap that has gone since the last sort, as its key is not
        // present. The full sort that follows moves such holders to the front.
        if (!ranksStrictly(otherKey)) return false;
        if (compareOrderKeys(key, otherKey) < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return list.insertObject(tap, long(low));
}

void sortTapList() {
    const auto& list = KXTapSend::tapList();
    // Declared outside the locked call so that it is destroyed after the lock is let go; the
    // strong references it gathered are dropped only then.
    ReleaseAfterUnlock later;
    list->writeLocked([&] { sortHoldersLocked(*list, later); });
}

// The live taps by name, so that a name's look-up (every layer made checks its names) does not
// walk every tap. Names are not unique for every kind of tap: several may share one.
struct NameIndex {
    // Held for work on the map alone. No path here takes the tap list's lock while holding it;
    // findTapNamed leaves it before walking the list.
    std::mutex lock;
    std::unordered_multimap<std::string, WeakRef<KXTapSend>> taps;
};

NameIndex& nameIndex() {
    static auto* index = new NameIndex;  // never destroyed: taps may go at exit
    return *index;
}

void indexName(const std::string& name, const Ref<KXTapSend>& tap) {
    std::lock_guard lock(nameIndex().lock);
    nameIndex().taps.emplace(name, tap);
}

// Removes this tap's entry and any expired entry under the same name, leaving other live taps that
// share the name. A tap already in its last release can no longer be locked, so it is the expired
// test that catches it, not the pointer comparison.
void unindexName(const std::string& name, const KXTapSend* tap) {
    NameIndex& index = nameIndex();
    std::lock_guard lock(index.lock);
    auto [from, to] = index.taps.equal_range(name);
    for (auto it = from; it != to;) {
        Ref<KXTapSend> held = it->second.lock();
        it = !held || held.get() == tap ? index.taps.erase(it) : std::next(it);
    }
}

// The canvas is left out on purpose of this test: callers that accept it name it separately, and
// the menu does not indent it.
bool isLayerKind(int64_t type) {
    return type == KXTapTypeLayer || type == KXTapTypeLayerPreFX || type == KXTapTypeGroup ||
           type == KXTapTypeGroupPreFX;
}
}  // namespace

// Never destroyed: taps and receivers may go at exit, after other statics.
const Ref<MutNRLockArray<KXTapSend>>& KXTapSend::tapList() {
    static const auto* list = weakregistry::make<KXTapSend>();
    return *list;
}

bool KXTapSend::notificationsSuspended() { return gNotificationsSuspended.load(); }
void KXTapSend::setNotificationsSuspended(bool suspended) { gNotificationsSuspended.store(suspended); }

KXTapSend::KXTapSend(std::string name, int64_t type)
    : type_(type),
      name_(std::move(name)),
      receivers_(MutNRLockArray<KXTapReceive>::make()),
      everyFrameReceivers_(MutNRLockArray<KXTapReceive>::make()),
      fpsCalc_(FPSCalculator::make()) {
    receivers_->setHoldrFlag(true);
    everyFrameReceivers_->setHoldrFlag(true);
}

// Does not check the name; a caller that needs it unique looks it up first. The owner is stored
// before initCleanup because that call makes the tap visible to other threads and to receivers,
// which may ask for the owner at once.
Ref<KXTapSend> KXTapSend::makeTap(const std::string& name, int64_t type, const Ref<Object>& owner, OwnerKind kind) {
    auto tap = makeObject<KXTapSend>(name, type);
    if (owner) {
        Ref<ObjectHolder> holder = ObjectHolder::initWithHoldRObject(owner);
        std::lock_guard lock(tap->holderLock_);
        switch (kind) {
            case OwnerKind::Plugin: tap->pluginPtrHolder_ = holder; break;
            case OwnerKind::VidIn: tap->vidInPtrHolder_ = holder; break;
            case OwnerKind::BmVidIn: tap->bmVidInPtrHolder_ = holder; break;
            case OwnerKind::DisplayVidIn: tap->displayVidInPtrHolder_ = holder; break;
            case OwnerKind::Window: tap->windowPtrHolder_ = holder; break;
            case OwnerKind::NDIVidIn: tap->ndiVidInPtrHolder_ = holder; break;
            case OwnerKind::None: break;
        }
    }
    tap->initCleanup();
    return tap;
}

Ref<KXTapSend> KXTapSend::initWithName(const std::string& name, int64_t type) {
    if (name.empty() || findTapNamed(name)) return nullptr;
    return makeTap(name, type, nullptr, OwnerKind::None);
}

Ref<KXTapSend> KXTapSend::initWithName(const std::string& name, const Ref<Object>& layerPtr, int64_t type,
                                       const Ref<TapLayerPlaceProtocol>& place) {
    if (!layerPtr || name.empty() || !(type == KXTapTypeCanvas || isLayerKind(type)) || findTapNamed(name))
        return nullptr;
    // Built here and not through makeTap because the place must also be set before initCleanup:
    // the key that decides the tap's position in the list is read from it there.
    Ref<KXTapSend> tap = makeObject<KXTapSend>(name, type);
    {
        std::lock_guard lock(tap->holderLock_);
        tap->layerPtrHolder_ = ObjectHolder::initWithHoldRObject(layerPtr);
        tap->layerPlace_ = place;
    }
    tap->initCleanup();
    return tap;
}

Ref<TapLayerPlaceProtocol> KXTapSend::layerPlace() const {
    std::lock_guard lock(holderLock_);
    return layerPlace_.lock();
}

// Each use defines one initialiser that differs only in the holder it fills and the type it gives.
// The owner is required, so a null one yields no tap and nothing is registered.
#define JEXO_TAP_OWNER_INIT(fn, kind, tapType)                                        \
    Ref<KXTapSend> KXTapSend::fn(const std::string& name, const Ref<Object>& owner) { \
        if (!owner) return nullptr;                                                   \
        return makeTap(name, tapType, owner, OwnerKind::kind);                        \
    }
JEXO_TAP_OWNER_INIT(initWithNamePluginPtr, Plugin, KXTapTypePlugin)
JEXO_TAP_OWNER_INIT(initWithNameVidInPtr, VidIn, KXTapTypeVideoInput)
JEXO_TAP_OWNER_INIT(initWithNameBmVidInPtr, BmVidIn, KXTapTypeBlackmagicInput)
JEXO_TAP_OWNER_INIT(initWithNameDisplayVidInPtr, DisplayVidIn, KXTapTypeDisplayInput)
JEXO_TAP_OWNER_INIT(initWithNameWindowPtr, Window, KXTapTypeWindowInput)
JEXO_TAP_OWNER_INIT(initWithNameNdiVidInPtr, NDIVidIn, KXTapTypeNDIInput)
#undef JEXO_TAP_OWNER_INIT

void KXTapSend::postChange(const Ref<KXTapSend>& tap) {
    if (!notificationsSuspended()) NotificationCenter::defaultCenter().post(kKXTapSendArrayChangedNotification, tap);
}

// Makes a finished tap public, so name, type, owner and place must be set before it runs. It needs
// a strong reference to the tap, which is why it is a separate step and not part of the
// constructor.
void KXTapSend::initCleanup() {
    Ref<KXTapSend> self = selfRef<KXTapSend>();
    ReleaseAfterUnlock later;
    tapList()->writeLocked([&] {
        // The quick path puts the tap straight in its place. When it refuses, the list is
        // unchanged, so the tap is added once and everything is sorted under the same lock.
        if (insertInOrderLocked(*tapList(), self, later)) return;
        tapList()->addObject(self);
        sortHoldersLocked(*tapList(), later);
    });
    indexName(name(), self);
    postChange(self);
    // Comes after the list and the index are updated, so a receiver that answers by looking the
    // name up finds the tap. It works on a copy of the receivers, with no list lock held during
    // the calls.
    for (const auto& receiver : KXTapReceive::tapArray()->lockCreateArrayCopyFromObjects())
        receiver->newTapCreated(self);
}

int KXTapSend::tapTypeCompare(const Ref<KXTapSend>& a, const Ref<KXTapSend>& b) {
    return compareOrderKeys(orderKeyOf(a), orderKeyOf(b));
}

// Posts with no object, since the notice concerns the whole list and not one tap. KXTapNoticesHeld
// uses it as the single notice after many changes.
void KXTapSend::sortTaps() {
    sortTapList();
    if (!notificationsSuspended()) NotificationCenter::defaultCenter().post(kKXTapSendArrayChangedNotification);
}

void KXTapSend::disableSyphon() {
    for (const auto& tap : tapList()->lockCreateArrayCopyFromObjects()) tap->setEnableSyphon(false);
}

Ref<KXTapSend> KXTapSend::findTapNamed(const std::string& name) {
    // Collected in a vector that outlives the lock, so the strong references taken here are not
    // released while the index is locked.
    std::vector<Ref<KXTapSend>> named;
    {
        NameIndex& index = nameIndex();
        std::lock_guard lock(index.lock);
        auto [from, to] = index.taps.equal_range(name);
        for (auto it = from; it != to; ++it)
            if (Ref<KXTapSend> tap = it->second.lock()) named.push_back(std::move(tap));
    }
    if (named.empty()) return nullptr;
    // The name is read again because setName changes it before it updates the index; a tap renamed
    // in between falls through to the walk over the list.
    if (named.size() == 1 && named.front()->name() == name) return named.front();
    // Several of that name: the first in the list's order.
    Ref<KXTapSend> found;
    tapList()->lockForEach([&](const Ref<KXTapSend>& tap) {
        if (tap->name() != name) return true;
        found = tap;
        return false;
    });
    return found;
}

std::optional<std::string> KXTapSend::uniqueTapNameBasedOnString(const std::optional<std::string>& base) {
    if (!base) return std::nullopt;
    if (!findTapNamed(*base)) return base;
    // Numbering starts at 2, the unnumbered name counting as the first. If "Cam" and "Cam 2" are
    // taken the answer is "Cam 3". The name is not reserved, so it stays free until a tap is made
    // with it.
    for (int n = 2;; ++n) {
        std::string candidate = *base + " " + std::to_string(n);
        if (!findTapNamed(candidate)) return candidate;
    }
}

std::optional<std::vector<std::string>> KXTapSend::tapNamesMatchingType(int64_t mask) {
    std::vector<std::string> names;
    tapList()->lockForEach([&](const Ref<KXTapSend>& tap) {
        // Sharing one bit is enough. A mask of 64 matches plain video input (64) and also
        // Blackmagic (128 + 64), display (256 + 64) and NDI (512 + 64) inputs.
        if (tap->type() & mask) names.push_back(tap->name());
    });
    if (names.empty()) return std::nullopt;
    return names;
}

Ref<KXMenuRep> KXTapSend::menuRepOfTapsMatchingMask(int64_t mask) {
    const auto taps = tapList()->lockCreateArrayCopyFromObjects();
    // Null means that there are no taps at all; taps of which none fits the mask still give a
    // menu, without items.
    if (taps.empty()) return nullptr;
    Ref<KXMenuRep> menu = KXMenuRep::initWithTitle(std::string("ASDF"));
    menu->setAutoenablesItems(false);
    int64_t previous = taps.front()->type();
    for (const auto& tap : taps) {
        const int64_t type = tap->type();
        if (!(type & mask)) continue;
        // A separator marks a change of type only if one side is past 31. Canvas, layer and group
        // taps thus stay in one block, while going from a layer (2) to a plug-in (2048) draws a
        // line.
        if (type != previous && (type > 31 || previous > 31)) {
            menu->addSeparatorItem();
            previous = type;
        }
        const std::string name = tap->name();
        std::string title = name;
        if (isLayerKind(type)) {
            // Four spaces per level, so a depth of 2 puts eight in front of the name. The clamp
            // matters because a negative depth cast to size_t would ask for an enormous string.
            if (Ref<TapLayerPlaceProtocol> layer = tap->layerPlace())
                title = std::string(size_t(std::max(0, layer->layerDepth())) * 4, ' ') + name;
        }
        Ref<KXMenuItemRep> item = KXMenuItemRep::initWithTitle(title);
        // The title may be indented, so the tool tip carries the exact tap name.
        item->setToolTip(name);
        menu->addItem(item);
    }
    return menu;
}

std::string KXTapSend::name() const {
    std::lock_guard lock(nameLock_);
    return name_;
}

void KXTapSend::setName(const std::string& name) {
    if (deleted() || name.empty() || findTapNamed(name)) return;
    std::string old;
    {
        std::lock_guard lock(nameLock_);
        old = std::exchange(name_, name);
    }
    // From here the order matters: the index and the list must know the new name before receivers
    // are called, or their look-ups would miss it. nameLock_ is already free, as sorting reads the
    // name again.
    unindexName(old, this);
    Ref<KXTapSend> self = selfRef<KXTapSend>();
    indexName(name, self);
    sortTapList();
    for (const auto& receiver : receivers_->lockCreateArrayCopyFromObjects()) receiver->tapRenamed();
    for (const auto& receiver : everyFrameReceivers_->lockCreateArrayCopyFromObjects()) receiver->tapRenamed();
    // Every receiver is told, not just those bound to this tap, because one may have been waiting
    // for a tap of the new name.
    for (const auto& receiver : KXTapReceive::tapArray()->lockCreateArrayCopyFromObjects())
        receiver->newTapCreated(self);
    postChange(self);
}

void KXTapSend::setEnableSyphon(bool enable) {
    if (deleted()) return;
    enableSyphon_.store(enable);
    syphonpublish::tapEnableChanged(*this, enable);
}

Ref<Object> KXTapSend::owner(const Ref<ObjectHolder>& holder) const {
    std::lock_guard lock(holderLock_);
    return holder ? holder->object() : nullptr;
}

void KXTapSend::setBuffer(const Ref<KXBuffer>& buffer) {
    if (deleted()) return;
    Ref<KXBuffer> old;
    bool newFrame = false, share = false;
    {
        std::lock_guard lock(bufferLock_);
        // The former buffer is moved out and released after the unlock, so freeing it does not
        // hold up readers of bufferLock_.
        old = std::move(buffer_);
        buffer_ = buffer;
        if (buffer) {
            const KXBufferTimestamp stamp = buffer->contentTimestamp();
            // A buffer with the timestamp of the last one counts as no new frame: it replaces the
            // held buffer, but neither the rate nor the receivers notice.
            if (!(stamp == lastSentBufferTimestamp_)) {
                lastSentBufferTimestamp_ = stamp;
                std::lock_guard fps(fpsCalcLock_);
                fpsCalc_->frameReceived();
                newFrame = true;
            }
            // Publication keeps its own timestamp. If sharing is turned on after frame 10 arrived
            // and frame 10 is set again, it is published although it is not new to the receivers.
            if (enableSyphon_.load() && buffer->name() != 0 && !(stamp == syphonLastSentBufferTimestamp_)) {
                syphonLastSentBufferTimestamp_ = stamp;
                share = true;
            }
        }
    }
    old.reset();
    if (share) syphonpublish::publish(*this, buffer);
    if (newFrame) wakeEveryFrameReceivers();
}

// Leaves both timestamps alone and publishes nothing; without a held buffer there is nothing to
// repeat and no one is woken.
void KXTapSend::repeatBuffer() {
    if (deleted()) return;
    {
        std::lock_guard lock(bufferLock_);
        if (!buffer_) return;
        std::lock_guard fps(fpsCalcLock_);
        fpsCalc_->frameReceived();
    }
    wakeEveryFrameReceivers();
}

void KXTapSend::wakeEveryFrameReceivers() {
    if (everyFrameReceivers_->count() == 0) return;
    for (const auto& receiver : everyFrameReceivers_->lockCreateArrayCopyFromObjects())
        receiver->pushNewFramesToDelegates();
}

// The strong reference keeps the picture alive for the caller even if setBuffer replaces it a
// moment later.
Ref<KXBuffer> KXTapSend::heldBuffer() {
    if (deleted()) return nullptr;
    std::lock_guard lock(bufferLock_);
    return buffer_;
}

Ref<KXBuffer> KXTapSend::allocAndSafelyGetBuffer() { return heldBuffer(); }

Ref<KXBuffer> KXTapSend::allocAndSafelyGetBufferCopy() {
    if (deleted()) return nullptr;
    std::lock_guard lock(bufferLock_);
    return buffer_ ? buffer_->copy() : nullptr;
}

Ref<KXBuffer> KXTapSend::rectTexBuffer(bool avoidH264) {
    Ref<KXBuffer> held = heldBuffer();
    if (!held) return nullptr;
    const bool h264 = avoidH264 && held->HWDecompH264FrameButUsingDiscreteGPU();
    if (held->target() == GL_TEXTURE_RECTANGLE && !h264) return held;
    Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
    Ref<KXBuffer> converted = copier ? copier->copyToNewBuffer(held) : nullptr;
    if (!converted) return nullptr;
    // The copy shows the same frame, so it takes over the timestamp by which frames are told
    // apart.
    converted->setContentTimestamp(held->contentTimestamp());
    std::lock_guard lock(bufferLock_);
    // The conversion ran without the lock, so a newer frame may have arrived meanwhile. Storing
    // the copy only over its own source keeps it from replacing that frame; otherwise the next
    // reader gets the converted buffer without another copy.
    if (buffer_ == held) buffer_ = converted;
    return converted;
}

Ref<KXBuffer> KXTapSend::allocSafelyGetRectTexBuffer() { return rectTexBuffer(false); }
Ref<KXBuffer> KXTapSend::allocSafelyGetRectNonH264Buffer() { return rectTexBuffer(true); }

// Unlike the rectangle conversion, the result is not stored in the tap, so each call on a buffer
// of another target makes a new copy.
Ref<KXBuffer> KXTapSend::allocSafelyGet2DTexBuffer() {
    Ref<KXBuffer> held = heldBuffer();
    if (!held) return nullptr;
    if (held->target() == GL_TEXTURE_2D) return held;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
    if (!pool || !copier) return nullptr;
    Ref<KXBuffer> converted = pool->allocBGR2DTexSized(held->srcRect().size);
    if (!converted || !copier->ignoreSizeCopyThisBuffer(held, converted)) return nullptr;
    converted->setContentTimestamp(held->contentTimestamp());
    return converted;
}

gfx::Size KXTapSend::safelyGetSize() {
    Ref<KXBuffer> held = heldBuffer();
    // With no frame yet, or after deletion, callers still get a usable non-zero size.
    return held ? held->srcRect().size : gfx::Size{640, 480};
}

double KXTapSend::tapFPS() {
    if (deleted()) return 0;
    std::lock_guard lock(fpsCalcLock_);
    return fpsCalc_->calculateFPS();
}

void KXTapSend::addReceiver(const Ref<KXTapReceive>& receiver) {
    if (receiver) receivers_->lockAddObject(receiver);
}

void KXTapSend::addEveryFrameReceiver(const Ref<KXTapReceive>& receiver) {
    if (receiver) everyFrameReceivers_->lockAddObject(receiver);
}

void KXTapSend::removeReceiver(const KXTapReceive* receiver) { weakregistry::leave(receivers_, receiver); }

void KXTapSend::removeEveryFrameReceiver(const KXTapReceive* receiver) {
    weakregistry::leave(everyFrameReceivers_, receiver);
}

void KXTapSend::stopPublishing() {
    // The exchange lets only the call that actually turns sharing off report it, so a later
    // prepareToBeDeleted does not report it twice.
    if (enableSyphon_.exchange(false)) syphonpublish::tapEnableChanged(*this, false);
}

void KXTapSend::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(holderLock_);
        for (auto* holder : {&layerPtrHolder_, &pluginPtrHolder_, &vidInPtrHolder_, &bmVidInPtrHolder_,
                             &displayVidInPtrHolder_, &windowPtrHolder_, &ndiVidInPtrHolder_})
            holder->reset();
        layerPlace_.reset();
    }
    // Must come before the base class's call: setBuffer returns early on a deleted tap and would
    // leave the buffer held.
    setBuffer(nullptr);
    if (enableSyphon_.exchange(false)) syphonpublish::tapEnableChanged(*this, false);
    Object::prepareToBeDeleted();
    // The tap leaves the list and the index before its receivers hear of it, so a receiver that
    // looks for the name again does not find this one.
    weakregistry::leave(tapList(), this);
    unindexName(name(), this);
    for (const auto& receiver : receivers_->lockCreateArrayCopyFromObjects()) receiver->tapDeleted();
    for (const auto& receiver : everyFrameReceivers_->lockCreateArrayCopyFromObjects()) receiver->tapDeleted();
    // Posted with no object when the tap is already going (its last owner let go).
    Ref<KXTapSend> self = std::dynamic_pointer_cast<KXTapSend>(weak_from_this().lock());
    if (!notificationsSuspended()) NotificationCenter::defaultCenter().post(kKXTapSendArrayChangedNotification, self);
}

std::string KXTapSend::description() const { return "<KXTapSend " + name() + ">"; }
