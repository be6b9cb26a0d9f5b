#pragma once
// Binds an owner to a remote OSCQuery server by its full name, so the owner follows "the
// same" server when it goes away and later comes back as a new proxy; the name is kept in
// snapshots ("desiredFullName"). Calls into proxies are made outside the holder's lock.

#include <mutex>
#include <string>

#include "app/oscquery/J5OSCQueryManager.h"

class J5OSCQueryServerHolderDelegate : public J5OSCQueryServerDelegate {
public:
    virtual void queryServerFoundAgain(const Ref<J5OSCQueryServerProxy>&) {}
};

class J5OSCQueryServerHolder : public Object, public J5OSCQueryServerDelegate {
    friend struct ::ObjectFactory;

public:
    // Looks servers up in the list given (the main list by default).
    static Ref<J5OSCQueryServerHolder> make(const Ref<J5OSCQueryManager>& list = nullptr);
    void prepareToBeDeleted() override;

    void selectDefaultServer();
    void setServerWithFullName(const std::optional<std::string>& name);
    void setServer(const Ref<J5OSCQueryServerProxy>& server);
    Ref<J5OSCQueryServerProxy> server() const;
    std::optional<std::string> desiredFullName() const;
    void setDelegate(const Ref<J5OSCQueryServerHolderDelegate>& delegate);
    Ref<J5OSCQueryServerHolderDelegate> delegate() const;

    Value createSnapshot() const;
    void loadSnapshot(const Value& snapshot);

    void queryServersUpdated();
    void queryServerAddressSpaceRenamed(const std::string& from, const std::string& to) override;
    void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>& server) override;
    void queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>& server) override;
    void queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>& server,
                                        const std::vector<Ref<OSCMessage>>& messages) override;

protected:
    explicit J5OSCQueryServerHolder(const Ref<J5OSCQueryManager>& list) : list_(list) {}

private:
    Ref<J5OSCQueryManager> list() const { return list_ ? list_ : J5OSCQueryManager::mainManager(); }
    // Binds s (may be nullptr) after detaching from the bound proxy; outside propLock_.
    void rebind(const Ref<J5OSCQueryServerProxy>& old, const Ref<J5OSCQueryServerProxy>& s);

    const Ref<J5OSCQueryManager> list_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    std::optional<std::string> desiredFullName_;
    WeakRef<J5OSCQueryServerProxy> server_;
    std::weak_ptr<J5OSCQueryServerHolderDelegate> delegate_;
    NotificationToken observer_;
};
