/*
 * Remembers a chosen server by full name and holds its proxy weakly, so the choice outlasts the
 * server. When the server list changes, a holder without a live proxy looks the name up again,
 * registers with the proxy found and tells its delegate. Events from the proxy are passed on to
 * that delegate. propLock_ guards name, proxy and delegate; list lookups, registrations and
 * delegate calls happen outside it, so state is checked again after a lookup.
 */
#include "app/oscquery/J5OSCQueryServerHolder.h"

Ref<J5OSCQueryServerHolder> J5OSCQueryServerHolder::make(const Ref<J5OSCQueryManager>& list) {
    auto h = makeObject<J5OSCQueryServerHolder>(list);
    // Weak, so that the registration does not keep the holder alive.
    std::weak_ptr<J5OSCQueryServerHolder> weak = h;
    h->observer_ = NotificationCenter::defaultCenter().addObserver(kJ5OSCQueryServersUpdatedNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto me = weak.lock())
                                                                           me->queryServersUpdated();
                                                                   });
    return h;
}

void J5OSCQueryServerHolder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (observer_) NotificationCenter::defaultCenter().removeObserver(observer_);
    // Set before the fields are cleared, so that later setters and getters return early.
    deleted_ = true;
    Ref<J5OSCQueryServerProxy> old;
    {
        std::lock_guard lk(propLock_);
        desiredFullName_.reset();
        old = server_.lock();
        server_.reset();
        delegate_.reset();
    }
    if (old) old->removeDelegate(this);
    Object::prepareToBeDeleted();
}

// Moves the delegate registration from one proxy to the other; either may be null. Callers release
// propLock_ first, since callbacks such as queryServerGoingOffline take it too.
void J5OSCQueryServerHolder::rebind(const Ref<J5OSCQueryServerProxy>& old, const Ref<J5OSCQueryServerProxy>& s) {
    if (old) old->removeDelegate(this);
    if (s) s->addDelegate(selfRef<J5OSCQueryServerHolder>());
}

void J5OSCQueryServerHolder::selectDefaultServer() {
    if (auto s = list()->findDefaultServer()) setServer(s);
}

void J5OSCQueryServerHolder::setServerWithFullName(const std::optional<std::string>& name) {
    if (deleted_) return;
    Ref<J5OSCQueryServerProxy> old;
    {
        std::lock_guard lk(propLock_);
        // The same name again does nothing, even if its server has not been found;
        // queryServersUpdated picks that up when the list changes.
        if (desiredFullName_ == name) return;
        desiredFullName_ = name;
        old = server_.lock();
        server_.reset();
    }
    // A name not in the list stays wanted with no server bound. nullopt drops both the name and
    // the server.
    Ref<J5OSCQueryServerProxy> found = name ? list()->findServerWithFullName(*name) : nullptr;
    {
        std::lock_guard lk(propLock_);
        if (desiredFullName_ != name) found.reset();  // changed again meanwhile
        if (found) server_ = found;
    }
    rebind(old, found);
}

void J5OSCQueryServerHolder::setServer(const Ref<J5OSCQueryServerProxy>& s) {
    if (deleted_) return;
    Ref<J5OSCQueryServerProxy> old;
    {
        std::lock_guard lk(propLock_);
        old = server_.lock();
        // Only a repeated non-null server is skipped. With null the code goes on even if no proxy
        // is bound, because the wanted name must still be cleared.
        if (old == s && s) return;
        desiredFullName_ = s ? std::optional<std::string>(s->fullName()) : std::nullopt;
        server_ = s;
    }
    rebind(old, s);
}

Ref<J5OSCQueryServerProxy> J5OSCQueryServerHolder::server() const {
    if (deleted_) return nullptr;
    std::lock_guard lk(propLock_);
    return server_.lock();
}

std::optional<std::string> J5OSCQueryServerHolder::desiredFullName() const {
    if (deleted_) return std::nullopt;
    std::lock_guard lk(propLock_);
    return desiredFullName_;
}

void J5OSCQueryServerHolder::setDelegate(const Ref<J5OSCQueryServerHolderDelegate>& delegate) {
    if (deleted_) return;
    std::lock_guard lk(propLock_);
    delegate_ = delegate;
}

Ref<J5OSCQueryServerHolderDelegate> J5OSCQueryServerHolder::delegate() const {
    if (deleted_) return nullptr;
    std::lock_guard lk(propLock_);
    return delegate_.lock();
}

Value J5OSCQueryServerHolder::createSnapshot() const {
    Value snap = Value::dictionary({});
    // Without a choice the key is left out, and loading such a snapshot keeps the current choice
    // instead of clearing it.
    if (auto name = desiredFullName()) snap.set("desiredFullName", Value(*name));
    return snap;
}

void J5OSCQueryServerHolder::loadSnapshot(const Value& snapshot) {
    if (deleted_ || !snapshot.isDictionary()) return;
    const Value& name = snapshot["desiredFullName"];
    if (name.isString()) setServerWithFullName(name.asString());
}

void J5OSCQueryServerHolder::queryServersUpdated() {
    if (deleted_) return;
    std::optional<std::string> name;
    {
        std::lock_guard lk(propLock_);
        // There is work only when a name is wanted and its proxy is gone; a live binding is left
        // alone by updates of the list.
        if (server_.lock() || !desiredFullName_) return;
        name = desiredFullName_;
    }
    auto found = list()->findServerWithFullName(*name);
    if (!found) return;
    Ref<J5OSCQueryServerProxy> old;
    {
        std::lock_guard lk(propLock_);
        // setServer or setServerWithFullName may have run during the unlocked lookup; without this
        // second check their newer choice would be overwritten.
        if (desiredFullName_ != name || server_.lock()) return;
        server_ = found;
    }
    rebind(nullptr, found);
    // Told last, so the delegate already sees the new proxy through server().
    if (auto d = delegate()) d->queryServerFoundAgain(found);
}

void J5OSCQueryServerHolder::queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>& s) {
    if (deleted_) return;
    Ref<J5OSCQueryServerProxy> old;
    {
        std::lock_guard lk(propLock_);
        old = server_.lock();
        // desiredFullName_ is kept, which lets queryServersUpdated bind the server again when it
        // returns under the same name.
        server_.reset();
    }
    if (s) s->removeDelegate(this);
    if (old && old != s) old->removeDelegate(this);
    if (auto d = delegate()) d->queryServerGoingOffline(s);
}

void J5OSCQueryServerHolder::queryServerAddressSpaceRenamed(const std::string& from, const std::string& to) {
    // This and the two forwarders below need no check of deleted_, as delegate() returns null once
    // it is set.
    if (auto d = delegate()) d->queryServerAddressSpaceRenamed(from, to);
}

void J5OSCQueryServerHolder::queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>& s) {
    if (auto d = delegate()) d->queryServerAddressSpaceChanged(s);
}

void J5OSCQueryServerHolder::queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>& s,
                                                            const std::vector<Ref<OSCMessage>>& messages) {
    if (auto d = delegate()) d->queryServerReceivedOSCMessages(s, messages);
}
