/*
 * Keeps the one tap consumer an item holds in step with the item's life. bindReceiver makes or
 * renames it and puts the item in as its delegate, so a change at the tap comes back through
 * tapReceiveChanged as a refresh. Unloading and deletion both end it through dropReceiver.
 * receiverLock_ guards the pointer, and receiver() hands out a reference that stays valid after
 * the lock is released.
 */
#include "app/library/live/KXTapBoundFile.h"

#include "app/library/items/KXFileManager.h"
#include "platform/foundation/Log.h"

Ref<KXTapReceive> KXTapBoundFile::receiver() const {
    std::lock_guard lock(receiverLock_);
    return receiver_;
}

Ref<KXTapReceive> KXTapBoundFile::bindReceiver(const std::string& name, bool rename) {
    Ref<KXTapReceive> r = receiver();
    if (r && rename) r->setName(name);
    if (!r) {
        r = KXTapReceive::initWithTapNamed(name);
        std::lock_guard lock(receiverLock_);
        // The consumer was made without the lock, so another thread may have stored one meanwhile.
        // The first one stored stays and the newcomer is ended, which keeps the item at one
        // consumer.
        if (receiver_) {
            if (r) r->prepareToBeDeleted();
            r = receiver_;
        } else {
            receiver_ = r;
        }
    }
    if (r) r->setDelegate(std::dynamic_pointer_cast<TapReceiveDelegateProtocol>(selfRef<Object>()));
    return r;
}

std::optional<std::string> KXTapBoundFile::receiverName() const {
    auto r = receiver();
    if (!r) return filePath();
    return r->name();
}

void KXTapBoundFile::followName(const std::string& name) {
    setFileName(name);
    if (name == filePath()) return;
    auto held = KXFileManager::defaultManager()->registeredFileAtPath(name);
    if (held && held.get() != this && held->type() != type()) {
        KXLog("err: %s is held by a %s item, %s keeps its path", name.c_str(), held->kind().c_str(),
              filePath().c_str());
        return;
    }
    setFilePath(name);
}

std::string KXTapBoundFile::boundName() const {
    auto r = receiver();
    if (!r || !r->sender()) return {};
    return r->name().value_or(std::string());
}

void KXTapBoundFile::dropReceiver() {
    Ref<KXTapReceive> r;
    {
        std::lock_guard lock(receiverLock_);
        // Taken out under the lock and ended outside it; a second call finds null and does
        // nothing.
        r.swap(receiver_);
    }
    if (r) {
        r->setDelegate(nullptr);
        r->prepareToBeDeleted();
    }
}

void KXTapBoundFile::tapReceiveChanged(KXTapReceive&) {
    if (!isDeleted()) refresh();
}

void KXTapBoundFile::unload() {
    KXFile::unload();
    dropReceiver();
    setStatus(kxfilestatus::NotLoaded);
}

void KXTapBoundFile::prepareToBeDeleted() {
    if (isDeleted()) return;
    dropReceiver();
    KXFile::prepareToBeDeleted();
}
