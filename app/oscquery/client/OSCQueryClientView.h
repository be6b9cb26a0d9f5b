#pragma once
// The panel of an OSCQuery client: a UI builder holding one control per chosen remote value of
// the client's server, each under the value's key "<node address>_<index>" and of the kind the
// value's type and range give (oscqitems). Controls are seeded from the mirror without marking
// them; what the user changes is collected for the client's publish pass, and what the remote
// streams is shown without being marked, so nothing echoes back. Every control also publishes
// its value on /<client>/<key> of the main address space (the send node): a 2-D position on its
// X and Y nodes, a multi-slider on one node per slider ("<column>,<row>"), and by publish type a
// pop-up's index, title or one on/off node per item, a multi-button's (normalised) index or one
// on/off node per button, a colour with its R, G, B / H, S, V and A nodes (OSCQClientItem).
//
// Local-preset snapshot: {"nodeNames": the keys in order, "uiBuilder": the builder's snapshot}.
// The held snapshot keeps the controls the server lacks (it went away, or a path vanished);
// syncWithServer brings back those the server has again and lets go of those it lacks, leaving
// the others as they are. A control the user removes leaves the held snapshot too.
//
// Any thread, unless said; syncWithServer runs on the main thread (scheduleSync queues it).

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/effects/coreimage/UIBuilder.h"

class OSCQueryClient;
class OSCQClientItem;
class J5OSCQueryServerProxy;

class OSCQueryClientView : public UIBuilder {
    friend struct ::ObjectFactory;

public:
    // The most controls a panel holds; snapshots past it are cut (logged).
    static constexpr size_t kMaxControls = 1024;
    static Ref<OSCQueryClientView> make();
    void prepareToBeDeleted() override;

    void setClient(const Ref<OSCQueryClient>& client);
    Ref<OSCQueryClient> oscQueryClient() const { return client_.lock(); }

    // Splits "<address>_<index>" at its last "_"; false when either part is empty, the address
    // is no OSC path or the index no non-negative number.
    static bool parseKey(const std::string& key, std::string* address, int32_t* index);

    // Makes the control of the value the reference names on the client's server (the node
    // value's own reference for its index); its key, or nothing (logged) without a server,
    // node or value, for a key in use, a value that gets no control or a full panel.
    std::optional<std::string> createElementForNodeValueRef(const J5OSCNodeValueRef& ref);
    // Removes the control, its send node and its entry in the held snapshot.
    void removeElementForKey(const std::string& key);
    // The item type the key's control was made as (0: none).
    int32_t itemTypeForKey(const std::string& key) const;
    // What the key's control's inspector shows (its label, "Normalised"); nullptr for none.
    Ref<OSCQClientItem> itemForKey(const std::string& key) const;
    // Moves the control at `from` before the one now at `to` (to may be the count); false for
    // no move.
    bool moveControl(size_t from, size_t to);

    // Shows the node value's current values on the controls of its references, without marking
    // them, and publishes them locally (values the remote streamed).
    void showRemoteValues(J5OSCNodeValue& value);
    // Writes the key's control value(s) into the node value, converted to its types.
    void writeValuesInto(const std::string& key, J5OSCNodeValue& value);
    // "/<client>/<key without its first and last '/'>", sanitised; "" without a client name.
    std::string sendNodePath(const std::string& key) const;
    // Dispatches the key's current value(s) into its send node and the nodes below it.
    void publishVal(const std::string& key);
    // Sets the display range of the key's multi-slider; when it changed and its sub-nodes get
    // values in the range ("Normalised" off), the multi-slider is marked for publishing. False
    // for no change, another kind or a bound that is not finite.
    bool setMultiSliderRange(const std::string& key, double lo, double hi);
    // The nodes below the key's send node that its kind and settings publish into, in
    // publishing order (made when missing); the old ones leave the main address space.
    void rebuildSendNodes(const std::string& key);
    std::vector<std::string> subNodePaths(const std::string& key) const;
    // The client's name changed and its nodes moved along: each control publishes and drags
    // out from the moved nodes.
    void sendNodesMoved();
    // A grid's counts changed: its nodes follow.
    void gridElementChanged() override;
    // Moves the controls' marks into the pending keys; takes the pending keys.
    void collectTriggered();
    std::set<std::string> takePendingKeys();
    // Puts keys back (their send is to be tried again).
    void restorePendingKeys(const std::set<std::string>& keys);

    // The builder's, each slider or button entry also with "label" (while its label is on), a
    // slider's, position's or multi-slider's with "publishNorm", a pop-up's, multi-button's or
    // colour's with "pubType" and a multi-slider's with "fill" (elements keep their labels).
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    Value createLocalPresetSnapshot() override;
    // Replaces the held snapshot and the controls (the restored values are marked: a recalled
    // preset reaches the remote).
    void loadLocalPresetSnapshot(const Value& snap) override;
    Value serverDisappearedSnapshot() const;
    // Merges the panel's snapshot into the held one (held names the panel lacks keep their
    // places; none twice).
    void updateServerDisappearedSnapshot();
    static Value mergeNodeNames(const Value& held, const Value& current);

    // Main thread: controls whose values the server lacks (or whose kind changed) leave, held
    // ones it has come back; nothing without a server.
    void syncWithServer();
    // Queues syncWithServer on the main thread once, however often it is asked for meanwhile.
    void scheduleSync();
    // Main thread: keys under the renamed remote path (the path itself or below it) follow it.
    void renameAddressPrefix(const std::string& from, const std::string& to);
    // Listens on the server to every control's address (and on no other server).
    void syncListening();

    void setInspected(bool inspected) override;
    // False (logged) for a path at or below the key's send node; a 2-D position's sliders each
    // refuse only their own axis's node.
    bool isReceiverPathSafeForKey(const std::string& key, const std::string& path) override;

protected:
    OSCQueryClientView() = default;

private:
    struct Binding {
        int32_t itemType = 0;
        int32_t count = 1;
        std::vector<OSCValue> popUpValues;
        std::vector<std::string> popUpTitles;
        Ref<OSCQClientItem> item;
        std::vector<std::string> subPaths;    // below the send node
        std::vector<Ref<Object>> axisGuards;  // a position's sliders' delegates
    };
    Ref<J5OSCQueryServerProxy> server() const;
    // The node value at a key's address on the server; nullptr when missing.
    Ref<J5OSCNodeValue> nodeValueForKey(const std::string& key, const Ref<J5OSCQueryServerProxy>& server) const;
    // Runs fn, then drops the marks of those keys (other marks, and those made before, stay
    // pending).
    void quietly(const std::set<std::string>& keys, const std::function<void()>& fn);
    void showValues(const std::string& key, const Binding& b, J5OSCNodeValue& value, int32_t index);
    void deleteControl(const std::string& key);
    void makeSendNode(const std::string& key);
    // The sub-node paths the key's kind and settings call for.
    std::vector<std::string> wantedSubPaths(const std::string& key, const Binding& b) const;
    void noteItemsChanged();
    std::optional<Binding> bindingForKey(const std::string& key) const;

    WeakRef<OSCQueryClient> client_;
    mutable std::mutex bindLock_;
    std::map<std::string, Binding> bindings_;
    mutable std::mutex heldLock_;
    Value held_ = Value::dictionary();
    std::mutex pendingLock_;
    std::set<std::string> pending_;
    std::recursive_mutex quietLock_;
    std::atomic<bool> syncQueued_{false};
    std::mutex listenLock_;
    Ref<Object> listenToken_;  // what listens on the server
    WeakRef<J5OSCQueryServerProxy> listenedServer_;
    std::set<std::string> listened_;
};
