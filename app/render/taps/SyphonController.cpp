/*
 * Turns the servers reported by the frame-sharing directory into receivers that put arriving
 * frames in taps, and in the other direction sends the frames of enabled taps out through servers
 * of their own. The two halves share no state: receivers live in the controller's locked list,
 * publications in a map keyed by tap address. Publishing needs tapEnableChanged with true first;
 * until then publish returns at once.
 */
#include "app/render/taps/SyphonController.h"

#include <algorithm>
#include <map>

#include "app/render/readback/GLtoCPUNode.h"
#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

namespace {
constexpr const char* kThisProgram = "JEXO5";
}

// ---- receiver

Ref<SyphonReceiver> SyphonReceiver::initWithServerDescription(const framesharing::ServerDescription& server) {
    // Skipping this program's name keeps a published tap from coming back as a received one. An
    // empty uuid is refused because lookup and removal go by uuid.
    if (server.appName == kThisProgram || server.uuid.empty()) return nullptr;
    auto r = makeObject<SyphonReceiver>();
    // A tap's name is also a media-library path: "/" would split it.
    std::string base = server.appName + "-" + server.serverName;
    // A program "A/B" with a server "out" gives the base "A_B-out".
    std::replace(base.begin(), base.end(), '/', '_');
    std::replace(base.begin(), base.end(), '\0', '_');
    const std::string name = KXTapSend::uniqueTapNameBasedOnString(base).value_or(base + " " + server.uuid);
    r->sTap_ = KXTapSend::initWithName(name, KXTapTypeSharedFrameReceiver);
    r->uuidString_ = server.uuid;
    // The client runs on the directory's thread and reaches the receiver without owning it.
    WeakRef<SyphonReceiver> weak = r;
    // Registered last: frames come on another thread, and newFrame needs sTap_ to be set.
    framesharing::Directory::shared().addClient(server, [weak](const framesharing::Frame& f) {
        if (auto s = weak.lock()) s->newFrame(f);
    });
    return r;
}

std::string SyphonReceiver::uuidString() const {
    std::lock_guard guard(clientTapLock_);
    return uuidString_;
}

Ref<KXTapSend> SyphonReceiver::sTap() const {
    std::lock_guard guard(clientTapLock_);
    return sTap_;
}

void SyphonReceiver::newFrame(const framesharing::Frame& f) {
    // The strong reference keeps the tap alive for this frame even if teardown swaps sTap_ out
    // meanwhile.
    Ref<KXTapSend> tap = sTap();
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!tap || objectDeleted()) return;
    Ref<KXBuffer> buffer;
    if (pool) {
        KXBitmapData bitmap;  // uploaded at once
        bitmap.width = f.width;
        bitmap.height = f.height;
        bitmap.pixels = f.pixels.data();
        buffer = pool->allocBufferForBitmapRep(bitmap);
    }
    // Without a pool the buffer is still null here, so the tap is emptied instead of keeping its
    // previous frame.
    tap->setBuffer(buffer);
}

void SyphonReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The client ends on its thread first, so no frame reaches the tap afterwards.
    framesharing::Directory::shared().removeClient(uuidString(), true);
    Ref<KXTapSend> tap;
    {
        // The tap is only swapped out under the lock and torn down after it, so sTap() callers are
        // not held up and get null from here on.
        std::lock_guard guard(clientTapLock_);
        tap.swap(sTap_);
        uuidString_.clear();
    }
    if (tap) {
        tap->setBuffer(nullptr);
        tap->prepareToBeDeleted();
    }
    Object::prepareToBeDeleted();
}

// ---- controller

Ref<SyphonController> SyphonController::mainController() {
    // A static local is initialised once even when several threads ask first, and this reference
    // keeps the controller until the process exits.
    static const Ref<SyphonController> controller = [] {
        auto c = makeObject<SyphonController>();
        WeakRef<SyphonController> weak = c;
        framesharing::Directory::shared().setObserver({[weak](const framesharing::ServerDescription& d) {
                                                           if (auto s = weak.lock()) s->serverAppeared(d);
                                                       },
                                                       [weak](const framesharing::ServerDescription& d) {
                                                           if (auto s = weak.lock())
                                                               s->deleteReceiverWithUUIDString(d.uuid);
                                                       }});
        return c;
    }();
    return controller;
}

void SyphonController::serverAppeared(const framesharing::ServerDescription& server) {
    // Lookup and insertion lock the list separately; no duplicate slips between them because the
    // directory reports on a single thread.
    if (findReceiverWithUUIDString(server.uuid)) return;
    if (Ref<SyphonReceiver> r = SyphonReceiver::initWithServerDescription(server)) receivers_->lockAddObject(r);
}

Ref<SyphonReceiver> SyphonController::findReceiverWithUUIDString(const std::optional<std::string>& uuid) const {
    if (!uuid) return nullptr;
    // Walks a copy, so each receiver's own lock is taken without holding the list's.
    for (const auto& r : receivers_->lockCreateArrayCopy())
        if (r->uuidString() == *uuid) return r;
    return nullptr;
}

void SyphonController::deleteReceiverWithUUIDString(const std::optional<std::string>& uuid) {
    Ref<SyphonReceiver> r = findReceiverWithUUIDString(uuid);
    if (!r) return;
    // Out of the list under its lock; torn down after, when no lookup can be waiting on it.
    receivers_->lockRemoveIdenticalPtr(r);
    r->prepareToBeDeleted();
}

// ---- publication

namespace {
struct Published {
    std::mutex lock;  // one frame at a time
    std::unique_ptr<framesharing::Server> server;
    Ref<GLtoCPUNode> node = GLtoCPUNode::make();
};
// Guards only the map. Readback and sending run under the entry's own lock, so one tap's slow
// frame does not block the others.
std::mutex publishedLock;
std::map<const KXTapSend*, std::shared_ptr<Published>>& publishedTaps() {
    // Never freed, so taps torn down during static destruction still find a valid map.
    static auto* taps = new std::map<const KXTapSend*, std::shared_ptr<Published>>();
    return *taps;
}
}  // namespace

void syphonpublish::tapEnableChanged(KXTapSend& tap, bool enabled) {
    std::shared_ptr<Published> gone;
    {
        std::lock_guard guard(publishedLock);
        auto& taps = publishedTaps();
        if (enabled) {
            // Enabling twice keeps the existing entry. Its server is not made here but by the
            // first publish.
            if (!taps.count(&tap)) taps[&tap] = std::make_shared<Published>();
        } else if (auto it = taps.find(&tap); it != taps.end()) {
            gone = it->second;
            taps.erase(it);
        }
    }
    if (gone) {
        // Waits for a frame being sent right now before its server and readback node go.
        std::lock_guard frame(gone->lock);
        gone->server.reset();
        gone->node->prepareToBeDeleted();
    }
}

void syphonpublish::publish(KXTapSend& tap, const Ref<KXBuffer>& buffer) {
    std::shared_ptr<Published> p;
    {
        std::lock_guard guard(publishedLock);
        auto it = publishedTaps().find(&tap);
        if (it == publishedTaps().end()) return;
        // The shared pointer keeps the entry alive after the map lock is released, even if the tap
        // is disabled meanwhile.
        p = it->second;
    }
    std::lock_guard frame(p->lock);
    const std::string name = tap.name();
    // A renamed tap is published under its new name.
    if (!p->server || p->server->description().serverName != name)
        p->server = framesharing::Server::create(kThisProgram, name);
    // A null buffer sends nothing, but the server has already been created or renamed above.
    if (!p->server || !buffer) return;
    std::optional<ReadbackBitmap> bitmap = p->node->allocBitmapRepForTexBuffer(buffer);
    if (bitmap) p->server->publish(bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->bytesPerRow);
}

size_t syphonpublish::publishedCount() {
    std::lock_guard guard(publishedLock);
    return publishedTaps().size();
}
