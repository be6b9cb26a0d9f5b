// OSCQuery client snapshots as project files and local presets carry them, against a mirror of
// every kind of value: whatever the input, the panel holds at most its cap of controls, each under
// a key that splits into a mirrored address and index and of the kind that value gets, the held
// names are distinct, and what the client saves loads back to the same controls.
#include <cstdlib>
#include <set>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/oscquery/OSCQueryItemTypes.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

namespace {
Ref<OSCQueryClient>* client = nullptr;
Ref<OSCQueryClient>* copy = nullptr;
std::string* fullName = nullptr;  // of the one listed server

constexpr const char* kNamespace = R"({"FULL_PATH": "/", "CONTENTS": {
  "a": {"FULL_PATH": "/a", "TYPE": "f", "RANGE": [{"MIN": 0, "MAX": 1}]},
  "b": {"FULL_PATH": "/b", "TYPE": "i", "RANGE": [{"MIN": 0, "MAX": 4}]},
  "c": {"FULL_PATH": "/c", "TYPE": "T"},
  "d": {"FULL_PATH": "/d", "TYPE": "s"},
  "e": {"FULL_PATH": "/e", "TYPE": "r"},
  "f": {"FULL_PATH": "/f", "TYPE": "N"},
  "g": {"FULL_PATH": "/g", "TYPE": "ff"},
  "h": {"FULL_PATH": "/h", "TYPE": "ffff"},
  "i": {"FULL_PATH": "/i", "TYPE": "II"},
  "j": {"FULL_PATH": "/j", "TYPE": "fT", "CONTENTS": {
    "k": {"FULL_PATH": "/j/k", "TYPE": "h", "RANGE": [{"MIN": 0, "MAX": 4294967396}]}}}}})";

void check(const OSCQueryClient& c) {
    const Ref<OSCQueryClientView>& view = c.clientView();
    const std::vector<std::string> keys = view->keys();
    if (keys.size() > OSCQueryClientView::kMaxControls || c.snapRestoring()) std::abort();
    if (!c.server()) {
        if (!keys.empty()) std::abort();  // nothing is made without a server
        return;
    }
    Ref<J5OSCAddressSpace> space = c.server()->addressSpace();
    for (const std::string& key : keys) {
        std::string address;
        int32_t index = 0;
        if (!OSCQueryClientView::parseKey(key, &address, &index)) std::abort();
        auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(address));
        Ref<J5OSCNodeValue> value = node ? node->nodeValue() : nullptr;
        Ref<J5OSCNodeValueRef> ref = value ? value->valueRefForIndex(index) : nullptr;
        if (!ref || oscqitems::itemTypeForValueRef(*ref, *value) != view->itemTypeForKey(key)) std::abort();
    }
    std::set<std::string> held;
    const Value kept = view->serverDisappearedSnapshot();
    for (const Value& n : kept["nodeNames"].asArray())
        if (!n.isString() || !held.insert(n.asString()).second) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    // A remote nobody answers for, its mirror filled here.
    static auto* list =
        new Ref<J5OSCQueryManager>(J5OSCQueryManager::make(nullptr, [] { return std::vector<std::string>{}; }));
    static auto* remote = new Ref<KXOSCQueryRemoteServer>(KXOSCQueryRemoteServer::make("127.0.0.1", 9, "fuzz"));
    (*list)->remoteServerAddedNotification(*remote);
    (*list)->waitUntilSettled();
    if ((*list)->servers().empty()) std::abort();
    (*list)->servers().front()->addressSpace()->populateWithOSCQueryJSON(*oscqueryjson::valueFromString(kNamespace));
    fullName = new std::string((*list)->servers().front()->fullName());
    client = new Ref<OSCQueryClient>(OSCQueryClient::make(*list));
    copy = new Ref<OSCQueryClient>(OSCQueryClient::make(*list));
    if (!(*client)->server()) std::abort();
    std::atexit([] {
        (*copy)->prepareToBeDeleted();
        (*client)->prepareToBeDeleted();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    // A named server is the listed one, so the panel is built; no name unbinds the client.
    if (snap->isDictionary() && (*snap)["desiredFullName"].isString()) snap->set("desiredFullName", Value(*fullName));
    (*client)->setServerWithName(*fullName);
    (*client)->loadSnapshot(*snap);
    check(**client);
    (*client)->clientView()->collectTriggered();
    (*client)->clientView()->takePendingKeys();
    Value saved = (*client)->createSnapshot();
    saved.remove("name");                   // the copy keeps its own nodes
    saved.set("RestContent", Value(true));  // and takes the whole panel
    (*copy)->loadSnapshot(saved);
    check(**copy);
    if ((*copy)->clientView()->keys() != (*client)->clientView()->keys()) std::abort();
    return 0;
}
