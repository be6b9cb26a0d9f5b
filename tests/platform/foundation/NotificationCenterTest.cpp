#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/TestEnvironment.h"

namespace {
class Poster : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<Poster> make() { return makeObject<Poster>(); }

protected:
    Poster() = default;
};

// A second base ahead of Object puts the Object part at a different address than the class.
struct Padding {
    virtual ~Padding() = default;
    long pad = 0;
};
class MixedPoster : public Padding, public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MixedPoster> make() { return makeObject<MixedPoster>(); }

protected:
    MixedPoster() = default;
};

TEST(NotificationCenter, FiltersByNameAndObject) {
    NotificationCenter center;
    auto a = Poster::make();
    auto b = Poster::make();
    auto mixed = MixedPoster::make();
    struct Observer {
        const char* label;
        std::string name;
        Ref<Object> object;
    };
    const std::vector<Observer> observers = {
        {"any", "", nullptr},
        {"Ping", "Ping", nullptr},
        {"Ping from a", "Ping", a},
        {"anything from b", "", b},
        {"Pong from the mixed poster", "Pong", mixed},
    };
    struct Post {
        std::string name;
        Ref<Object> object;
        std::vector<const char*> reached;
    };
    const std::vector<Post> posts = {
        {"Ping", nullptr, {"any", "Ping"}},
        {"Ping", a, {"any", "Ping", "Ping from a"}},
        {"Ping", b, {"any", "Ping", "anything from b"}},
        {"Pong", b, {"any", "anything from b"}},
        {"Pong", mixed, {"any", "Pong from the mixed poster"}},
        {"Other", a, {"any"}},
    };
    std::vector<std::string> reached;
    std::vector<NotificationToken> tokens;
    for (const auto& o : observers) {
        tokens.push_back(center.addObserver(o.name, o.object, [&, label = o.label](const Notification& n) {
            EXPECT_EQ(n.userInfo["k"].toInt(), 7);
            reached.push_back(label);
        }));
    }
    for (const auto& p : posts) {
        SCOPED_TRACE(p.name + (p.object ? " with object" : ""));
        reached.clear();
        center.post(p.name, p.object, Value::dictionary({{"k", 7}}));
        EXPECT_EQ(reached, std::vector<std::string>(p.reached.begin(), p.reached.end()));
    }
}

// Many observers of one name and of every name, some removed, some dropped, some added after: the
// ones left are reached once each, in the order they came, whatever order the others left in.
TEST(NotificationCenter, ObserversLeftKeepTheirOrderWhateverLeaves) {
    NotificationCenter center;
    std::vector<int> reached;
    std::vector<NotificationToken> tokens;
    auto add = [&](int i) {
        tokens.push_back(center.addObserver(i % 3 ? "Ping" : "", nullptr,
                                            [&reached, i](const Notification&) { reached.push_back(i); }));
    };
    for (int i = 0; i < 3000; ++i) add(i);
    std::vector<int> want;
    for (int i = 2999; i >= 0; --i) {
        if (i % 4 == 0)
            center.removeObserver(tokens[size_t(i)]);
        else if (i % 4 == 1)
            tokens[size_t(i)].reset();
    }
    for (int i = 3000; i < 3100; ++i) add(i);
    for (int i = 0; i < 3100; ++i)
        if (i >= 3000 || i % 4 > 1) want.push_back(i);
    center.post("Ping");
    EXPECT_EQ(reached, want);
    reached.clear();
    tokens.clear();
    center.post("Ping");
    EXPECT_TRUE(reached.empty());
}

TEST(NotificationCenter, ChangesDuringDeliveryTakeEffectAtOnce) {
    NotificationCenter center;
    std::vector<std::string> log;
    NotificationToken first, second, third, added;
    first = center.addObserver("N", nullptr, [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(second);  // not yet called in this post: must not be
        third.reset();                  // dropping the token removes as well
        if (!added) added = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("added"); });
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("second"); });
    third = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("third"); });
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));  // the newcomer waits for the next post
    log.clear();
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));

    // An observer may remove itself, and a handler may post again on the same thread.
    log.clear();
    NotificationToken self;
    self = center.addObserver("R", nullptr, [&](const Notification&) {
        log.push_back("self");
        if (log.size() < 3) center.post("R");
        self->invalidate();
    });
    center.post("R");
    center.post("R");
    EXPECT_EQ(log, (std::vector<std::string>{"self", "self", "self"}));
}

TEST(NotificationCenter, RemovalWaitsForACallInProgressOnAnotherThread) {
    NotificationCenter center;
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    auto token = center.addObserver("Slow", nullptr, [&](const Notification&) {
        if (calls.fetch_add(1) > 0) return;  // later posts only count
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
        finished = true;
    });
    std::thread poster([&] { center.post("Slow"); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return entered; }));
    }
    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        token.reset();  // the last reference: removal
        finishedWhenRemoved = finished.load();
    });
    // The remover has begun once a post no longer reaches the handler; the first call is
    // still in progress, so a removal that waits cannot have returned yet.
    bool removing = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !removing && std::chrono::steady_clock::now() < deadline;) {
        const int before = calls;
        center.post("Slow");
        removing = calls == before;
    }
    EXPECT_TRUE(removing);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    remover.join();
    poster.join();
    EXPECT_TRUE(finishedWhenRemoved);
}

TEST(NotificationCenter, PostsFromSeveralThreadsReachOneObserverSideBySide) {
    NotificationCenter center;
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    std::atomic<int> metOther{0};
    auto token = center.addObserver("Both", nullptr, [&](const Notification&) {
        bool met;
        {
            std::unique_lock lock(m);
            ++inside;
            cv.notify_all();
            met = cv.wait_for(lock, std::chrono::seconds(5), [&] { return inside == 2; });
        }
        if (met) ++metOther;
    });
    std::thread a([&] { center.post("Both"); });
    std::thread b([&] { center.post("Both"); });
    a.join();
    b.join();
    EXPECT_EQ(metOther.load(), 2);
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrations) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    auto keeper = center.addObserver("C", nullptr, [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) center.post("C");
        });
    threads.emplace_back([&] {
        while (!stop) {
            auto t = center.addObserver("C", nullptr, [&](const Notification&) { ++calls; });
            if (calls % 2) center.removeObserver(t);
        }
    });
    for (int i = 0; i < 3; ++i) threads[i].join();
    stop = true;
    threads.back().join();
    EXPECT_GE(calls.load(), 6000);
}

// A post passes over the observers of other names and of other posters. One whose token goes
// on another thread meanwhile is then held only by the post; freeing it frees its handler,
// whose captures here use the center again.
TEST(NotificationCenter, ObserversPassedOverAreFreedAfterTheLock) {
    NotificationCenter center;
    auto poster = Poster::make();
    testenv::finishWithin(std::chrono::seconds(60), "a post freed a passed-over observer under its lock", [&] {
        std::atomic<bool> stop{false};
        std::thread posting([&] {
            while (!stop.load()) {
                center.post("Elsewhere");
                center.post("Mine", poster);
            }
        });
        for (int i = 0; i < 100000; ++i) {
            // Freed with the handler: the capture's last owner posts to the same center.
            std::shared_ptr<void> usesCenter(nullptr, [&](void*) { center.post("Freed"); });
            auto other = Poster::make();
            auto byName = center.addObserver("Mine", nullptr, [usesCenter](const Notification&) {});
            auto byPoster = center.addObserver("", other, [usesCenter](const Notification&) {});
        }
        stop = true;
        posting.join();
    });
}

TEST(NotificationCenter, BadInputIsRefused) {
    logging::Capture capture;
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(center.addObserver("X", nullptr, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("err: addObserver for \"X\" without a handler"));
    center.removeObserver(nullptr);
    center.post("X");
}
}  // namespace
