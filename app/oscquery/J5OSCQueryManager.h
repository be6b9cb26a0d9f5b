#pragma once
// The remote OSCQuery servers visible to this application, as proxies sorted by full name
// (case-insensitively), the application's own server left out. It follows the framework's
// new-server and removed-server notifications; a new server's mirror is filled from "/" on
// the proxy's queue (bounded by the remote's timeout) before the server is listed and
// "kJ5OSCQueryServersUpdatedNotification" is posted, so a slow or silent server never holds
// up the thread that announced it. Lookups work on a copy of the list, from any thread.

#include <condition_variable>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/oscquery/J5OSCQueryServerProxy.h"
#include "platform/foundation/NotificationCenter.h"

inline constexpr const char* kJ5OSCQueryServersUpdatedNotification = "kJ5OSCQueryServersUpdatedNotification";

class J5OSCQueryManager : public Object {
    friend struct ::ObjectFactory;

public:
    // The process's list (made on first use, never destroyed), following the OSC manager's
    // main instance; it also answers oscqueryservers::finder.
    static Ref<J5OSCQueryManager> mainManager();
    // A list that checks the own server against this OSC manager (tests); host addresses
    // default to KXOSCQueryRemoteServer::hostIPv4Addresses.
    static Ref<J5OSCQueryManager> make(const Ref<J5OSCManager>& oscManager,
                                       std::function<std::vector<std::string>()> hostAddresses = nullptr);
    void prepareToBeDeleted() override;

    void remoteServerAddedNotification(const Ref<KXOSCQueryRemoteServer>& server);
    void remoteServerRemovedNotification(const Ref<KXOSCQueryRemoteServer>& server);

    std::vector<Ref<J5OSCQueryServerProxy>> servers() const;
    Ref<J5OSCQueryServerProxy> findServerWithFullName(const std::string& fullName) const;
    Ref<J5OSCQueryServerProxy> findServerWithName(const std::string& name) const;
    Ref<J5OSCQueryServerProxy> findDefaultServer() const;
    Ref<KXMenuRep> createMenuRepOfServers() const;
    // nullptr for an empty list.
    Ref<KXMenuRep> createMenuRepOfServersFullNames() const;
    // Blocks until every server announced so far is listed or refused (tests).
    void waitUntilSettled() const;

protected:
    J5OSCQueryManager(const Ref<J5OSCManager>& oscManager, std::function<std::vector<std::string>()> hostAddresses);

private:
    Ref<J5OSCManager> oscManager() const;
    Ref<KXMenuRep> menuRep(bool fullNames) const;

    WeakRef<J5OSCManager> oscManager_;
    const bool followsMainManager_;
    std::function<std::vector<std::string>()> hostAddresses_;
    mutable std::shared_mutex lock_;
    std::vector<Ref<J5OSCQueryServerProxy>> servers_;
    mutable std::mutex settleLock_;
    mutable std::condition_variable settled_;
    size_t filling_ = 0;
    std::vector<NotificationToken> observers_;
};
