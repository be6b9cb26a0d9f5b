#pragma once
// The local proxy of one remote OSCQuery server: a mirror of its tree in an address space of
// its own, kept current from the remote's path notifications and streamed values; the
// per-address listening (the remote streams an address while some local object listens to
// it); the OSC output that sends to the remote; and delegates told of changes.
//
// The mirror is fetched on the proxy's own serial queue, never on the caller's thread: each
// path that changed is queued once however often it is announced (a queued "/" or ancestor
// covers its descendants), and every fetch is bounded by the remote's timeout. Delegates are
// told once per drained batch, on that queue. What the remote announces is fetched at most once
// per kRefreshInterval (a flood of PATH_CHANGED is a few refreshes a second, and so a few
// rebuilds of what shows the mirror); what a caller asks for with fetchPath goes at once.
// Renames and removals wait in one bounded batch too, applied in their order; delegates hear
// of each rename, and of removals with the next batch of fetches.
//
// Lines logged about what the remote sent are rate-limited per server.
//
// Listening: adding and removing listeners and the sweep of empty addresses each run as one
// step under the listen lock; the LISTEN and IGNORE requests they decide on are sent after
// it is released, in the order they were decided.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/devices/J5OSCManager.h"
#include "app/oscquery/KXOSCQueryRemoteServer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LogLimits.h"

class J5OSCQueryServerProxy;

class J5OSCQueryServerDelegate {
public:
    virtual ~J5OSCQueryServerDelegate() = default;
    virtual void queryServerAddressSpaceRenamed(const std::string& /*from*/, const std::string& /*to*/) {}
    virtual void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>&) {}
    virtual void queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>&) {}
    virtual void queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>&,
                                                const std::vector<Ref<OSCMessage>>&) {}
};

class J5OSCQueryServerProxy : public Object, public J5OSCQueryServerProtocol, public KXOSCQueryRemoteServerDelegate {
    friend struct ::ObjectFactory;

public:
    // nullptr for a nil server. The output port is made on the main queue shortly after.
    static Ref<J5OSCQueryServerProxy> initWithServer(const Ref<KXOSCQueryRemoteServer>& server,
                                                     const Ref<J5OSCManager>& manager);
    void prepareToBeDeleted() override;

    std::string name() const;
    std::string fullName() const override;
    std::string description() const override;
    Ref<J5OSCAddressSpace> addressSpace() const override { return as_; }
    Ref<OSCOutPort> outPort() const override;
    Ref<KXOSCQueryRemoteServer> actualServer() const { return server_.lock(); }
    bool isValid() const { return !server_.expired(); }
    bool matchesServer(const Ref<KXOSCQueryRemoteServer>& server) const;
    void sendMessage(const Ref<OSCMessage>& msg);

    void addDelegate(const Ref<J5OSCQueryServerDelegate>& delegate);
    void removeDelegate(const J5OSCQueryServerDelegate* delegate);

    void addListener(const Ref<Object>& listener, const std::string& address);
    void removeListener(const Object* listener, const std::string& address);
    void sendIgnoreMessagesForEmptyListenArrays();
    // Whether the remote was asked to stream the address (and not asked to stop since).
    bool isListeningTo(const std::string& address) const;

    // More distinct paths than this waiting to be fetched become one fetch of "/".
    static constexpr size_t kMaxPendingPaths = 256;
    // More renames and removals than this waiting at once become one fetch of "/".
    static constexpr size_t kMaxPendingEdits = 4096;
    // Mirrors one node's JSON (and its contents) into the mirror.
    void populateOSCNodeWithOSCQueryJSONObj(const Value& json);
    void informDelegatesOfAddressSpaceChange();
    // Queues a fetch of the path; done (optional) runs on the proxy's queue once it and every
    // fetch queued before it were mirrored or timed out.
    void fetchPath(const std::string& path, dispatch::Block done = nullptr);
    // Batches of what the remote announced begin at least this far apart.
    static constexpr std::chrono::milliseconds kRefreshInterval{250};
    // Blocks until the fetches queued so far are done (tests, the list's first fill).
    void waitForFetches();
    static constexpr size_t kMaxMessagesPerPacket = 4096;
    // Handles the messages of one streamed packet; malformed ones and ones carrying a value
    // that is not finite are dropped with a log line.
    void receivedOSCPacket(const uint8_t* data, size_t size);

    void remoteServerWentOffline(const Ref<KXOSCQueryRemoteServer>&) override;
    void remoteServerReceivedOSCPacket(const Ref<KXOSCQueryRemoteServer>&, const uint8_t* data, size_t size) override;
    void remoteServerPathChanged(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) override;
    void remoteServerPathRenamed(const Ref<KXOSCQueryRemoteServer>&, const std::string& from,
                                 const std::string& to) override;
    void remoteServerPathRemoved(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) override;
    void remoteServerPathAdded(const Ref<KXOSCQueryRemoteServer>&, const std::string& path) override;

protected:
    J5OSCQueryServerProxy(const Ref<KXOSCQueryRemoteServer>& server, const Ref<J5OSCManager>& manager);

private:
    std::vector<Ref<J5OSCQueryServerDelegate>> delegateCopy();
    void makeOutPort();
    // asked: a caller waits for it (else the remote announced it).
    void queueFetch(const std::string& path, dispatch::Block done, bool asked);
    void drainFetches();
    void scheduleDrain();
    // A rename (renamedTo) or a removal the remote announced, applied in order on the queue;
    // delegates hear of a batch's removals once.
    void queueEdit(const std::string& path, std::optional<std::string> renamedTo);
    void drainEdits();
    void flushListenRequests();

    // What the remote's trees and values make the mirror log, bounded per server.
    static constexpr int kLogLinesPerPeriod = 20;
    logging::LineBudget logBudget_;
    WeakRef<KXOSCQueryRemoteServer> server_;
    WeakRef<J5OSCManager> manager_;
    Ref<J5OSCAddressSpace> as_;
    Ref<dispatch::Queue> fetchQueue_;

    mutable std::mutex portLock_;
    WeakRef<J5OSCOutPort> outPort_;

    std::mutex delegatesLock_;
    std::vector<std::weak_ptr<J5OSCQueryServerDelegate>> delegates_;

    std::mutex fetchLock_;
    std::condition_variable fetchWake_;
    std::set<std::string> pendingPaths_;
    std::vector<dispatch::Block> pendingDone_;
    bool fetchScheduled_ = false;
    bool pendingAsked_ = false;               // a caller's fetch is among the pending ones
    std::atomic<bool> fetchStopping_{false};  // set under fetchLock_
    std::chrono::steady_clock::time_point lastDrain_{};
    std::vector<std::pair<std::string, std::optional<std::string>>> pendingEdits_;  // fetchLock_
    bool editsScheduled_ = false, editsOverflowed_ = false;                         // fetchLock_
    bool pendingAnnounce_ = false;  // removals to tell with the next batch (fetchLock_)

    mutable std::mutex listenLock_;
    std::map<std::string, std::vector<WeakRef<Object>>> listenArrays_;
    std::deque<std::pair<bool, std::string>> listenRequests_;  // true LISTEN, false IGNORE
    mutable std::mutex requestLock_;                           // one sender of requests at a time
    std::set<std::string> listening_;                          // guarded by requestLock_
};
