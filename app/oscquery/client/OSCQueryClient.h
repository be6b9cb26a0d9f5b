#pragma once
// "OSCQuery Client": a plug-in whose panel (OSCQueryClientView) holds controls for values of
// one remote OSCQuery server, chosen in "OSCQuery Client Options". It follows its server by full
// name (J5OSCQueryServerHolder): a new client takes the first listed server. Once per control
// tick (on "ControlSurfaceDS") the values the user changed are written into the mirror's node
// values and one message per changed node goes to the remote, carrying all of the node's
// values; changes made while no server is bound, or before its output port exists, wait for the
// first pass that can send them. Values the remote streams move the controls without echo.
//
// The panel keeps its controls while the server is away and binds them again when it returns;
// tree changes (which come on the proxy's queue) reach the panel on the main thread, coalesced.
//
// Snapshot: the plug-in's keys plus "desiredFullName" (when a server is desired), "state" (the
// panel's local-preset snapshot) and "lclPrsts" (the preset strip, target "uiView", type "OSCQ").

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "app/oscquery/J5OSCQueryServerHolder.h"
#include "app/oscquery/client/OSCQueryClientView.h"
#include "app/plugins/base/KXPlugin.h"

class LocalPresetUIObject;

class OSCQueryClient : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    // Follows the server list given (the main list by default).
    static Ref<OSCQueryClient> make(const Ref<J5OSCQueryManager>& list = nullptr);
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    const Ref<OSCQueryClientView>& clientView() const { return view_; }
    const Ref<LocalPresetUIObject>& localPresetItem() const { return presets_; }
    Ref<J5OSCQueryServerProxy> server() const;
    std::optional<std::string> desiredServerFullName() const;
    // The list its server is looked up in.
    Ref<J5OSCQueryManager> serverList() const { return list_ ? list_ : J5OSCQueryManager::mainManager(); }
    // Binds the server of that full name (or none); a change of server brings the panel in
    // line with it (not while a snapshot is restored).
    void setServerWithName(const std::optional<std::string>& name);
    bool snapRestoring() const { return snapRestoring_.load(); }

    // The pass of every live client (the control tick's hook), and of this one.
    static void publishCallbackForAll();
    void publishCallback();
    static std::vector<Ref<OSCQueryClient>> liveClients();
    static void installServices() { classInit(); }
    // Lets every inspected client control go (each kind's pane empties), main thread.
    static void uninspectOSCQClientItems();

    // The holder's callbacks.
    void queryServerAddressSpaceRenamed(const std::string& from, const std::string& to);
    void queryServerAddressSpaceChanged();
    void queryServerGoingOffline();
    void queryServerFoundAgain();
    void queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>& server,
                                        const std::vector<Ref<OSCMessage>>& messages);

protected:
    OSCQueryClient();

private:
    static void classInit();
    // Renames the server announced reach the panel in order, a few per main-queue block; past
    // kMaxPendingRenames waiting, the rest are not followed. The panel syncs after each block.
    static constexpr size_t kMaxPendingRenames = 4096;
    static constexpr size_t kRenamesPerBlock = 64;
    void postRenames();
    void applyRenames();
    std::mutex renameLock_;
    std::deque<std::pair<std::string, std::string>> pendingRenames_;
    bool renamesPosted_ = false;  // renameLock_
    Ref<OSCQueryClientView> view_;
    Ref<LocalPresetUIObject> presets_;
    Ref<J5OSCQueryManager> list_;  // nullptr: the main list
    Ref<J5OSCQueryServerHolder> holder_;
    Ref<J5OSCQueryServerHolderDelegate> relay_;
    std::atomic<bool> snapRestoring_{false};
};
