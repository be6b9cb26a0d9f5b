/*
 * Ties one control panel to one remote server, in both directions. On the control tick,
 * publishCallback turns the user's marked controls into pending keys, sends their values to the
 * main address space, writes them into the mirror and sends the remote one message per changed
 * node. The other way, the holder's reports arrive through a weak relay: received messages move
 * controls directly, while tree changes and renames are queued to the main thread. snapRestoring_
 * holds back the pass, tree changes and renames during a snapshot load, which rebuilds the panel
 * itself.
 */
#include "app/oscquery/client/OSCQueryClient.h"

#include <algorithm>

#include "app/control/ground/PublishPass.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/oscquery/client/OSCQClientItem.h"
#include "app/oscquery/client/OSCQueryClientViewInspector.h"
#include "app/plugins/base/PluginKind.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

JEXO_REGISTER_KIND(
    OSCQueryClient, "KXPlugin", [] { return OSCQueryClient::make(); },
    (ClassRegistry::Kind{std::nullopt, 230, PluginKind{{{230, "OSCQuery Client"}}}}))

namespace {
constexpr const char* kPresetTarget = "uiView";
const char* const kPass = "-[OSCQueryClient publishCallback]";

const Ref<MutNRLockArray<OSCQueryClient>>& clientList() {
    static const auto* list = weakregistry::make<OSCQueryClient>();
    return *list;
}

// What the holder tells its delegate, passed on to the client while it lives.
class HolderRelay : public J5OSCQueryServerHolderDelegate {
public:
    // The client owns the holder and this relay, so a strong reference back would form a cycle and
    // keep the client alive. Once the client is gone, the lock yields null and the report is
    // dropped.
    explicit HolderRelay(const Ref<OSCQueryClient>& client) : client_(client) {}
    void queryServerAddressSpaceRenamed(const std::string& from, const std::string& to) override {
        if (auto c = client_.lock()) c->queryServerAddressSpaceRenamed(from, to);
    }
    void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>&) override {
        if (auto c = client_.lock()) c->queryServerAddressSpaceChanged();
    }
    void queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>&) override {
        if (auto c = client_.lock()) c->queryServerGoingOffline();
    }
    void queryServerFoundAgain(const Ref<J5OSCQueryServerProxy>&) override {
        if (auto c = client_.lock()) c->queryServerFoundAgain();
    }
    void queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>& s,
                                        const std::vector<Ref<OSCMessage>>& messages) override {
        if (auto c = client_.lock()) c->queryServerReceivedOSCMessages(s, messages);
    }

private:
    WeakRef<OSCQueryClient> client_;
};
}  // namespace

void OSCQueryClient::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        clientList();
        oscqitems::installClassifier();
        publishpass::createControlSurfaceDSQueue();
        publishpass::oscQueryClients.install([] { OSCQueryClient::publishCallbackForAll(); });
    });
}

OSCQueryClient::OSCQueryClient() {
    // The panel is built from these, so they exist before it.
    view_ = OSCQueryClientView::make();
    view_->setPads(10, 10, 10, 10);
    // Values are chosen in the inspector: the empty panel says so.
    view_->setShowInspectInstructions(true);
    presets_ = LocalPresetUIObject::make();
}

Ref<OSCQueryClient> OSCQueryClient::make(const Ref<J5OSCQueryManager>& list) {
    classInit();
    auto client = makePanel<OSCQueryClient>();
    client->view_->setClient(client);
    client->inspectButtonVisibility_ = true;
    client->nameFromBase("OSCQuery Client");
    client->presets_->setTriggerOnMain(true);
    client->presets_->setPresetTypeString("OSCQ");
    client->presets_->addPresetTarget(client->view_, kPresetTarget);
    client->pushUIItemDescriptionToItems(client->uiItemDescription());
    client->list_ = list;
    client->holder_ = J5OSCQueryServerHolder::make(list);
    client->relay_ = std::make_shared<HolderRelay>(client);
    // The delegate goes in before a server is selected, so a report made during the selection
    // reaches the client.
    client->holder_->setDelegate(client->relay_);
    client->holder_->selectDefaultServer();
    // Listed last: the publish pass never sees a client still being made.
    clientList()->lockAddObject(client);
    return client;
}

// A second call returns at once. The client leaves the list first, so passes that start from now
// on don't pick it up; one already running holds its own reference, and publishCallback tests
// deleted().
void OSCQueryClient::prepareToBeDeleted() {
    if (deleted()) return;
    weakregistry::leave(clientList(), this);
    view_->prepareToBeDeleted();
    if (presets_) {
        presets_->removePresetTargetForKey(kPresetTarget);
        presets_->prepareToBeDeleted();
    }
    if (holder_) holder_->prepareToBeDeleted();
    // The plug-in's node is the parent of the controls' send nodes, so they go with it. An empty
    // name would turn the path into "/", the root, hence the test.
    if (const std::string name = pluginName(); !name.empty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/" + name);
    KXPlugin::prepareToBeDeleted();
}

Ref<J5OSCQueryServerProxy> OSCQueryClient::server() const {
    return deleted() || !holder_ ? nullptr : holder_->server();
}

std::optional<std::string> OSCQueryClient::desiredServerFullName() const {
    return deleted() || !holder_ ? std::nullopt : holder_->desiredFullName();
}

// The panel's controls and settings are put on hold while the old server is still bound, then the
// holder switches. If the name leads to the same server, or a snapshot is being restored, the
// panel isn't synced here; loadSnapshot loads the panel's state itself right after.
void OSCQueryClient::setServerWithName(const std::optional<std::string>& name) {
    if (deleted() || !holder_) return;
    Ref<J5OSCQueryServerProxy> old = holder_->server();
    if (old) view_->updateServerDisappearedSnapshot();
    holder_->setServerWithFullName(name);
    if (snapRestoring_.load() || holder_->server() == old) return;
    // Listeners move to the new server before the panel is compared with its tree. If no server is
    // bound, syncWithServer returns early and the controls stay.
    view_->syncListening();
    view_->syncWithServer();
    refreshInspectorIfInspected();
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}

// Copies strong references under the list's lock, so the caller can work through the clients
// without holding it and none is freed meanwhile.
std::vector<Ref<OSCQueryClient>> OSCQueryClient::liveClients() {
    std::vector<Ref<OSCQueryClient>> out;
    clientList()->lockForEach([&](const Ref<OSCQueryClient>& c) { out.push_back(c); });
    return out;
}

void OSCQueryClient::publishCallbackForAll() {
    std::vector<Ref<OSCQueryClient>> clients = liveClients();
    try {
        for (const Ref<OSCQueryClient>& c : clients) c->publishCallback();
    } catch (...) {
        KXLog("\t\terr in %s, caught exception %s", "+[OSCQueryClient publishCallback]", caught::what().c_str());
    }
    // One deleted meanwhile is held by this pass alone; its view goes on the main thread.
    threadeddraw::releaseAfterPass(clients);
}

void OSCQueryClient::publishCallback() {
    if (deleted() || snapRestoring_.load()) return;
    // Marks go into the pending set before the server is looked up, so they gather there while
    // offline. Being a set, it holds one entry per control however often that control moved.
    view_->collectTriggered();
    Ref<J5OSCQueryServerProxy> s = server();
    Ref<J5OSCAddressSpace> space = s ? s->addressSpace() : nullptr;
    // Without a server, or before its output port is made, the changes wait.
    if (!space || !s->outPort()) return;
    const std::set<std::string> keys = view_->takePendingKeys();
    if (keys.empty()) return;
    // The node values touched in this pass, without duplicates: controls on values 0 and 1 of the
    // same node lead to a single entry, and so to one message holding both.
    std::vector<Ref<J5OSCNodeValue>> changed;
    for (const std::string& key : keys) {
        if (!view_->itemTypeForKey(key)) continue;  // removed since it was used
        // The local send nodes are served before the remote node is looked up, so local listeners
        // get the value even if the lookup below fails.
        view_->publishVal(key);
        std::string address;
        int32_t index = 0;
        if (!OSCQueryClientView::parseKey(key, &address, &index)) {
            KXLog("\t\terr: %s, key %s couldn't be split up into address and val index", kPass, key.c_str());
            continue;
        }
        auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(address));
        Ref<J5OSCNodeValue> value = node ? node->nodeValue() : nullptr;
        if (!value) {
            KXLog("\t\terr: %s, node (%s) or nodeValue (%s) couldn't be found for address %s", kPass,
                  node ? address.c_str() : "(null)", "(null)", address.c_str());
            continue;
        }
        view_->writeValuesInto(key, *value);
        if (std::find(changed.begin(), changed.end(), value) == changed.end()) changed.push_back(value);
    }
    // Messages are made after the loop, when the values of the whole pass are written; one made
    // inside it could miss a later control of the same node.
    for (const Ref<J5OSCNodeValue>& value : changed)
        if (Ref<OSCMessage> msg = value->createOSCMessage()) s->sendMessage(msg);
}

void OSCQueryClient::queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>& s,
                                                    const std::vector<Ref<OSCMessage>>& messages) {
    if (deleted() || !s) return;
    Ref<J5OSCAddressSpace> space = s->addressSpace();
    if (!space) return;
    for (const Ref<OSCMessage>& m : messages) {
        if (!m) continue;
        auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(m->address()));
        // The message serves to name the node; the values shown are read from the mirror's node
        // value, not from the message's arguments.
        if (Ref<J5OSCNodeValue> value = node ? node->nodeValue() : nullptr) view_->showRemoteValues(*value);
    }
}

void OSCQueryClient::queryServerGoingOffline() {
    if (deleted()) return;
    // The panel stays as it is; what it holds is kept for the server's return.
    view_->updateServerDisappearedSnapshot();
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}

void OSCQueryClient::queryServerFoundAgain() {
    if (deleted()) return;
    view_->scheduleSync();
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}

void OSCQueryClient::queryServerAddressSpaceChanged() {
    if (deleted() || snapRestoring_.load()) return;
    view_->scheduleSync();
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}

void OSCQueryClient::queryServerAddressSpaceRenamed(const std::string& from, const std::string& to) {
    if (deleted() || snapRestoring_.load()) return;
    bool post = false;
    {
        std::lock_guard lk(renameLock_);
        // Past the bound the pair is dropped, but a block is still posted, and its sync binds the
        // panel to the tree as it then stands.
        if (pendingRenames_.size() < kMaxPendingRenames) pendingRenames_.emplace_back(from, to);
        // exchange returns the former flag: the first rename posts a block, and later ones join
        // the queue that block will read.
        post = !std::exchange(renamesPosted_, true);
    }
    if (post) postRenames();
}

void OSCQueryClient::postRenames() {
    WeakRef<OSCQueryClient> weak = selfRef<OSCQueryClient>();
    dispatch::main()->async([weak] {
        Ref<OSCQueryClient> c = weak.lock();
        if (c) c->applyRenames();
    });
}

void OSCQueryClient::applyRenames() {
    // A block takes a few at a time, so a flood of renames never holds the main thread long.
    std::vector<std::pair<std::string, std::string>> renames;
    bool more = false;
    {
        std::lock_guard lk(renameLock_);
        // With 150 renames waiting, three blocks take 64, 64 and 22.
        const size_t n = std::min(pendingRenames_.size(), kRenamesPerBlock);
        renames.assign(std::make_move_iterator(pendingRenames_.begin()),
                       std::make_move_iterator(pendingRenames_.begin() + long(n)));
        pendingRenames_.erase(pendingRenames_.begin(), pendingRenames_.begin() + long(n));
        more = !pendingRenames_.empty();
        // Cleared under the same lock as the emptiness test, so a rename arriving afterwards sees
        // false and posts its own block. With some left the flag stays true, because this block
        // posts the next one.
        if (!more) renamesPosted_ = false;
    }
    if (deleted()) return;
    // Applied in arrival order, as /a to /b followed by /b to /c must end at /c, and outside
    // renameLock_ so that further renames can queue meanwhile.
    for (const auto& [from, to] : renames) view_->renameAddressPrefix(from, to);
    view_->syncListening();
    // A control held while its address was missing may be back under its new name, and renames
    // past the bound were not followed: the panel binds again to what the mirror holds.
    view_->scheduleSync();
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
    if (more) postRenames();
}

void OSCQueryClient::setPluginName(const std::string& name) {
    if (name.empty() || name == pluginName()) {
        KXPlugin::setPluginName(name);
        return;
    }
    // The send nodes move with the plug-in's tree; the controls follow them there.
    if (setPluginNameMovingNodes(name) && view_) view_->sendNodesMoved();
}

void OSCQueryClient::uninspectOSCQClientItems() {
    for (const Ref<OSCQItemInspector>& pane : OSCQItemInspector::all()) pane->uninspectAll();
}

void OSCQueryClient::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (deleted()) return;
    if (inspected) {
        OSCQueryClientViewInspector::shared()->inspectThisObject(view_);
        UIBuilder::inspectThisObject(view_);
    } else {
        OSCQueryClientViewInspector::shared()->uninspectThisObject(view_);
        UIBuilder::uninspectThisObject(view_);
    }
}

void OSCQueryClient::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (presets_) presets_->setUIItemDescription(description + " -> Local Presets");
    if (view_) view_->setUIItemDescription(description);
}

Value OSCQueryClient::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    // The wanted name is saved, not the bound server's, so a server that is offline at this moment
    // still gets into the snapshot.
    if (auto name = desiredServerFullName()) snap.set("desiredFullName", Value(*name));
    snap.set("state", view_->createLocalPresetSnapshot());
    if (presets_) snap.set("lclPrsts", presets_->createSnapshot());
    return snap;
}

void OSCQueryClient::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    snapRestoring_.store(true);
    // An empty dictionary names no controls, so this clears the panel before the rest loads.
    if (snap["RestContent"].toBool(false)) view_->loadLocalPresetSnapshot(Value::dictionary());
    KXPlugin::loadSnapshot(snap);
    if (restoreContent()) {
        // The server comes before the state, because controls are built from the bound server's
        // tree. Those that can't be built yet stay among the view's held names and come back with
        // a later sync.
        const Value& name = snap["desiredFullName"];
        setServerWithName(name.isString() ? std::optional<std::string>(name.asString()) : std::nullopt);
        view_->loadLocalPresetSnapshot(snap["state"]);
        if (snap["lclPrsts"].isDictionary() && presets_) presets_->loadSnapshotAndOutput(snap["lclPrsts"], false);
    }
    snapRestoring_.store(false);
    if (view_->inspected()) OSCQueryClientViewInspector::shared()->setNeedsRefresh();
}
