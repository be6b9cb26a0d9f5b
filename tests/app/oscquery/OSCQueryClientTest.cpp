/*
 * Tests the client half of OSCQuery on loopback: finding servers, mirroring their address trees,
 * streaming listened values and sending OSC back. A test adds a server to the remote list, by
 * address or through zeroconf; its host info and tree are fetched off the main queue, and the
 * manager's list then holds a proxy whose address space is the mirror. Holders bind to such a
 * proxy by full name and report to a delegate. Since results come from other queues, tests wait
 * for a condition while the main queue runs and do not assert at once. The peers are in-process
 * remotes, Python scripts and hostile servers, and the last tests bound how long the main queue is
 * held and how much is fetched or logged.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <limits>
#include <thread>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/J5OSCQueryServerHolder.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/oscquery/OSCQueryWire.h"
#include "platform/foundation/Log.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/Sockets.h"
#include "platform/net/WebSocket.h"
#include "tests/app/oscquery/OSCQueryHostileServer.h"
#include "tests/app/oscquery/OSCQueryTestRemote.h"

namespace {
// Keeps the main queue running while it waits, so work posted there by the code under test still
// gets done. A plain sleep on this thread would hold that work back and the condition might never
// come true.
bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return dispatch::runMainQueueUntil(done, seconds);
}

std::vector<std::string> noHostAddresses() { return {}; }

using oscqtest::Child;

// Port 0 lets the kernel pick a free port. The socket closes when it goes out of scope on return,
// which frees the port for another process to bind; 0 means the bind failed.
uint16_t freeUDPPort() {
    auto s = net::UDPSocket::bind(net::kLoopback, 0);
    return s ? s->localPort() : 0;
}

using oscqtest::Remote;

// The client side: a framework list, the proxies' list and an OSC manager of its own.
class OSCQueryClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        // The base lies between 30000 and 49999 and depends on the process id, so test processes
        // running side by side start from different ports. Process 5000 gives 55000 % 20000 =
        // 15000, hence 45000; process 5001 gives 45011.
        mo.oscQueryInPortBase = uint16_t(30000 + (getpid() * 11) % 20000);
        client = J5OSCManager::make(OSCAddressSpace::make(), mo);
        KXOSCQueryRemoteServer::Options o;
        // A short timeout keeps the test of a silent server quick, since that server is listed
        // only after its requests have timed out.
        o.timeoutMs = 1000;
        remotes = KXOSCQueryRemoteServers::make(o);
        list = J5OSCQueryManager::make(client, noHostAddresses);
    }
    void TearDown() override {
        // The source of servers ends first, then the list it feeds, and last the OSC manager that
        // the list was made with.
        remotes->prepareToBeDeleted();
        list->prepareToBeDeleted();
        client->prepareToBeDeleted();
    }
    // Adds a server by address and waits until it is listed (or refused).
    void addAndSettle(uint16_t port) {
        // A failed ASSERT returns from this helper only and the calling test runs on, so callers
        // still check the proxy they look up.
        ASSERT_TRUE(remotes->addServerWithAddress("127.0.0.1", port));
        // The order matters: the remote has to be prepared before the list can take it up.
        // Settling the list first could return before the server had reached it.
        remotes->waitUntilPrepared();
        list->waitUntilSettled();
    }
    // Keeps the order of the list, so comparing the result with a vector checks the sorting as
    // well as the members.
    std::vector<std::string> fullNames() {
        std::vector<std::string> out;
        for (const auto& p : list->servers()) out.push_back(p->fullName());
        return out;
    }
    Ref<J5OSCManager> client;
    Ref<KXOSCQueryRemoteServers> remotes;
    Ref<J5OSCQueryManager> list;
};

// Counts the calls a holder makes to its delegate. They can arrive on another thread than the one
// that reads the results, so the counters are atomic and the message vector is read and written
// under the lock.
struct Recorder : J5OSCQueryServerHolderDelegate {
    std::atomic<int> changed{0}, offline{0}, foundAgain{0}, renamed{0};
    std::mutex lock;
    std::vector<Ref<OSCMessage>> messages;
    void queryServerAddressSpaceChanged(const Ref<J5OSCQueryServerProxy>&) override { ++changed; }
    void queryServerGoingOffline(const Ref<J5OSCQueryServerProxy>&) override { ++offline; }
    void queryServerFoundAgain(const Ref<J5OSCQueryServerProxy>&) override { ++foundAgain; }
    void queryServerAddressSpaceRenamed(const std::string&, const std::string&) override { ++renamed; }
    void queryServerReceivedOSCMessages(const Ref<J5OSCQueryServerProxy>&,
                                        const std::vector<Ref<OSCMessage>>& m) override {
        std::lock_guard lk(lock);
        messages.insert(messages.end(), m.begin(), m.end());
    }
    size_t messageCount() {
        std::lock_guard lk(lock);
        return messages.size();
    }
};
}  // namespace

TEST(OSCQueryWire, CommandsAreReadWithinBounds) {
    using K = oscquerywire::Command;
    // The loop compares kind, path and to only when a command was parsed, so in rows with ok set
    // to false those three are mere fillers. The refused rows cover a missing NEW, renaming the
    // root, a pattern in the path, a relative path, data of the wrong type, a command meant for
    // the other direction, a non-object and broken JSON.
    struct Cmd {
        const char* text;
        bool ok;
        K::Kind kind;
        const char* path;
        const char* to;
    } commands[] = {
        {R"({"COMMAND":"PATH_ADDED","DATA":"/a/b"})", true, K::PathAdded, "/a/b", ""},
        {R"({"COMMAND":"PATH_CHANGED","DATA":"/"})", true, K::PathChanged, "/", ""},
        {R"({"COMMAND":"PATH_REMOVED","DATA":"/a"})", true, K::PathRemoved, "/a", ""},
        {R"({"COMMAND":"PATH_RENAMED","DATA":{"OLD":"/synth","NEW":"/lead"}})", true, K::PathRenamed, "/synth",
         "/lead"},
        {R"({"COMMAND":"PATH_RENAMED","DATA":{"OLD":"/synth"}})", false, K::PathChanged, "", ""},
        {R"({"COMMAND":"PATH_RENAMED","DATA":{"OLD":"/","NEW":"/x"}})", false, K::PathChanged, "", ""},
        {R"({"COMMAND":"PATH_ADDED","DATA":"/a/*"})", false, K::PathChanged, "", ""},
        {R"({"COMMAND":"PATH_ADDED","DATA":"relative"})", false, K::PathChanged, "", ""},
        {R"({"COMMAND":"PATH_ADDED","DATA":7})", false, K::PathChanged, "", ""},
        {R"({"COMMAND":"LISTEN","DATA":"/a"})", false, K::PathChanged, "", ""},
        {R"(["PATH_ADDED","/a"])", false, K::PathChanged, "", ""},
        {"{", false, K::PathChanged, "", ""},
    };
    for (const auto& c : commands) {
        auto cmd = oscquerywire::parseCommand(c.text);
        // Stops the test on a mismatch, so a row that should be refused but parses never reaches
        // the filler values.
        ASSERT_EQ(cmd.has_value(), c.ok) << c.text;
        if (!cmd) continue;
        EXPECT_EQ(cmd->kind, c.kind) << c.text;
        EXPECT_EQ(cmd->path, c.path) << c.text;
        EXPECT_EQ(cmd->to, c.to) << c.text;
    }
    // Slashes stay as separators while the space and the percent sign are escaped; a percent sign
    // left alone could be read as the start of an escape on the other side.
    EXPECT_EQ(oscquerywire::requestTarget("/a b/%"), "/a%20b/%25");
}

TEST_F(OSCQueryClientTest, ServersFoundByZeroConfAreSortedAndLookedUpExactly) {
    Remote synth("synth", 1), lights("lights", 2);
    auto zeroConf = std::make_shared<zeroconf::InProcessBackend>();
    remotes->startBrowsing(zeroConf);
    // With no servers the full-name menu is null, while the plain menu is an object with no items,
    // so only the first needs a null check.
    EXPECT_FALSE(list->createMenuRepOfServersFullNames());
    EXPECT_EQ(list->createMenuRepOfServers()->numberOfItems(), 0);
    zeroConf->serviceFound({"_oscjson._tcp", "Studio", "127.0.0.1", synth.port(), {}});
    zeroConf->serviceFound({"_oscjson._tcp", "bench", "127.0.0.1", lights.port(), {}});
    remotes->waitUntilPrepared();
    list->waitUntilSettled();
    // The full name is the service name, a dash and the server's OSC name. Sorting ignores case:
    // by byte value the capital S of Studio would come before the b of bench. The default server
    // is the first in this order.
    EXPECT_EQ(fullNames(), (std::vector<std::string>{"bench-lights", "Studio-synth"}));
    EXPECT_EQ(list->findDefaultServer()->fullName(), "bench-lights");
    // Sorting ignores case but lookup does not: studio-synth finds nothing although Studio-synth
    // is listed.
    EXPECT_FALSE(list->findServerWithFullName("studio-synth"));
    EXPECT_EQ(list->findServerWithName("synth")->fullName(), "Studio-synth");
    auto menu = list->createMenuRepOfServersFullNames();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->allItemNames(), (std::vector<std::string>{"bench-lights", "Studio-synth"}));
    EXPECT_EQ(list->createMenuRepOfServers()->allItemNames(), (std::vector<std::string>{"lights", "synth"}));
    // Each menu item carries its server's full name as an object. The cast gives null for an
    // object of another type, and the dereference relies on it being a KXSafeString.
    EXPECT_EQ(std::dynamic_pointer_cast<KXSafeString>(menu->itemAtIndex(1)->representedObject())->string(),
              "Studio-synth");

    int updates = 0;
    // The observer holds a reference to the local counter, so it has to be removed before the test
    // returns.
    auto token = NotificationCenter::defaultCenter().addObserver(kJ5OSCQueryServersUpdatedNotification, nullptr,
                                                                 [&](const Notification&) { ++updates; });
    zeroConf->serviceLost("_oscjson._tcp", "nobody");
    EXPECT_EQ(updates, 0) << "a server never listed posts nothing";
    zeroConf->serviceLost("_oscjson._tcp", "Studio");
    // Checked with no wait in between, so the notification must have been posted by the time
    // serviceLost returns.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(fullNames(), (std::vector<std::string>{"bench-lights"}));
    NotificationCenter::defaultCenter().removeObserver(token);
    remotes->stopBrowsing();
}

TEST_F(OSCQueryClientTest, OnlyOurOwnOSCQueryPortOnAHostAddressIsLeftOut) {
    Remote remote("self");
    // A server is left out only when both its address and its OSC port are ours. The first case
    // matches on both, with the address second in the list so that looking at the first entry
    // alone would fail. The second case has the right address but another manager's port, the
    // third the right port but a foreign address.
    struct Case {
        std::vector<std::string> hosts;
        bool ownPort;
        bool listed;
    } cases[] = {{{"10.0.0.2", "127.0.0.1"}, true, false}, {{"127.0.0.1"}, false, true}, {{"10.0.0.2"}, true, true}};
    for (const auto& c : cases) {
        // "Own" means: the OSC manager whose OSCQuery input port the remote names.
        auto own = J5OSCQueryManager::make(c.ownPort ? remote.manager : client, [&] { return c.hosts; });
        auto r = KXOSCQueryRemoteServer::make("127.0.0.1", remote.port(), "me");
        // The host info names the remote's OSC port, which the own-port comparison needs, so it is
        // fetched before the server is handed to the list.
        ASSERT_TRUE(r->fetchHostInfo());
        own->remoteServerAddedNotification(r);
        own->waitUntilSettled();
        EXPECT_EQ(own->servers().size(), c.listed ? 1u : 0u) << c.hosts.size() << c.ownPort;
        own->prepareToBeDeleted();
        r->prepareToBeDeleted();
    }
}

TEST_F(OSCQueryClientTest, TheMirrorFollowsTheRemotesTreePathNotificationsAndValues) {
    Remote remote("synth");
    addAndSettle(remote.port());
    auto proxy = list->findServerWithFullName("127.0.0.1:" + std::to_string(remote.port()) + "-synth");
    ASSERT_TRUE(proxy);
    auto mirror = proxy->addressSpace();
    auto freq = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/synth/freq"));
    ASSERT_TRUE(freq && freq->nodeValue());
    EXPECT_EQ(freq->access(), 3);
    EXPECT_EQ(freq->nodeType(), kOSCNodeTypeNumber);
    EXPECT_FLOAT_EQ(freq->nodeValue()->maxValForIndex(0)->floatValue(), 20000.0f);
    auto wave = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/synth/wave"));
    EXPECT_EQ(wave->nodeValue()->possibleValsForIndex(0)->size(), 2u);

    auto recorder = std::make_shared<Recorder>();
    auto holder = J5OSCQueryServerHolder::make(list);
    // The delegate is set before the server, so it is in place for whatever the binding brings.
    holder->setDelegate(recorder);
    holder->setServer(proxy);

    // PATH_ADDED, PATH_RENAMED and PATH_REMOVED, each mirrored.
    remote.add("/synth/cutoff", "f", Value());
    // The remote's tree is changed before the notice goes out. The client answers the notice by
    // fetching the path, and a notice sent first could be followed by a fetch that does not find
    // the node yet.
    remote.server->sendPathAddedToClients("/synth/cutoff");
    ASSERT_TRUE(waitFor([&] { return bool(mirror->findNodeForAddress("/synth/cutoff")); }));
    EXPECT_TRUE(waitFor([&] { return recorder->changed >= 1; }));
    remote.manager->oscQueryAddressSpace()->renameAddress("/synth", "/lead");
    remote.server->sendPathRenamedToClients("/synth", "/lead");
    ASSERT_TRUE(waitFor([&] { return bool(mirror->findNodeForAddress("/lead/cutoff")); }));
    EXPECT_FALSE(mirror->findNodeForAddress("/synth"));
    EXPECT_TRUE(mirror->findNodeForAddress("/synth2/freq")) << "a sibling sharing the prefix stays";
    // The delegates hear of it just after the mirror's rename, on the fetch queue.
    EXPECT_TRUE(waitFor([&] { return recorder->renamed >= 1; }));
    EXPECT_EQ(recorder->renamed, 1);
    remote.manager->oscQueryAddressSpace()->setNode(nullptr, "/lead/on");
    remote.server->sendPathRemovedToClients("/lead/on");
    ASSERT_TRUE(waitFor([&] { return !mirror->findNodeForAddress("/lead/on"); }));

    // Listened values stream in; unlistened ones never come.
    auto listener = KXSafeString::createWithString("control");
    proxy->addListener(listener, "/x");
    // The request to listen travels to the remote on its own time. A value published before it
    // arrives would not be sent to this client.
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/x"); }));
    auto m = OSCMessage::createWithAddress("/x");
    m->addFloat(0.625f);
    remote.server->publishValue(m);
    ASSERT_TRUE(waitFor([&] { return recorder->messageCount() == 1; }));
    auto x = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/x"));
    EXPECT_FLOAT_EQ(x->nodeValue()->currentValForIndex(0)->floatValue(), 0.625f);
    // A malformed packet and a value that is not a number are dropped; the next one comes.
    remote.server->sendOSCPacketDataToClientsListeningToOSCAddress({'/', 'x', 0, 0, ',', 'f', 0}, "/x");
    auto nan = OSCMessage::createWithAddress("/x");
    nan->addFloat(std::numeric_limits<float>::quiet_NaN());
    remote.server->publishValue(nan);
    auto next = OSCMessage::createWithAddress("/x");
    next->addFloat(0.75f);
    remote.server->publishValue(next);
    // The malformed packet and the NaN were sent before 0.75, so once 0.75 has arrived they have
    // been dealt with. A count of exactly 2, for 0.625 and 0.75, shows that neither reached the
    // delegate.
    ASSERT_TRUE(waitFor([&] { return recorder->messageCount() >= 2; }));
    EXPECT_EQ(recorder->messageCount(), 2u);
    EXPECT_FLOAT_EQ(x->nodeValue()->currentValForIndex(0)->floatValue(), 0.75f);
    proxy->removeListener(listener.get(), "/x");
    ASSERT_TRUE(waitFor([&] { return !remote.server->wasAskedToListenToAddress("/x"); }));

    // What the client sends arrives at the remote's OSC port.
    ASSERT_TRUE(waitFor([&] { return bool(proxy->outPort()); }));
    // The counter runs from the start of the remote, so the test compares with the value before
    // sending instead of expecting 1.
    const long before = remote.manager->oscQueryInPort()->receivedMessages();
    auto out = OSCMessage::createWithAddress("/x");
    out->addFloat(0.25f);
    proxy->sendMessage(out);
    EXPECT_TRUE(waitFor([&] { return remote.manager->oscQueryInPort()->receivedMessages() > before; }));

    // The remote goes: the holder keeps the name and binds the server again when it is back.
    const std::string fullName = proxy->fullName();
    // The name was copied beforehand because the proxy is let go here. Holding on to it would keep
    // the proxy alive after the list has dropped it.
    proxy.reset();
    remote.server->stop();
    ASSERT_TRUE(waitFor([&] { return recorder->offline == 1 && list->servers().empty(); }));
    EXPECT_FALSE(holder->server());
    EXPECT_EQ(holder->desiredFullName(), fullName);
    ASSERT_TRUE(remote.server->start());
    ASSERT_EQ(remote.port(), uint16_t(std::stoi(fullName.substr(10, 5))));
    addAndSettle(remote.port());
    ASSERT_TRUE(waitFor([&] { return recorder->foundAgain == 1; }));
    ASSERT_TRUE(holder->server());
    EXPECT_EQ(holder->server()->fullName(), fullName);
    holder->prepareToBeDeleted();
}

TEST_F(OSCQueryClientTest, ASilentServerIsListedAfterTheTimeoutWithoutHoldingUpTheCaller) {
    auto silent = net::TCPListener::listen(net::kLoopback, 0);
    ASSERT_TRUE(silent);
    // Keeps the accepted connections open. Dropping one would close it, and the client would see
    // the end of the connection where the test wants it to run into the timeout.
    std::vector<net::TCPConnection> accepted;
    std::atomic<bool> stop{false};
    std::thread acceptor([&] {
        // Accept waits at most 50 ms at a time, so the thread notices the stop flag soon even when
        // nobody connects.
        while (!stop)
            if (auto c = silent->accept(50)) accepted.push_back(std::move(*c));
    });
    // The call only queues the work: the main queue keeps running while the server is asked.
    ASSERT_TRUE(remotes->addServerWithAddress("127.0.0.1", silent->localPort()));
    EXPECT_TRUE(list->servers().empty()) << "the call waited for the server";
    bool ran = false;
    // This block can run only if the main queue is free, which shows that asking the silent server
    // does not occupy it.
    dispatch::main()->async([&] { ran = true; });
    EXPECT_TRUE(waitFor([&] { return ran; }));
    EXPECT_TRUE(waitFor([&] { return list->servers().size() == 1; }, 30));
    const std::string name = "127.0.0.1:" + std::to_string(silent->localPort());
    EXPECT_EQ(list->servers()[0]->fullName(), name + "-" + name);
    EXPECT_EQ(list->servers()[0]->addressSpace()->childCount(), 0u);
    // The flag has to be set before the join, or the accept loop would never end and the join
    // would never return.
    stop = true;
    acceptor.join();
}

TEST_F(OSCQueryClientTest, ListenersAddedAndRemovedOnTwoThreadsLeaveTheAddressStreaming) {
    Remote remote("synth");
    addAndSettle(remote.port());
    auto proxy = list->findDefaultServer();
    ASSERT_TRUE(proxy);
    auto a = KXSafeString::createWithString("a"), b = KXSafeString::createWithString("b");
    // The first thread ends holding one listener while the second still churns; both start
    // together, so the list's empty and non-empty turns race.
    std::latch start(2);
    // Adds and removes one listener 10000 times on the same address. With keep set, the last pass
    // (i = 9999) skips the removal, so a ends registered after 10000 additions and 9999 removals,
    // while b ends with none.
    auto churn = [&](const Ref<KXSafeString>& l, bool keep) {
        start.arrive_and_wait();
        for (int i = 0; i < 10000; ++i) {
            proxy->addListener(l, "/x");
            if (!keep || i < 9999) proxy->removeListener(l.get(), "/x");
        }
    };
    std::thread t1(churn, a, true), t2(churn, b, false);
    t1.join();
    t2.join();
    // One listener is left however the threads interleaved, so the address must still count as
    // listened to, here and on the remote.
    EXPECT_TRUE(proxy->isListeningTo("/x"));
    // The remote reads requests in order: once it listens to /y it has read every one for /x.
    proxy->addListener(a, "/y");
    ASSERT_TRUE(waitFor([&] { return remote.server->wasAskedToListenToAddress("/y"); }, 30));
    EXPECT_TRUE(remote.server->wasAskedToListenToAddress("/x"));
    // Listeners freed without removing themselves are swept.
    a.reset();
    // After its last removal b holds nothing, so a was the only listener on both /x and /y. The
    // proxy does not keep listeners alive: freeing this one string leaves both arrays without a
    // live entry, and the sweep ends both.
    proxy->sendIgnoreMessagesForEmptyListenArrays();
    EXPECT_FALSE(proxy->isListeningTo("/x"));
    EXPECT_FALSE(proxy->isListeningTo("/y"));
}

TEST_F(OSCQueryClientTest, APythonPeersJSONIsMirroredAndItsAbsurdTreesRefused) {
    // Despite its name this is the stem of a file name; no directory is made. The process id keeps
    // parallel runs from overwriting each other's script.
    const std::string dir = ::testing::TempDir() + "/oscq-client-" + std::to_string(getpid());
    const std::string script = dir + ".py";
    {
        // The inner block closes the stream, which flushes the script to disk before Python is
        // started on it.
        std::ofstream f(script);
        f << R"(import http.server, json, os, sys
tree = {"FULL_PATH": "/", "CONTENTS": {
    "mix": {"FULL_PATH": "/mix", "CONTENTS": {
        "gain": {"FULL_PATH": "/mix/gain", "TYPE": "f", "VALUE": [0.5], "RANGE": [{"MIN": 0, "MAX": 1}]},
        "mute": {"FULL_PATH": "/mix/mute", "TYPE": "T", "ACCESS": 3},
        "root": {"FULL_PATH": "/", "TYPE": "f"},
        "stray": {"FULL_PATH": "/other/stray", "TYPE": "f"}}}}}
deep = '{"FULL_PATH":"/","CONTENTS":{"a":' * 100000 + '{}' + '}}' * 100000
gets = {}
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        gets[self.path] = gets.get(self.path, 0) + 1
        if self.path.endswith('?HOST_INFO'): body = json.dumps({"NAME": "py", "OSC_PORT": 9}).encode()
        elif self.path.startswith('/deep'): body = deep.encode()
        elif self.path == '/gets': body = json.dumps(gets).encode()
        else: body = json.dumps(tree).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a): pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print(s.server_address[1], os.getpid(), flush=True)
s.serve_forever()
)";
    }
    // With exec, Python replaces the shell that popen starts, so the process that pclose waits for
    // is the server itself, whose id the script prints.
    std::unique_ptr<FILE, int (*)(FILE*)> python(popen(("exec /usr/bin/python3 " + script).c_str(), "r"), pclose);
    ASSERT_TRUE(python);
    char line[64] = {0};
    // Blocks until the script prints its port. It prints only after the server is bound, so
    // requests can be sent as soon as the line is here.
    ASSERT_TRUE(fgets(line, sizeof line, python.get()));
    int portNumber = 0, pid = 0;
    ASSERT_EQ(std::sscanf(line, "%d %d", &portNumber, &pid), 2);
    const auto port = uint16_t(portNumber);
    auto r = KXOSCQueryRemoteServer::make("127.0.0.1", port, "peer");
    ASSERT_TRUE(r->fetchHostInfo());
    EXPECT_EQ(r->oscName(), "py");
    EXPECT_EQ(r->oscServerPort(), 9);
    // The refusal comes back as null and leaves the remote usable: the next request, for the root,
    // must succeed on the same object.
    EXPECT_FALSE(r->jsonObjectForOSCMethodAtAddress("/deep")) << "100 000 levels are refused";
    auto json = r->jsonObjectForOSCMethodAtAddress("/");
    ASSERT_TRUE(json);
    auto mirror = J5OSCAddressSpace::make();
    // The JSON describes six nodes. The ones called root and stray give a FULL_PATH that does not
    // lie below /mix, so 6 - 2 = 4 are taken.
    EXPECT_EQ(mirror->populateWithOSCQueryJSON(*json), 4u) << "the root, /mix and two children";
    auto gain = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/mix/gain"));
    ASSERT_TRUE(gain && gain->nodeValue());
    EXPECT_FLOAT_EQ(gain->nodeValue()->currentValForIndex(0)->floatValue(), 0.5f);
    EXPECT_FALSE(mirror->findNodeForAddress("/other")) << "a child from another branch is skipped";
    // That child has a TYPE, so applying it to the path it claims would have given the root a
    // value.
    EXPECT_FALSE(mirror->nodeValue()) << "a child whose FULL_PATH is / is skipped";

    // Path changes announced while a fetch runs are fetched once, a covered path not at all.
    auto proxy = J5OSCQueryServerProxy::initWithServer(r, client);
    // The test locks the gate and the callback of fetchPath waits for it on the proxy's queue.
    // While it waits no further fetch can start, so the notices sent meanwhile pile up.
    std::mutex gate;
    gate.lock();
    std::atomic<bool> held{false};
    proxy->fetchPath("/mix", [&] {  // holds the proxy's queue after its fetch
        held = true;
        std::lock_guard wait(gate);
    });
    // Waits until the callback really occupies the queue. Notices sent sooner could be fetched one
    // by one and spoil the counts.
    EXPECT_TRUE(waitFor([&] { return held.load(); }));
    // Sends 200 notices that should lead to a single request: the hundred for /mix/gain are the
    // same path, and /mix/gain/deeper lies below it and arrives with its subtree.
    for (int i = 0; i < 100; ++i) {
        proxy->remoteServerPathChanged(r, "/mix/gain");
        proxy->remoteServerPathAdded(r, "/mix/gain/deeper");
    }
    gate.unlock();
    // The gate must be open by now, as the queue cannot finish its fetches while the callback
    // waits for it.
    proxy->waitForFetches();
    // The peer counts requests by path and returns the counts as JSON, so the test sees what was
    // really asked over HTTP.
    auto gets = r->get("/gets");
    ASSERT_TRUE(gets);
    const Value counts = oscqueryjson::valueFromString(gets->second).value_or(Value());
    EXPECT_EQ(counts["/mix"], Value(1));
    EXPECT_EQ(counts["/mix/gain"], Value(1));
    EXPECT_FALSE(counts.has("/mix/gain/deeper"));

    // A flood of distinct paths is fetched as the whole tree, once.
    held = false;
    gate.lock();
    proxy->fetchPath("/mix", [&] {
        held = true;
        std::lock_guard wait(gate);
    });
    EXPECT_TRUE(waitFor([&] { return held.load(); }));
    // The loop runs up to and including the limit, so it sends one path more than may be pending,
    // and that tips the proxy over to fetching the root.
    for (size_t i = 0; i <= J5OSCQueryServerProxy::kMaxPendingPaths; ++i)
        proxy->remoteServerPathAdded(r, "/flood/n" + std::to_string(i));
    gate.unlock();
    proxy->waitForFetches();
    const Value after = oscqueryjson::valueFromString(r->get("/gets").value_or(std::make_pair(0, std::string())).second)
                            .value_or(Value());
    // Compared with the earlier count because the root had been fetched before. If it stood at 1
    // it must now be 2, however many paths were announced.
    EXPECT_EQ(after["/"], Value(counts["/"].toInt() + 1));
    EXPECT_FALSE(after.has("/flood/n0"));
    proxy->prepareToBeDeleted();
    r->prepareToBeDeleted();
    ::kill(pid_t(pid), SIGTERM);
    // Resetting calls pclose, which waits for the child to exit. The script serves forever, so the
    // signal has to be sent first.
    python.reset();
    std::remove(script.c_str());
}

TEST_F(OSCQueryClientTest, AHolderBindsByFullNameAndKeepsItsChoiceInSnapshots) {
    Remote remote("synth");
    addAndSettle(remote.port());
    auto proxy = list->findDefaultServer();
    ASSERT_TRUE(proxy);
    const std::string name = proxy->fullName();
    // A new holder binds to nothing by itself, even with a server in the list, and its snapshot
    // stays empty until a name is desired.
    auto holder = J5OSCQueryServerHolder::make(list);
    EXPECT_FALSE(holder->server());
    EXPECT_EQ(holder->createSnapshot(), Value::dictionary({}));

    holder->loadSnapshot(Value::dictionary({{"desiredFullName", name}}));
    EXPECT_EQ(holder->server(), proxy);
    holder->loadSnapshot(Value::dictionary({}));
    EXPECT_EQ(holder->server(), proxy) << "a snapshot without a name keeps the binding";
    holder->setServerWithFullName(std::string("nobody"));
    EXPECT_FALSE(holder->server());
    // A name that no listed server has is still kept and saved, so the choice is not lost while
    // its server is away.
    EXPECT_EQ(holder->createSnapshot(), Value::dictionary({{"desiredFullName", "nobody"}}));
    holder->setServerWithFullName(std::string("nobody"));  // already desired: nothing changes
    EXPECT_EQ(holder->desiredFullName(), "nobody");
    // Choosing the default replaces the desired name as well as the binding, so later snapshots
    // name the default server.
    holder->selectDefaultServer();
    EXPECT_EQ(holder->server(), proxy);
    EXPECT_EQ(holder->desiredFullName(), name);

    // Values for addresses the mirror lacks reach the delegates and make no node.
    auto recorder = std::make_shared<Recorder>();
    holder->setDelegate(recorder);
    auto m = OSCMessage::createWithAddress("/nowhere");
    m->addFloat(1);
    const auto bytes = oscpacket::encodeMessage(*m);
    // The packet goes straight into the proxy with no socket in between, and the count is checked
    // without a wait, so the delegate must be called before this returns.
    proxy->receivedOSCPacket(bytes.data(), bytes.size());
    EXPECT_EQ(recorder->messageCount(), 1u);
    EXPECT_FALSE(proxy->addressSpace()->findNodeForAddress("/nowhere"));

    holder->prepareToBeDeleted();
    EXPECT_FALSE(holder->server());
    EXPECT_FALSE(holder->desiredFullName());
    // Once prepared for deletion, the holder ignores even a snapshot naming a server that is still
    // listed, so it cannot bind again.
    holder->loadSnapshot(Value::dictionary({{"desiredFullName", name}}));
    EXPECT_FALSE(holder->server());
}

TEST_F(OSCQueryClientTest, APythonWebSocketPeerStreamsToTheMirrorAndOscdumpHearsWhatWeSend) {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import websockets' > /dev/null 2>&1"), 0)
        << "Python's websockets is not installed (Debian package python3-websockets)";
    // The Python peer gives this port as its own OSC port, so what the client sends to the peer
    // ends up in oscdump, whose output the test can read.
    const uint16_t oscPort = freeUDPPort();
    ASSERT_NE(oscPort, 0);
    Child dump({"/usr/bin/oscdump", "-L", std::to_string(oscPort)});
    ASSERT_GT(dump.pid, 0);
    const std::string script = ::testing::TempDir() + "/oscq-peer-" + std::to_string(getpid()) + ".py";
    {
        // The script builds its OSC packet by hand. Its pad adds one to four zero bytes, so the 9
        // bytes of /py/level become 12 and the type string becomes 4; with the 4-byte float the
        // packet has 20 bytes. The added node enters the script's tree only on LISTEN, so the
        // first mirror cannot contain it already.
        std::ofstream f(script);
        f << R"(import asyncio, json, os, struct, sys, websockets
from http import HTTPStatus
tree = {"FULL_PATH": "/", "CONTENTS": {"py": {"FULL_PATH": "/py", "CONTENTS": {
    "level": {"FULL_PATH": "/py/level", "TYPE": "f", "VALUE": [0.5]}}}}}
added = {"FULL_PATH": "/py/added", "TYPE": "i", "VALUE": [3]}
def osc(address, value):
    pad = lambda b: b + b'\0' * (4 - len(b) % 4)
    return pad(address.encode()) + pad(b',f') + struct.pack('>f', value)
async def answer(path, headers):
    if headers.get('Upgrade', '').lower() == 'websocket': return None
    if path.endswith('?HOST_INFO'): body = {"NAME": "pypeer", "OSC_PORT": int(sys.argv[1]), "OSC_TRANSPORT": "UDP"}
    elif path == '/py/added': body = added
    elif path == '/': body = tree
    else: return (HTTPStatus.NOT_FOUND, [], b'')
    data = json.dumps(body).encode()
    return (HTTPStatus.OK, [('Content-Type', 'application/json'), ('Content-Length', str(len(data)))], data)
async def serve(ws, path=None):
    async for text in ws:
        cmd = json.loads(text)
        if cmd.get('COMMAND') == 'LISTEN' and cmd.get('DATA') == '/py/level':
            tree["CONTENTS"]["py"]["CONTENTS"]["added"] = added
            await ws.send(json.dumps({"COMMAND": "PATH_ADDED", "DATA": "/py/added"}))
            await ws.send(osc('/py/level', 0.125))
async def main():
    async with websockets.serve(serve, '127.0.0.1', 0, process_request=answer) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()
asyncio.run(main())
)";
    }
    Child peer({"/usr/bin/python3", script, std::to_string(oscPort)});
    std::string line;
    // Waits for the line end, so the port number is complete before it is read.
    ASSERT_TRUE(peer.waitForText("\n", &line)) << line;
    const auto port = uint16_t(std::atoi(line.c_str()));
    addAndSettle(port);
    auto proxy = list->findServerWithFullName("127.0.0.1:" + std::to_string(port) + "-pypeer");
    ASSERT_TRUE(proxy) << "the peer was not listed";
    auto mirror = proxy->addressSpace();
    auto level = std::dynamic_pointer_cast<J5OSCNode>(mirror->findNodeForAddress("/py/level"));
    ASSERT_TRUE(level && level->nodeValue());
    EXPECT_FLOAT_EQ(level->nodeValue()->currentValForIndex(0)->floatValue(), 0.5f);

    // Listening makes the peer announce a path and stream a value it built itself.
    auto listener = KXSafeString::createWithString("control");
    proxy->addListener(listener, "/py/level");
    ASSERT_TRUE(waitFor([&] { return bool(mirror->findNodeForAddress("/py/added")); }));
    // The plain comparison is sound because 0.125 is a power of two and exact in a float. The node
    // looked up earlier also has to be the one updated, as the test does not look it up again.
    ASSERT_TRUE(waitFor([&] { return level->nodeValue()->currentValForIndex(0)->floatValue() == 0.125f; }));

    // What we send reaches the peer's OSC port.
    ASSERT_TRUE(waitFor([&] { return bool(proxy->outPort()); }));
    auto m = OSCMessage::createWithAddress("/py/level");
    m->addFloat(0.25f);
    proxy->sendMessage(m);
    std::string dumped;
    EXPECT_TRUE(dump.waitForText("/py/level f 0.25", &dumped)) << dumped;
    std::remove(script.c_str());
}

namespace {
// A hostile OSCQuery server: it answers GETs with an empty tree, accepts the WebSocket, then
// pings as fast as its socket takes them and never reads.
struct PingingServer : oscqtest::HostileServer {
    // Counted from the bytes sent, at two bytes a ping.
    std::atomic<long> pings{0};
    std::atomic<uint16_t> clientPort{0};  // of the latest WebSocket
    PingingServer() {
        start([this](const net::TCPConnection& c) { serve(c); });
    }
    // Serving uses the two members above, which are destroyed before the base class, so finish is
    // called here while they still exist.
    ~PingingServer() { finish(); }
    void serve(const net::TCPConnection& c) {
        // A fixed small receive buffer: what the client writes soon waits.
        const int small = 4096;
        ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::string head;
        if (!readHead(c, head)) return;
        // A request without the WebSocket key is a plain GET: it gets the host info or an empty
        // tree, and the connection ends. Only the upgrade request goes on to the pinging.
        if (head.find("Sec-WebSocket-Key: ") == std::string::npos) {
            const std::string body = head.find("HOST_INFO") != std::string::npos ? R"({"NAME":"pinger"})"
                                                                                 : R"({"FULL_PATH":"/","CONTENTS":{}})";
            const auto reply = http::response(200, "application/json", body);
            c.writeAll(reply.data(), reply.size(), 1000);
            return;
        }
        if (!acceptWebSocket(c, head)) return;
        // Set only after the handshake, so a port other than 0 tells the test that the WebSocket
        // is open.
        clientPort = c.peer().port;
        // A client that holds up its caller would be stuck for good: the server gives up after a while.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<uint8_t> pings512;
        // A ping without payload is a frame of two bytes, so the batch holds 1024 bytes.
        for (int i = 0; i < 512; ++i) pings512.insert(pings512.end(), {0x89, 0x00});
        size_t sent = 0;  // of the batch
        while (!stop && std::chrono::steady_clock::now() < giveUp) {
            // The send never blocks, so the loop gets to check the stop flag and the deadline.
            // MSG_NOSIGNAL turns a closed connection into an error; a SIGPIPE would end the whole
            // test process.
            const ssize_t n =
                ::send(c.fd(), pings512.data() + sent, pings512.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                // A send may stop in the middle of a frame, so the next one goes on from that byte
                // to keep the stream well formed. After 1001 bytes it resumes at 1001, and 23 more
                // give 1024 % 1024 = 0, the start of the batch.
                sent = (sent + size_t(n)) % pings512.size();
                pings += n / 2;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The client's side is full: wait up to 20 ms for room rather than spin, then look
                // at the stop flag again.
                pollfd p{c.fd(), POLLOUT, 0};
                ::poll(&p, 1, 20);
            } else if (n < 0) {
                return;
            }
        }
    }
};

// This process's socket bound to the port, or -1.
int socketWithLocalPort(uint16_t port) {
    // Both ends of the connection belong to this process. The server's end has the listening port
    // as its local port, so comparing local ports finds the client's end. Descriptors that are not
    // sockets fail getsockname and are passed over.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(e.path().filename().c_str());
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET &&
            ntohs(sa.sin_port) == port)
            return fd;
    }
    return -1;
}

using oscqtest::MainQueueProbe;
}  // namespace

TEST_F(OSCQueryClientTest, APingingServerThatNeverReadsLeavesTheMainThreadFree) {
    PingingServer pinger;
    ASSERT_TRUE(pinger.port());
    // Writes may wait long: only what the main thread does is bounded here.
    KXOSCQueryRemoteServer::Options o;
    // Far above the 2000 ms allowed for each step below, so a step that waited for a blocked write
    // would clearly miss its limit and not slip under it through a timeout.
    o.timeoutMs = 30000;
    auto patient = KXOSCQueryRemoteServers::make(o);
    using Clock = std::chrono::steady_clock;
    auto probe = std::make_shared<MainQueueProbe>();
    probe->arm();
    // Runs the step on the calling thread, so the time is what a caller on the main thread would
    // lose.
    auto timed = [](const std::function<void()>& step) {
        const auto start = Clock::now();
        step();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };

    ASSERT_TRUE(patient->addServerWithAddress("127.0.0.1", pinger.port()));
    // The client's end of the WebSocket gets a small send buffer too (a congested path), and
    // its writes wait once that holds unsent bytes.
    int fd = -1;
    ASSERT_TRUE(waitFor([&] { return list->servers().size() == 1 && pinger.clientPort; }, 30));
    ASSERT_TRUE(waitFor([&] { return (fd = socketWithLocalPort(pinger.clientPort)) >= 0; }));
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // SIOCOUTQ reports how many bytes the send queue still holds. Waiting for at least 4096 makes
    // sure the connection is clogged before the timing starts; with room left, the calls below
    // would be quick and prove nothing.
    ASSERT_TRUE(waitFor([&] {
        int unsent = 0;
        return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent >= small;
    }));
    auto proxy = list->servers()[0];
    // Choosing the server: a holder takes it and controls listen to more than the sockets
    // between us and the server hold, while pongs already wait for it to read.
    auto holder = J5OSCQueryServerHolder::make(list);
    // The vector keeps the listeners alive, since the proxy does not; a string freed at the end of
    // each pass would leave nothing to listen for.
    std::vector<Ref<KXSafeString>> listeners;
    const long choose = timed([&] {
        holder->setServer(proxy);
        // Each address has 202 to 204 characters, so 600 of them make about 122 kB before any JSON
        // is added, against buffers asked to be 4096 bytes.
        for (int i = 0; i < 600; ++i) {
            listeners.push_back(KXSafeString::createWithString("control"));
            proxy->addListener(listeners.back(), "/" + std::string(200, 'a') + std::to_string(i));
        }
    });
    EXPECT_LT(choose, 2000);
    EXPECT_TRUE(proxy->actualServer() && proxy->actualServer()->isOnline()) << "the server was dropped early";
    const long remove = timed([&] { patient->removeServerWithAddress("127.0.0.1", pinger.port()); });
    EXPECT_LT(remove, 2000);
    EXPECT_TRUE(waitFor([&] { return list->servers().empty(); }));
    // Quitting: the lists and the holder end while the server still pings.
    ASSERT_TRUE(patient->addServerWithAddress("127.0.0.1", pinger.port()));
    ASSERT_TRUE(waitFor([&] { return list->servers().size() == 1; }, 30));
    // One address of 100001 characters gives the new connection a large write as well, so quitting
    // is timed with a request that the server will not read.
    list->servers()[0]->addListener(listeners[0], "/" + std::string(100000, 'q'));
    // TearDown prepares the list for deletion again, so that call has to stand being made twice.
    const long quit = timed([&] {
        holder->prepareToBeDeleted();
        patient->prepareToBeDeleted();
        list->prepareToBeDeleted();
    });
    EXPECT_LT(quit, 2000);
    probe->on = false;
    RecordProperty("longest_main_queue_wait_ms", int(probe->longestMs));
    RecordProperty("quit_ms", int(quit));
    EXPECT_LT(probe->longestMs, 1000) << "the main queue was held";
}

// A hostile server says PATH_CHANGED "/" every millisecond over a tree with a type string of
// 1 MB: the mirror is refreshed a few times a second, not once per notice, and choosing,
// leaving and quitting the server stay quick on the main thread.
TEST_F(OSCQueryClientTest, AFloodOfPathChangesIsAFewRefreshesASecond) {
    oscqtest::FloodServer flood;
    ASSERT_TRUE(flood.port());
    using Clock = std::chrono::steady_clock;
    auto probe = std::make_shared<MainQueueProbe>();
    probe->arm();
    auto holder = J5OSCQueryServerHolder::make(list);
    ASSERT_TRUE(remotes->addServerWithAddress("127.0.0.1", flood.port()));
    // A command count above 0 shows that the WebSocket is open and the flood is running, so the
    // window measured below does not include the connecting.
    ASSERT_TRUE(waitFor([&] { return list->servers().size() == 1 && flood.commands > 0; }, 30));
    auto proxy = list->servers()[0];
    auto listener = KXSafeString::createWithString("control");
    holder->setServer(proxy);
    proxy->addListener(listener, "/y");
    const long commandsBefore = flood.commands, treesBefore = flood.trees;
    const auto start = Clock::now();
    // The condition is never true, so this keeps the main queue running for the full two seconds.
    waitFor([] { return false; }, 2);
    const long trees = flood.trees - treesBefore, commands = flood.commands - commandsBefore;
    const auto window = Clock::now() - start;
    // The batch that was waiting as the window opened, one per interval, and one in flight.
    const long bound = long(window / J5OSCQueryServerProxy::kRefreshInterval) + 2;
    RecordProperty("path_changed", int(commands));
    RecordProperty("trees_fetched", int(trees));
    // Proves that there was a flood at all; with few notices the upper bound on trees would hold
    // trivially.
    EXPECT_GT(commands, 100);
    EXPECT_GE(trees, 1) << "the mirror still follows the remote";
    EXPECT_LE(trees, bound) << commands << " PATH_CHANGED";
    const auto quitStart = Clock::now();
    // TearDown ends the remotes and the list a second time, so both have to accept a repeated
    // call.
    holder->prepareToBeDeleted();
    remotes->prepareToBeDeleted();
    list->prepareToBeDeleted();
    const auto quit = Clock::now() - quitStart;
    probe->on = false;
    RecordProperty("quit_ms", int(std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()));
    RecordProperty("longest_main_queue_wait_ms", int(probe->longestMs));
    EXPECT_LT(quit, std::chrono::seconds(2));
    EXPECT_LT(probe->longestMs, 1000) << "the main queue was held";
}

TEST_F(OSCQueryClientTest, ARemotesHugeTypeStringOverAndOverLogsLittle) {
    // Nothing is fetched from this address in the test: the tree is built here and handed straight
    // to the proxy.
    auto remote = KXOSCQueryRemoteServer::make("127.0.0.1", 9, "huge");
    auto proxy = J5OSCQueryServerProxy::initWithServer(remote, client);
    ASSERT_TRUE(proxy);
    const Value node = Value::dictionary({{"FULL_PATH", Value("/x")}, {"TYPE", Value(std::string(1 << 20, 'f'))}});
    const Value tree = Value::dictionary({{"FULL_PATH", Value("/")}, {"CONTENTS", Value::dictionary({{"x", node}})}});
    logging::Capture capture;
    // The type string has 1048576 characters, so logging it whole on each pass would come to 300
    // MiB. The limit of 65536 bytes leaves about 218 bytes a pass.
    for (int i = 0; i < 300; ++i) proxy->populateOSCNodeWithOSCQueryJSONObj(tree);
    size_t bytes = 0;
    for (const auto& line : capture.lines()) bytes += line.size();
    // Something must have been logged, or the upper limit would also pass with a capture that
    // caught nothing.
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, size_t(64) << 10);
    proxy->prepareToBeDeleted();
    remote->prepareToBeDeleted();
}
