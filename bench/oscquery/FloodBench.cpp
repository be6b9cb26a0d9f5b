// The OSCQuery browser showing a hostile server on 127.0.0.1 whose tree has a type string of
// 1 MB and whose WebSocket says PATH_CHANGED "/" every millisecond. Each run draws the outline
// every 50 ms for a few seconds while a probe of the main queue keeps its longest wait; prints
// per run the longest wait, the longest draw, the rebuilds and the trees fetched, then the
// median and the worst run against the goal of 100 ms.
//
//   oscquery_flood_bench [--runs=5] [--seconds=3]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/oscquery/J5OSCQueryManager.h"
#include "app/oscquery/KXOSCQueryRemoteServers.h"
#include "app/oscquery/OSCQueryBrowserController.h"
#include "bench/BenchSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/net/NetAddress.h"
#include "platform/ui/Application.h"
#include "tests/app/oscquery/OSCQueryHostileServer.h"

// Measures how long the main thread is held up while the browser follows a flooding server. Each
// run makes its own OSC manager, server lists and browser, types the flood server's address into
// the browser's field and waits until its data is there. It then alternates timed draws with turns
// of the main queue, on which the probe is armed, and tears everything down before the next run.
// The per-run figures gather in waits and draws for the closing summary.
int main(int argc, char** argv) {
    int runs = 5, seconds = 3;
    if (!bench::readOptions(argc, argv, {{"--runs=", &runs, 1}, {"--seconds=", &seconds, 1}},
                            "oscquery_flood_bench [--runs=5] [--seconds=3]"))
        return 2;
    char home[] = "/tmp/jexo-oscquery-flood-bench-XXXXXX";
    if (!::mkdtemp(home)) return 1;
    ::setenv("JEXO_HOME", home, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The UI gets only the program's name; the bench's own options stay out of its sight.
    int qtArgc = 1;
    ui::Application::initialize(qtArgc, argv);
    net::setLoopbackOnly(true);
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };

    std::vector<double> waits, draws;
    std::printf("run  longest wait ms  longest draw ms  rebuilds  trees  PATH_CHANGED\n");
    for (int run = 0; run < runs; ++run) {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        mo.oscQueryInPortAttempts = 0;
        auto client = J5OSCManager::make(OSCAddressSpace::make(), mo);
        auto remotes = KXOSCQueryRemoteServers::make({});
        auto list = J5OSCQueryManager::make(client, [] { return std::vector<std::string>(); });
        auto browser = OSCQueryBrowserController::make(list, remotes);
        // Declared outside the block so that a failed connection is reported only after the run
        // has been torn down.
        bool shown = false;
        {
            // Lives until the end of this block, so it outlasts the browser and lists that are
            // shut down inside it.
            oscqtest::FloodServer flood;
            browser->beginDisplaying();
            browser->addServerField->setStringValue(flood.address());
            browser->addServerFieldUsed(browser->addServerButton.get());
            // The connection and first tree need the main queue to run, so this pumps it until
            // both are there or the time limit passes.
            shown = dispatch::runMainQueueUntil([&] { return browser->server() && browser->data(); }, 30);
            auto probe = std::make_shared<oscqtest::MainQueueProbe>();
            probe->arm();
            // Baselines read once the tree is shown: the table prints differences, which leave out
            // what connecting cost.
            const long commands = flood.commands, trees = flood.trees;
            const size_t reloads = browser->reloadCount();
            Clock::duration longestDraw{};
            // When the server was never shown the loop is skipped, and the run's row shows a
            // longest draw of 0.
            for (const auto end = Clock::now() + std::chrono::seconds(seconds); shown && Clock::now() < end;) {
                const auto start = Clock::now();
                browser->outlineView->grab();
                // Read before the queue runs again, so the figure holds the draw alone.
                longestDraw = std::max(longestDraw, Clock::now() - start);
                // The condition is never true, so the queue runs for the full 50 ms between draws.
                dispatch::runMainQueueUntil([] { return false; }, 0.05);
            }
            probe->on = false;
            waits.push_back(double(probe->longestMs));
            draws.push_back(ms(longestDraw));
            std::printf("%3d  %15.0f  %15.1f  %8zu  %5ld  %12ld\n", run + 1, waits.back(), draws.back(),
                        browser->reloadCount() - reloads, long(flood.trees - trees), long(flood.commands - commands));
            // The flood stops first, so that the teardown does not compete with new messages.
            flood.flooding = false;
            browser->endDisplaying();
            browser->prepareToBeDeleted();
            remotes->prepareToBeDeleted();
            list->prepareToBeDeleted();
        }
        client->prepareToBeDeleted();
        // Work still queued by this run is done here and cannot weigh on the next run's waits.
        dispatch::drainMainQueue();
        if (!shown) {
            std::fprintf(stderr, "the browser never showed the server\n");
            return 1;
        }
    }
    std::printf("longest main-queue wait: median %.0f ms, worst run %.0f ms (goal < 100 ms)\n",
                bench::quantile(waits, 0.5), bench::quantile(waits, 1.0));
    std::printf("longest draw: median %.1f ms, worst run %.1f ms\n", bench::quantile(draws, 0.5),
                bench::quantile(draws, 1.0));
    std::printf("load average %s\n", bench::loadAverage().c_str());
    ui::Application::shutdown();
    return 0;
}
