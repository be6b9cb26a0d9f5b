#pragma once
// Peers for the OSCQuery client's tests: our own OSCQuery server on 127.0.0.1 as a remote, with
// a namespace to which tests add nodes of every kind (its OSC manager receives what clients
// send), and another program (a Python peer, oscdump) read through a pipe.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/devices/J5OSCManager.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "platform/net/NetAddress.h"

namespace oscqtest {
// Another program with its standard output on a pipe; ended by its id.
struct Child {
    pid_t pid = -1;
    int out = -1;
    explicit Child(std::vector<std::string> args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    // Reads until the text has been seen (or the bound passes, or the output ends).
    bool waitForText(const std::string& text, std::string* all = nullptr, int seconds = 20) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (seen.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            char buf[512];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, size_t(n));
        }
        if (all) *all = seen;
        return seen.find(text) != std::string::npos;
    }
    // What it printed so far, read without waiting.
    const std::string& read() {
        pollfd p{out, POLLIN, 0};
        char buf[512];
        for (ssize_t n; ::poll(&p, 1, 0) > 0 && (n = ::read(out, buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
        return seen;
    }
    std::string seen;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
};

struct Remote {
    explicit Remote(const std::string& name, uint16_t salt = 0, bool withNamespace = true) {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        mo.oscQueryInPortBase = uint16_t(20000 + (getpid() * 7 + salt * 97) % 20000);
        manager = J5OSCManager::make(OSCAddressSpace::make(), mo);
        if (withNamespace) {
            add("/synth/freq", "f", Value::array({Value::dictionary({{"MIN", 20.0}, {"MAX", 20000.0}})}));
            add("/synth/on", "T", Value());
            add("/synth/wave", "s", Value::array({Value::dictionary({{"VALS", Value::array({"sine", "saw"})}})}));
            add("/synth2/freq", "f", Value());
            add("/x", "f", Value());
            add("/y", "f", Value());
        }
        KXOSCQueryServer::Options so;
        so.bindAddress = net::kLoopback;
        so.portBase = uint16_t(40000 + (getpid() * 13 + salt * 101) % 20000);
        server = KXOSCQueryServer::make(manager, so);
        server->setName(name);
        EXPECT_TRUE(server->start());
    }
    ~Remote() {
        server->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    Ref<OSCNode> add(const std::string& path, const std::string& type, const Value& range) {
        auto node = manager->oscQueryAddressSpace()->findNodeForAddress(path, true);
        node->setNodeType(kOSCNodeTypeNumber);
        node->setTypeTagString(type);
        if (!range.isNull()) node->setRange(range);
        return node;
    }
    // The last message a client sent to the remote's OSC port for that address.
    Ref<OSCMessage> lastReceived(const std::string& address) const {
        auto node = manager->addressSpace()->findNodeForAddress("/OSC" + address);
        return node ? node->lastReceivedMessage() : nullptr;
    }
    uint16_t port() const { return server->webServerPort(); }
    Ref<J5OSCManager> manager;
    Ref<KXOSCQueryServer> server;
};
}  // namespace oscqtest
