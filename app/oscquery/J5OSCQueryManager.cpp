/*
 * Turns announcements of remote OSCQuery servers into a sorted list of proxies. An added server is
 * checked against this application's own, wrapped in a proxy and fetched; the fetch callback lists
 * it and posts the update. Removal takes it off the list and posts the same notification. lock_
 * guards the list, while settleLock_ guards the separate count of fetches under way, which
 * waitUntilSettled and prepareToBeDeleted wait on.
 */
#include "app/oscquery/J5OSCQueryManager.h"

#include <strings.h>
#include <algorithm>
#include <mutex>

#include "app/foundation/containers/KXSafeString.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "platform/foundation/Log.h"

namespace {
// Names that differ only in case compare as equal here; the stable sort then leaves them in order
// of arrival.
bool before(const Ref<J5OSCQueryServerProxy>& a, const Ref<J5OSCQueryServerProxy>& b) {
    return ::strcasecmp(a->fullName().c_str(), b->fullName().c_str()) < 0;
}
}  // namespace

// A null manager means following the main one, which oscManager() then looks up at each use. The
// flag is needed because an expired weak reference to a given manager would look just the same.
J5OSCQueryManager::J5OSCQueryManager(const Ref<J5OSCManager>& oscManager,
                                     std::function<std::vector<std::string>()> hostAddresses)
    : oscManager_(oscManager),
      followsMainManager_(!oscManager),
      hostAddresses_(hostAddresses ? std::move(hostAddresses) : &KXOSCQueryRemoteServer::hostIPv4Addresses) {}

Ref<J5OSCQueryManager> J5OSCQueryManager::make(const Ref<J5OSCManager>& oscManager,
                                               std::function<std::vector<std::string>()> hostAddresses) {
    auto m = makeObject<J5OSCQueryManager>(oscManager, std::move(hostAddresses));
    // The observers hold the manager weakly; a strong reference would let its own registrations
    // keep it alive.
    std::weak_ptr<J5OSCQueryManager> weak = m;
    auto& center = NotificationCenter::defaultCenter();
    m->observers_.push_back(
        center.addObserver(kKXOSCQueryRemoteServersNewServerNotification, nullptr, [weak](const Notification& n) {
            if (auto me = weak.lock())
                me->remoteServerAddedNotification(std::dynamic_pointer_cast<KXOSCQueryRemoteServer>(n.object));
        }));
    m->observers_.push_back(
        center.addObserver(kKXOSCQueryRemoteServersRemovedServerNotification, nullptr, [weak](const Notification& n) {
            if (auto me = weak.lock())
                me->remoteServerRemovedNotification(std::dynamic_pointer_cast<KXOSCQueryRemoteServer>(n.object));
        }));
    return m;
}

Ref<J5OSCQueryManager> J5OSCQueryManager::mainManager() {
    // Never destroyed: the framework's threads may post to it at exit.
    static auto* main = [] {
        auto* m = new Ref<J5OSCQueryManager>(make(nullptr));
        std::weak_ptr<J5OSCQueryManager> weak = *m;
        oscqueryservers::finder.install([weak](const std::string& name) -> Ref<J5OSCQueryServerProtocol> {
            auto me = weak.lock();
            return me ? me->findServerWithFullName(name) : nullptr;
        });
        oscqitems::installClassifier();
        return m;
    }();
    return *main;
}

void J5OSCQueryManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The order matters: with the observers gone no further notifications start fetches, then the
    // pending ones finish, and only then is the list emptied. Otherwise a late callback could list
    // a proxy after the clean-up. Calling this from inside a fetch callback would wait for ever,
    // as the count falls at the callback's end.
    for (auto& token : observers_) NotificationCenter::defaultCenter().removeObserver(token);
    observers_.clear();
    waitUntilSettled();
    std::vector<Ref<J5OSCQueryServerProxy>> gone;
    {
        std::unique_lock lk(lock_);
        // Swapped out so that the proxies are shut down without lock_ held.
        gone.swap(servers_);
    }
    for (auto& p : gone) p->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Ref<J5OSCManager> J5OSCQueryManager::oscManager() const {
    return followsMainManager_ ? J5OSCManager::mainManager() : oscManager_.lock();
}

void J5OSCQueryManager::remoteServerAddedNotification(const Ref<KXOSCQueryRemoteServer>& r) {
    if (!r || objectDeleted()) return;
    auto manager = oscManager();
    const auto hosts = hostAddresses_();
    const auto in = manager ? manager->oscQueryInPort() : nullptr;
    // Both address and port must match. Another program on this host that receives on port 9000 is
    // still listed when our input port is 8000.
    if (in && std::find(hosts.begin(), hosts.end(), r->oscServerAddressString()) != hosts.end() &&
        uint32_t(in->port()) == uint32_t(r->oscServerPort())) {
        KXLog("\t\terr: bailing, this is our own query server!");
        return;
    }
    auto proxy = J5OSCQueryServerProxy::initWithServer(r, manager);
    if (!proxy) return;
    {
        std::lock_guard lk(settleLock_);
        // Counted before the fetch starts, so a waitUntilSettled right after this call cannot see
        // zero too early.
        ++filling_;
    }
    // The callback holds the manager weakly but the proxy strongly: until it is listed, nothing
    // else here keeps the proxy alive.
    std::weak_ptr<J5OSCQueryManager> weak = selfRef<J5OSCQueryManager>();
    // Listed once the first fill is mirrored or has timed out.
    proxy->fetchPath("/", [weak, proxy] {
        auto me = weak.lock();
        auto remote = proxy->actualServer();
        // A server removed during its fetch is not in servers_ yet, so the removal notification
        // finds nothing to erase; the online check keeps it out of the list.
        if (me && !me->objectDeleted() && remote && remote->isOnline() && !proxy->objectDeleted()) {
            {
                std::unique_lock lk(me->lock_);
                me->servers_.push_back(proxy);
                std::stable_sort(me->servers_.begin(), me->servers_.end(), before);
            }
            // Posted after lock_ is released, because observers look servers up in this list,
            // which takes lock_ again.
            NotificationCenter::defaultCenter().post(kJ5OSCQueryServersUpdatedNotification);
        }
        // Runs for refused servers too; a missed decrement would leave waitUntilSettled blocked.
        if (me) {
            std::lock_guard lk(me->settleLock_);
            --me->filling_;
            me->settled_.notify_all();
        }
    });
}

void J5OSCQueryManager::remoteServerRemovedNotification(const Ref<KXOSCQueryRemoteServer>& r) {
    if (!r) return;
    Ref<J5OSCQueryServerProxy> gone;
    {
        std::unique_lock lk(lock_);
        auto it = std::find_if(servers_.begin(), servers_.end(), [&](const auto& p) { return p->matchesServer(r); });
        if (it == servers_.end()) return;
        // Keeps the proxy alive past the erase, so if this is the last reference it is destroyed
        // after lock_ is released.
        gone = *it;
        servers_.erase(it);
    }
    NotificationCenter::defaultCenter().post(kJ5OSCQueryServersUpdatedNotification);
}

std::vector<Ref<J5OSCQueryServerProxy>> J5OSCQueryManager::servers() const {
    std::shared_lock lk(lock_);
    return servers_;
}

Ref<J5OSCQueryServerProxy> J5OSCQueryManager::findServerWithFullName(const std::string& fullName) const {
    // Matches case exactly, unlike the sorting. servers() returns a copy, so the proxies are asked
    // for their names without lock_ held.
    for (const auto& p : servers())
        if (p->fullName() == fullName) return p;
    return nullptr;
}

Ref<J5OSCQueryServerProxy> J5OSCQueryManager::findServerWithName(const std::string& name) const {
    // Short names may repeat; the first in full-name order wins.
    for (const auto& p : servers())
        if (p->name() == name) return p;
    return nullptr;
}

Ref<J5OSCQueryServerProxy> J5OSCQueryManager::findDefaultServer() const {
    std::shared_lock lk(lock_);
    // The default is the first in sorted order, so it can change when a server with an earlier
    // name appears.
    return servers_.empty() ? nullptr : servers_.front();
}

Ref<KXMenuRep> J5OSCQueryManager::menuRep(bool fullNames) const {
    auto menu = KXMenuRep::initWithTitle(std::string("ASDF"));
    menu->setAutoenablesItems(false);
    for (const auto& p : servers()) {
        const std::string full = p->fullName();
        auto item = menu->addItemWithTitle(fullNames ? full : p->name());
        // Carries the full name even under a short title, so entries with the same title can still
        // be told apart.
        item->setRepresentedObject(KXSafeString::createWithString(full));
    }
    return menu;
}

Ref<KXMenuRep> J5OSCQueryManager::createMenuRepOfServers() const { return menuRep(false); }

Ref<KXMenuRep> J5OSCQueryManager::createMenuRepOfServersFullNames() const {
    auto menu = menuRep(true);
    return menu->numberOfItems() == 0 ? nullptr : menu;
}

void J5OSCQueryManager::waitUntilSettled() const {
    std::unique_lock lk(settleLock_);
    settled_.wait(lk, [this] { return filling_ == 0; });
}
