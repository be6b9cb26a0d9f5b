#include "app/render/taps/SyphonController.h"

#include <algorithm>

#include "platform/bufferpool/KXBitmapData.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

namespace {
constexpr const char* kThisProgram = "JEXO5";
}

// ---- receiver

Ref<SyphonReceiver> SyphonReceiver::initWithServerDescription(const framesharing::ServerDescription& server) {
    if (server.appName == kThisProgram || server.uuid.empty()) return nullptr;
    auto r = makeObject<SyphonReceiver>();
    // A tap's name is also a media-library path: "/" would split it.
    std::string base = server.appName + "-" + server.serverName;
    std::replace(base.begin(), base.end(), '/', '_');
    std::replace(base.begin(), base.end(), '\0', '_');
    const std::string name = KXTapSend::uniqueTapNameBasedOnString(base).value_or(base + " " + server.uuid);
    r->sTap_ = KXTapSend::initWithName(name, KXTapTypeSharedFrameReceiver);
    r->uuidString_ = server.uuid;
    // The client runs on the directory's thread and reaches the receiver without owning it.
    WeakRef<SyphonReceiver> weak = r;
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
    tap->setBuffer(buffer);
}

void SyphonReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The client ends on its thread first, so no frame reaches the tap afterwards.
    framesharing::Directory::shared().removeClient(uuidString(), true);
    Ref<KXTapSend> tap;
    {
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
    if (findReceiverWithUUIDString(server.uuid)) return;
    if (Ref<SyphonReceiver> r = SyphonReceiver::initWithServerDescription(server)) receivers_->lockAddObject(r);
}

Ref<SyphonReceiver> SyphonController::findReceiverWithUUIDString(const std::optional<std::string>& uuid) const {
    if (!uuid) return nullptr;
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
