/*
 * Exercises serial queues, the global pool, the main queue, delayed blocks and the parallel apply.
 * The test's own thread is the main thread, so blocks posted to the main queue wait until that
 * thread drains it or waits inside a dispatch call. Most checks let other threads record results
 * and then pump the main queue until a condition holds, bounded by kWait. The main queue and its
 * waker outlive a single test, so the fixture resets both.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
constexpr double kWait = 5.0;  // bound of every wait; the conditions come true long before

// Leaves the main queue empty and the waker unset for the next test.
class DispatchTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The waker goes before the drain: it may hold references to locals of the test body,
        // which has already returned.
        dispatch::setMainQueueWaker(nullptr);
        dispatch::drainMainQueue();
    }
};

TEST_F(DispatchTest, SerialQueueKeepsOrderAndExclusionWithManyProducers) {
    constexpr int kProducers = 8;
    constexpr int kPerProducer = 500;
    auto queue = dispatch::Queue::createSerial("test.order");
    std::vector<std::pair<int, int>> seen;  // touched only by blocks on the queue
    // Back at 0 whenever no block runs, so a block that finds another value here has overlapped
    // another block.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                auto block = [&, p, i] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen.emplace_back(p, i);
                    inside.fetch_sub(1);
                };
                // Every 50th block (i = 49, 99, up to 499) goes in by sync, 10 per producer. A
                // producer's order has to hold across both kinds of post.
                if (i % 50 == 49)
                    queue->sync(block);
                else
                    queue->async(block);
            }
        });
    }
    for (auto& t : producers) t.join();
    size_t total = 0;
    std::vector<int> next(kProducers, 0);
    bool inOrder = true;
    // The producers have joined, so this block lands behind everything they queued, and reading
    // seen on the queue needs no lock.
    queue->sync([&] {
        total = seen.size();
        // next[p] is the index due next from producer p. Producers may interleave, so (0,0),
        // (1,0), (0,1) passes, but (0,1) before (0,0) fails. Once inOrder is false it stays false.
        for (auto [p, i] : seen) inOrder = inOrder && next[p]++ == i;
    });
    EXPECT_EQ(total, size_t(kProducers * kPerProducer));
    EXPECT_TRUE(inOrder);
    EXPECT_FALSE(overlapped);
}

TEST_F(DispatchTest, SyncRunsInlineWhereWaitingWouldDeadlock) {
    auto a = dispatch::Queue::createSerial("test.a");
    auto b = dispatch::Queue::createSerial("test.b");
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> run;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"sync on the current queue",
         [&](auto& log) {
             // The queue is busy with the outer block until that block ends, so waiting for a turn
             // would never finish. Running the inner block in place puts "inner" ahead of "outer".
             a->sync([&] {
                 EXPECT_TRUE(a->isCurrent());
                 a->sync([&] { log.push_back("inner"); });
                 log.push_back("outer");
             });
         },
         {"inner", "outer"}},
        {"sync back onto the queue waiting for us",
         [&](auto& log) {
             // Here a is held by a block that waits for b, so a block queued on a could not start
             // until b's had ended. Run inline, it logs "a again" before "a".
             a->sync([&] {
                 b->sync([&] {
                     EXPECT_TRUE(b->isCurrent());
                     a->sync([&] { log.push_back("a again"); });
                 });
                 log.push_back("a");
             });
         },
         {"a again", "a"}},
        {"syncMain from the main thread",
         [&](auto& log) { dispatch::syncMain([&] { log.push_back(dispatch::isMainThread() ? "main" : "other"); }); },
         {"main"}},
        {"a queue waited for by the main thread syncs to main",
         [&](auto& log) {
             // The main thread waits for a's block, which in turn needs a block run on main, so
             // the wait itself has to serve main's work. The sync back to a from there meets a
             // queue that is waiting for main, and must run inline as well.
             a->sync([&] {
                 dispatch::syncMain([&] {
                     log.push_back(dispatch::isMainThread() ? "main" : "other");
                     a->sync([&] { log.push_back("a inline"); });
                 });
             });
         },
         {"main", "a inline"}},
        {"sync on the global pool from one of its blocks",
         [&](auto& log) {
             dispatch::global()->sync([&] {
                 EXPECT_TRUE(dispatch::global()->isCurrent());
                 dispatch::global()->sync([&] { log.push_back("nested"); });
             });
         },
         {"nested"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        c.run(log);
        EXPECT_EQ(log, c.expected);
    }
    // Back on the plain test thread, no queue may still count as current once its sync calls have
    // returned.
    EXPECT_FALSE(a->isCurrent());
    EXPECT_FALSE(dispatch::global()->isCurrent());
}

TEST_F(DispatchTest, SyncMainFromAnotherThreadRunsOnTheMainThread) {
    std::atomic<bool> ranOnMain{false}, done{false};
    std::thread worker([&] {
        dispatch::syncMain([&] { ranOnMain = dispatch::isMainThread(); });
        done = true;
    });
    // The worker is blocked in syncMain until this thread drains the main queue, so the pumping
    // must come before the join; the other order would deadlock.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return done.load(); }, kWait));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(DispatchTest, TeardownRunsQueuedBlocksAndMayHappenOnTheQueueItself) {
    std::atomic<int> ran{0};
    std::mutex gate;
    {
        // Locked before the first block is queued, so the worker stops at the gate and the 100
        // counting blocks are still waiting when the queue handle goes away.
        std::unique_lock hold(gate);
        auto queue = dispatch::Queue::createSerial("test.teardown");
        queue->async([&] { std::lock_guard wait(gate); });  // keeps the rest queued
        for (int i = 0; i < 100; ++i) queue->async([&] { ++ran; });
        // Needed before the scope ends: locals die in reverse order, so the queue would be
        // destroyed while hold still kept the lock, and its destructor would wait for a block
        // stuck at the gate.
        hold.unlock();
    }  // the destructor drains and joins
    EXPECT_EQ(ran.load(), 100);

    // The block owns the queue's last reference once the caller lets go: the queue dies on
    // its own worker.
    std::atomic<bool> lastBlockDone{false};
    std::promise<void> callerDropped;
    std::shared_future<void> dropped = callerDropped.get_future().share();
    {
        auto queue = dispatch::Queue::createSerial("test.self");
        queue->async([queue, dropped, &lastBlockDone]() mutable {
            dropped.wait_for(std::chrono::seconds(5));
            // The lambda is mutable so that it can reset its own copy of the handle. A teardown
            // that joined the worker from here would be waiting for itself.
            queue.reset();
            lastBlockDone = true;
        });
    }
    // Comes after the scope, so the outer handle is already gone when the block goes on to its
    // reset.
    callerDropped.set_value();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return lastBlockDone.load(); }, kWait));
}

TEST_F(DispatchTest, GlobalPoolRunsBlocksSideBySide) {
    // The two blocks can only meet if two workers run at the same time.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> metPartner{0};
    for (int i = 0; i < 2; ++i) {
        dispatch::async(dispatch::global(), [&] {
            bool met;
            {
                std::unique_lock lock(m);
                ++arrived;
                cv.notify_all();
                // Waiting gives up m, so the second block can enter and count itself. If blocks
                // ran one at a time, the first would time out with arrived at 1, only the second
                // would see 2, and metPartner would stop at 1.
                met = cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; });
            }
            if (met) ++metPartner;  // last touch of the test's frame
        });
    }
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return metPartner.load() == 2; }, kWait));
}

// Every index runs once; the caller takes part, so the call returns while every worker of the
// pool is held, and helpers that start after the last index leave the finished call alone.
// Work that needs the waiting main thread gets it.
TEST_F(DispatchTest, ApplyRunsEachIndexOnceAndNeverWaitsOnABusyPoolOrABlockedMain) {
    constexpr size_t kCount = 500;
    // With 0 helpers the caller has all 500 indices to itself; 64 is more helpers than many
    // machines have hardware threads.
    for (unsigned helpers : {0u, 1u, 3u, 64u}) {
        std::vector<std::atomic<int>> runs(kCount);
        std::mutex m;
        std::set<std::thread::id> threads;
        dispatch::apply(kCount, helpers, [&](size_t i) {
            runs[i].fetch_add(1);
            // Keeps the caller from taking all the indices before a helper has had time to start.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            std::lock_guard guard(m);
            threads.insert(std::this_thread::get_id());
        });
        for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(runs[i].load(), 1) << "index " << i << ", " << helpers;
        // The caller has to run at least one index itself. With 3 helpers, no more than 4
        // different thread ids may turn up.
        EXPECT_TRUE(threads.count(std::this_thread::get_id())) << helpers;
        EXPECT_LE(threads.size(), helpers + 1) << "at most the helpers and the caller";
    }
    dispatch::apply(0, 4, [](size_t) { ADD_FAILURE() << "nothing to run"; });

    // From the main thread, work that waits on the main thread (syncMain on a helper) runs while
    // the caller waits, instead of deadlocking.
    ASSERT_TRUE(dispatch::isMainThread());
    std::atomic<int> onMain{0};
    dispatch::apply(64, 4, [&](size_t) {
        dispatch::syncMain([&] {
            // Counting only on the main thread lets the total of 64 prove both that each block ran
            // and that it ran there.
            if (dispatch::isMainThread()) onMain.fetch_add(1);
        });
    });
    EXPECT_EQ(onMain.load(), 64);

    // Every worker of the pool held: the caller runs every index itself.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<unsigned> holding{0};
    for (unsigned w = 0; w < workers; ++w)
        dispatch::async(dispatch::global(), [released, &holding] {
            holding.fetch_add(1);
            released.wait();
        });
    // Until all of them have reported in, a free worker could still help, and the next call would
    // prove nothing about a busy pool.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return holding.load() == workers; }, kWait));
    std::atomic<size_t> ran{0};
    dispatch::apply(100, 4, [&](size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 100u);
    // Set only after the check, and needed so that the held workers are free again for later
    // tests.
    release.set_value();
}

TEST_F(DispatchTest, AfterFiresInDeadlineOrderAndNeverEarly) {
    auto queue = dispatch::Queue::createSerial("test.after");
    struct Fired {
        int id;
        double elapsed;
    };
    std::mutex m;
    std::vector<Fired> fired;
    // Taken before the first post, so elapsed can only overstate a block's delay, and a block that
    // fires on time never looks early.
    const auto start = std::chrono::steady_clock::now();
    // Deadlines 100 ms apart, so a slow post (sanitizers, a loaded machine) keeps the order.
    const std::vector<std::pair<int, double>> posts = {{3, 0.3}, {1, 0.1}, {2, 0.2}, {0, 0.0}, {-1, -1.0}};
    // Posted out of deadline order: plain arrival order would give 3, 1, 2 and fail the last
    // check.
    for (auto [id, delay] : posts) {
        // The init-capture gives the block its own copy of id, which a structured binding needs
        // before C++20 and which outlasts this loop pass.
        dispatch::after(delay, queue, [&, id = id] {
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard guard(m);
            fired.push_back({id, elapsed});
        });
    }
    // A NaN delay may neither drop the block nor hold it back for good, as the wait below counts
    // it: 5 posts and this one make 6. Its id of -2 keeps it out of the order check.
    dispatch::after(std::numeric_limits<double>::quiet_NaN(), queue, [&] {
        std::lock_guard guard(m);
        fired.push_back({-2, 0});
    });
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            std::lock_guard g(m);
            return fired.size() == posts.size() + 1;
        },
        kWait));
    std::vector<int> laterOnes;
    for (const auto& f : fired) {
        if (f.id <= 0) continue;  // immediate ones go straight to the queue
        laterOnes.push_back(f.id);
        for (auto [id, delay] : posts) {
            if (id == f.id) {
                EXPECT_GE(f.elapsed, delay) << "block " << id << " fired early";
            }
        }
    }
    EXPECT_EQ(laterOnes, (std::vector<int>{1, 2, 3}));
}

TEST_F(DispatchTest, BadTargetsAreLoggedNotFatal) {
    logging::Capture capture;
    dispatch::async(nullptr, [] {});
    dispatch::after(0.01, nullptr, [] {});
    std::thread([] { EXPECT_EQ(dispatch::drainMainQueue(), 0u); }).join();
    // One message each for async and after with a null queue; the drain's message begins
    // differently and is not counted here.
    EXPECT_EQ(capture.count("err: dispatch"), 2u);
    EXPECT_TRUE(capture.contains("err: drainMainQueue called off the main thread"));
}

TEST_F(DispatchTest, MainQueueRunsInOrderOnTheMainThread) {
    std::vector<int> order;  // main thread only
    std::atomic<bool> allOnMain{true};
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i)
            dispatch::async(dispatch::main(), [&, i] {
                allOnMain = allOnMain && dispatch::isMainThread();
                order.push_back(i);
            });
    });
    // Joining before any drain works because async does not wait: all 200 blocks are queued when
    // the first one runs.
    poster.join();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return order.size() == 200; }, kWait));
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(allOnMain);

    // asyncMainOrNow: inline on the main thread, queued from elsewhere.
    bool inline_ = false;
    dispatch::asyncMainOrNow([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
    std::atomic<bool> queuedRanOnMain{false};
    // Off the main thread the block is only queued, so the join returns before it has run and the
    // pump below has to run it.
    std::thread([&] { dispatch::asyncMainOrNow([&] { queuedRanOnMain = dispatch::isMainThread(); }); }).join();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return queuedRanOnMain.load(); }, kWait));
}

TEST_F(DispatchTest, NestedDrainKeepsOrder) {
    std::vector<std::string> log;
    auto q = dispatch::main();
    q->async([&] {
        log.push_back("1 begins");
        // Has to find 2 and 3 still in the queue while block 1 is unfinished. If the outer drain
        // took the whole batch out up front, this one would find nothing and both would run after
        // "1 ends".
        dispatch::drainMainQueue();  // a modal loop inside a block
        log.push_back("1 ends");
    });
    q->async([&] { log.push_back("2"); });
    q->async([&] { log.push_back("3"); });
    EXPECT_EQ(dispatch::drainMainQueue(), 1u);  // 2 and 3 ran in the nested drain
    EXPECT_EQ(log, (std::vector<std::string>{"1 begins", "2", "3", "1 ends"}));
}

// An event loop as the window system runs it: the waker posts an event, the loop drains.
TEST_F(DispatchTest, WakerDrivenLoopDrainsTheMainQueue) {
    std::mutex m;
    std::condition_variable cv;
    int events = 0;
    // Posting threads may call this, so it only counts and notifies under m and leaves the
    // draining to the loop.
    auto waker = [&] {
        std::lock_guard guard(m);
        ++events;
        cv.notify_all();
    };

    // Work queued before the waker exists is announced when it is installed.
    std::atomic<int> ran{0};
    dispatch::async(dispatch::main(), [&] { ++ran; });
    dispatch::setMainQueueWaker(waker);
    {
        std::lock_guard guard(m);
        // Checked without waiting, so the waker must have been called before setMainQueueWaker
        // returned.
        EXPECT_EQ(events, 1);
    }

    std::thread poster([&] {
        for (int i = 0; i < 50; ++i) dispatch::async(dispatch::main(), [&] { ++ran; });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ran < 51 && std::chrono::steady_clock::now() < deadline) {
        {
            std::unique_lock lock(m);
            if (!cv.wait_until(lock, deadline, [&] { return events > 0; })) break;
            // Cleared before the drain, so a post that arrives during it raises the count again
            // and wakes the next pass. Cleared afterwards, that wake-up could be lost and its
            // block left waiting.
            events = 0;
        }
        // Runs with m released, since the waker locks m and a post made during the drain would
        // otherwise be held up.
        dispatch::drainMainQueue();
    }
    poster.join();
    EXPECT_EQ(ran.load(), 51);
}

TEST_F(DispatchTest, RunMainQueueUntilIsBounded) {
    EXPECT_FALSE(dispatch::runMainQueueUntil([] { return false; }, 0.02));
    // An empty condition has to end in false, not in a call through an empty function.
    EXPECT_FALSE(dispatch::runMainQueueUntil(nullptr, 0));
    // Off the main thread it waits for the condition without draining.
    std::atomic<bool> flag{false};
    std::thread waiter([&] { EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return flag.load(); }, kWait)); });
    flag = true;
    waiter.join();
}
}  // namespace
