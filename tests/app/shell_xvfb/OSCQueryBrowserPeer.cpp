// Another program on 127.0.0.1 that publishes its controls over OSCQuery: our own server in a
// process of its own, with a namespace of several kinds of value below /OSCQUERY (where our
// server takes values sent to its OSC port). It prints "port <web port>"
// once it serves, then answers commands read from its standard input, one per line:
//   value <path>        prints "value <path> <the last value the path received, or none>"
//   add <path> <types>  adds a node, tells the clients (PATH_ADDED) and prints "added <path>"
//   remove <path>       removes a node, tells the clients (PATH_REMOVED) and prints "removed <path>"
// It ends at the end of its input.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "app/oscquery/KXOSCQueryServer.h"
#include "platform/net/NetAddress.h"

namespace {
Ref<OSCNode> add(J5OSCManager& manager, const std::string& path, const std::string& type, const Value& range) {
    auto node = manager.oscQueryAddressSpace()->findNodeForAddress(path, true);
    node->setNodeType(kOSCNodeTypeNumber);
    node->setTypeTagString(type);
    if (!range.isNull()) node->setRange(range);
    return node;
}

Value range(Value min, Value max) {
    return Value::array({Value::dictionary({{"MIN", std::move(min)}, {"MAX", std::move(max)}})});
}
}  // namespace

int main() {
    net::setLoopbackOnly(true);
    J5OSCManager::Options mo;
    mo.bindAddress = net::kLoopback;
    mo.oscQueryInPortBase = uint16_t(21000 + getpid() % 20000);
    auto manager = J5OSCManager::make(OSCAddressSpace::make(), mo);
    add(*manager, "/OSCQUERY/synth/freq", "f", range(20.0, 20000.0))->setOSCDescription("Frequency");
    add(*manager, "/OSCQUERY/synth/level", "f", range(0.0, 1.0));
    add(*manager, "/OSCQUERY/synth/gate", "i", range(0, 1));
    add(*manager, "/OSCQUERY/synth/wave", "s",
        Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw"})}})}));
    add(*manager, "/OSCQUERY/pad", "ff", range(0.0, 1.0));
    KXOSCQueryServer::Options so;
    so.bindAddress = net::kLoopback;
    so.portBase = uint16_t(41000 + getpid() % 20000);
    auto server = KXOSCQueryServer::make(manager, so);
    server->setName("peer");
    if (!server->start()) {
        std::fprintf(stderr, "the OSCQuery server did not start\n");
        return 1;
    }
    std::printf("port %u\n", unsigned(server->webServerPort()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string command, path, types;
        in >> command >> path >> types;
        if (command == "value") {
            auto node = manager->oscQueryAddressSpace()->findNodeForAddress(path);
            auto v = node ? node->lastReceivedValue() : std::nullopt;
            std::printf("value %s %s\n", path.c_str(), v ? v->description().c_str() : "none");
        } else if (command == "add" && !types.empty()) {
            add(*manager, path, types, Value());
            server->sendPathAddedToClients(path);
            std::printf("added %s\n", path.c_str());
        } else if (command == "remove") {
            manager->oscQueryAddressSpace()->setNode(nullptr, path);
            server->sendPathRemovedToClients(path);
            std::printf("removed %s\n", path.c_str());
        }
        std::fflush(stdout);
    }
    server->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    return 0;
}
