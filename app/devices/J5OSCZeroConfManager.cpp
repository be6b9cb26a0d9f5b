/*
 * Keeps the published services in step with the manager's open, labelled inputs, and turns the
 * services found by browsing into outputs. start() subscribes to input changes, announces what is
 * already open, then browses; from there notifications drive announceInputs() and the backend
 * drives serviceResolved(). The two meet when a found service bears an input's label: the input is
 * renamed and a change posted, so the observer replaces the old announcement. lock_ guards
 * running_, browse_ and the table of announcements, which stop() empties.
 */
#include "app/devices/J5OSCZeroConfManager.h"

#include <algorithm>
#include <set>

#include "app/devices/J5OSCManager.h"
#include "platform/foundation/Log.h"
#include "platform/net/NetInterfaces.h"

namespace {
std::vector<std::string> interfaceAddresses() { return net::networkAddresses(net::allInterfaces()); }
}  // namespace

J5OSCZeroConfManager::J5OSCZeroConfManager(J5OSCManager* manager, std::shared_ptr<zeroconf::Backend> backend,
                                           HostAddresses hostAddresses)
    : manager_(manager),
      backend_(std::move(backend)),
      hostAddresses_(hostAddresses ? std::move(hostAddresses) : HostAddresses(interfaceAddresses)) {}

J5OSCZeroConfManager::~J5OSCZeroConfManager() { stop(); }

void J5OSCZeroConfManager::start() {
    {
        std::lock_guard lk(lock_);
        if (running_ || !backend_) return;
        running_ = true;
    }
    // The observer is registered for any sender, so the callback compares the object and ignores
    // the input changes of another manager.
    inputsChanged_ = NotificationCenter::defaultCenter().addObserver(OSCInPortsChangedNotification, nullptr,
                                                                     [this](const Notification& n) {
                                                                         if (n.object.get() == manager_)
                                                                             announceInputs();
                                                                     });
    // The block above has released lock_ by now: announceInputs() takes it again, and a std::mutex
    // cannot be locked twice by one thread.
    announceInputs();
    const uint64_t id = backend_->browse(
        kServiceType, [this](const zeroconf::Resolved& s) { serviceResolved(s); }, nullptr);
    std::lock_guard lk(lock_);
    browse_ = id;
}

void J5OSCZeroConfManager::stop() {
    uint64_t browse = 0;
    std::map<std::pair<std::string, uint16_t>, uint64_t> announced;
    {
        std::lock_guard lk(lock_);
        if (!running_) return;
        running_ = false;
        // Ids are moved into locals so that the calls below run without lock_. With running_
        // false, a late announceInputs() returns before publishing, and a second stop() does
        // nothing.
        browse = std::exchange(browse_, 0);
        announced.swap(announced_);
    }
    NotificationCenter::defaultCenter().removeObserver(inputsChanged_);
    inputsChanged_ = nullptr;
    if (browse) backend_->stopBrowsing(browse);
    for (const auto& [key, id] : announced) backend_->withdraw(id);
}

void J5OSCZeroConfManager::announceInputs() {
    std::set<std::pair<std::string, uint16_t>> wanted;
    for (const auto& p : manager_->inputs())
        if (p->isOpen() && !p->portLabel().empty()) wanted.insert({p->portLabel(), p->port()});
    std::lock_guard lk(lock_);
    if (!running_) return;
    // The key is label and port together, so renaming "A" on 9000 to "B" withdraws ("A", 9000)
    // here and publishes ("B", 9000) below. Unchanged keys keep their ids.
    for (auto it = announced_.begin(); it != announced_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        backend_->withdraw(it->second);
        it = announced_.erase(it);
    }
    for (const auto& key : wanted) {
        if (announced_.count(key)) continue;
        // An id of 0 counts as failure and is not recorded, so the next call tries that key again.
        if (const uint64_t id = backend_->publish({kServiceType, key.first, key.second, {}})) announced_[key] = id;
    }
}

void J5OSCZeroConfManager::serviceResolved(const zeroconf::Resolved& service) {
    if (service.address.empty() || service.name.empty() || service.port == 0) return;  // no IPv4 address
    const std::vector<std::string> host = hostAddresses_();
    const bool local =
        service.address == "127.0.0.1" || std::find(host.begin(), host.end(), service.address) != host.end();
    for (const auto& p : manager_->inputs()) {
        if (p->portLabel() != service.name) continue;
        if (p->port() == service.port && local) return;  // this program's own input
        // Another service carries the input's name: the input gives way.
        const std::string label = manager_->getUniqueInputLabel();
        KXLog("\t\tzero-conf: the OSC service \"%s\" at %s:%u shares the input's name; the input is now \"%s\"",
              service.name.c_str(), service.address.c_str(), unsigned(service.port), label.c_str());
        p->setPortLabel(label);
        NotificationCenter::defaultCenter().post(OSCInPortsChangedNotification, manager_->selfRef<Object>());
        break;
    }
    // The OSCQuery input is checked apart from the loop above, and by port alone, whatever name
    // the service has.
    if (local && manager_->oscQueryInPort() && manager_->oscQueryInPort()->port() == service.port) return;
    // Outputs are identified by label: a known name at a new address or port is re-aimed, and an
    // unchanged one returns without a notification.
    if (auto out = manager_->findOutputWithLabel(service.name)) {
        if (out->addressString() == service.address && out->port() == service.port) return;
        out->setAddressString(service.address, service.port);
        NotificationCenter::defaultCenter().post(OSCOutPortsChangedNotification, manager_->selfRef<Object>());
        return;
    }
    manager_->createNewOutputToAddress(service.address, service.port, service.name);
}
