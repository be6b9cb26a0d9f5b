// Mirroring a remote OSCQuery namespace of 10 000 nodes (99 groups of 100 values of the
// kinds a remote publishes, with ranges): our own server on 127.0.0.1 answers, and a proxy
// fetches "/" and fills its mirror on its own queue while the main thread waits. Prints the
// median and quartiles of ms per fill (reply, JSON and mirror) against the goal of 200 ms,
// the share of it the mirror alone takes, and the time the browser's outline items of the
// mirror take to build (each reload of the browser), with and without a filter.
//
//   oscquery_mirror_bench [--fills=20]

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/oscquery/J5OSCQueryServerProxy.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/oscquery/OSCQueryOVObject.h"
#include "bench/BenchSupport.h"
#include "platform/net/NetAddress.h"

int main(int argc, char** argv) {
    int fills = 20;
    if (!bench::readOptions(argc, argv, {{"--fills=", &fills, 1}}, "oscquery_mirror_bench [--fills=N]")) return 2;
    net::setLoopbackOnly(true);
    J5OSCManager::Options mo;
    mo.bindAddress = net::kLoopback;
    mo.oscQueryInPortBase = uint16_t(20000 + getpid() % 20000);
    auto manager = J5OSCManager::make(OSCAddressSpace::make(), mo);
    const char* types[] = {"f", "i", "T", "s", "ff", "r", "fff", "h"};
    // The root, 99 groups and 9 900 values: 10 000 nodes.
    for (int g = 0; g < 99; ++g) {
        for (int v = 0; v < 100; ++v) {
            auto node = manager->oscQueryAddressSpace()->findNodeForAddress(
                "/group" + std::to_string(g) + "/value" + std::to_string(v), true);
            node->setNodeType(kOSCNodeTypeNumber);
            const std::string type = types[v % 8];
            node->setTypeTagString(type);
            node->setOSCDescription("value " + std::to_string(v));
            Value range = Value::array();
            for (size_t k = 0; k < type.size(); ++k)
                range.push_back(Value::dictionary({{"MIN", Value(0)}, {"MAX", Value(v + 1)}}));
            node->setRange(range);
        }
    }
    KXOSCQueryServer::Options so;
    so.bindAddress = net::kLoopback;
    so.portBase = uint16_t(40000 + getpid() % 20000);
    auto server = KXOSCQueryServer::make(manager, so);
    if (!server->start()) return 1;
    KXOSCQueryRemoteServer::Options ro;
    ro.timeoutMs = 10000;
    auto remote = KXOSCQueryRemoteServer::make("127.0.0.1", server->webServerPort(), "bench", ro);
    auto proxy = J5OSCQueryServerProxy::initWithServer(remote, manager);

    std::vector<double> ms, mirrorMs;
    size_t nodes = 0;
    for (int i = 0; i < fills; ++i) {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        proxy->fetchPath("/", [&] {
            std::lock_guard lk(lock);
            done = true;
            cv.notify_all();
        });
        std::unique_lock lk(lock);
        cv.wait(lk, [&] { return done; });
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        proxy->addressSpace()->setNode(nullptr, "/group0");  // the next fill makes nodes again
    }
    std::vector<double> replyMs;
    for (int i = 0; i < fills; ++i) {
        const auto start = std::chrono::steady_clock::now();
        remote->get("/");
        replyMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    auto json = remote->jsonObjectForOSCMethodAtAddress("/");
    for (int i = 0; json && i < fills; ++i) {
        auto mirror = J5OSCAddressSpace::make();
        const auto start = std::chrono::steady_clock::now();
        nodes = mirror->populateWithOSCQueryJSON(*json);
        mirrorMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        mirror->prepareToBeDeleted();
    }
    // The browser's outline items built from the filled mirror: what each reload does on the
    // main thread, without a filter and with one.
    proxy->fetchPath("/");
    proxy->waitForFetches();
    std::vector<double> treeMs, filteredMs;
    size_t items = 0, kept = 0;
    const std::vector<std::string> words{"value7"};
    for (int i = 0; i < fills; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto tree = OSCQueryOVObject::initWithNode(proxy->addressSpace(), nullptr);
        treeMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        items = tree ? tree->itemCount() : 0;
        start = std::chrono::steady_clock::now();
        auto filtered = OSCQueryOVObject::initWithNode(proxy->addressSpace(), &words);
        filteredMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        kept = filtered ? filtered->itemCount() : 0;
    }
    const double median = bench::quantile(ms, 0.5);
    std::printf("mirror fill of %zu nodes off the main thread: median %.1f ms (q1 %.1f, q3 %.1f); goal <= 200 ms: %s\n",
                nodes, median, bench::quantile(ms, 0.25), bench::quantile(ms, 0.75), median <= 200 ? "met" : "missed");
    if (!mirrorMs.empty())
        std::printf("  of which the reply (server and HTTP) %.1f ms, the mirror (JSON to nodes) %.1f ms\n",
                    bench::quantile(replyMs, 0.5), bench::quantile(mirrorMs, 0.5));
    std::printf("browser tree of %zu items from the mirror: median %.1f ms; filtered to %zu items: median %.1f ms\n",
                items, bench::quantile(treeMs, 0.5), kept, bench::quantile(filteredMs, 0.5));
    proxy->prepareToBeDeleted();
    remote->prepareToBeDeleted();
    server->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    return 0;
}
