#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/osc/OSCMessage.h"

namespace {
// Allocations made by the calling thread while it counts.
thread_local bool countingAllocations = false;
thread_local long threadAllocations = 0;

// Blocks that a thread made while it recorded them, and which threads freed each of them.
struct Watched {
    void* block = nullptr;
    std::vector<std::thread::id>* freedOn = nullptr;
};
thread_local bool recordingBlocks = false;
std::mutex watchMutex;
Watched watched[8];
std::atomic<int> watchedCount{0};

void noteFree(void* p) {
    if (!p || watchedCount.load(std::memory_order_acquire) == 0) return;
    std::lock_guard lock(watchMutex);
    for (int i = 0; i < watchedCount.load(std::memory_order_relaxed); ++i)
        if (watched[i].block == p) watched[i].freedOn->push_back(std::this_thread::get_id());
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (countingAllocations) ++threadAllocations;
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (recordingBlocks) {
        std::lock_guard lock(watchMutex);
        const int n = watchedCount.load(std::memory_order_relaxed);
        if (n < int(std::size(watched))) {
            watched[n].block = p;
            watchedCount.store(n + 1, std::memory_order_release);
        }
    }
    return p;
}
void operator delete(void* p) noexcept {
    noteFree(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    noteFree(p);
    std::free(p);
}
// Blocks aligned past the default count too.
void* operator new(size_t size, std::align_val_t align) {
    if (countingAllocations) ++threadAllocations;
    const size_t alignment = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
#include "tests/support/ReplacedNewForms.h"

namespace {

TEST(OSCCheckedAddressTest, RefusesWhatMessagesRefuseAndKeepsWildcards) {
    for (const char* bad : {"", "/", "x", "/a//b", "/a/", "/a,b", "/a#b", "/a\x01"}) {
        EXPECT_FALSE(OSCCheckedAddress::make(bad)) << bad;
        EXPECT_FALSE(OSCMessage::createWithAddress(std::string(bad))) << bad;
    }
    for (const char* good : {"/a", "/ch. 1/ctrl [7]", "/a/*/b", "/x?/{y}"}) {
        auto address = OSCCheckedAddress::make(good);
        ASSERT_TRUE(address) << good;
        auto checked = OSCMessage::createWithAddress(*address);
        auto plain = OSCMessage::createWithAddress(std::string(good));
        EXPECT_EQ(checked->address(), good);
        EXPECT_EQ(checked->wildcardsInAddress(), plain->wildcardsInAddress()) << good;
    }
}

// Messages remember the addresses their thread used lately: many addresses (more than are
// remembered, so they take each other's places), bad ones between them, and several threads at
// once still give every message its own address and pattern flag, also after its address was
// forgotten.
TEST(OSCCheckedAddressTest, RememberedAddressesKeepEveryMessageItsOwn) {
    auto run = [](int thread, std::vector<std::string>* failures) {
        std::vector<Ref<OSCMessage>> kept;
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 300; ++i) {
                const std::string address =
                    "/t" + std::to_string(thread) + "/node " + std::to_string(i) + (i % 7 == 0 ? "/*" : "");
                auto msg = OSCMessage::createWithAddress(address);
                if (!msg || msg->address() != address || msg->wildcardsInAddress() != (i % 7 == 0))
                    failures->push_back(address);
                if (OSCMessage::createWithAddress(address + "/")) failures->push_back(address + "/");
                if (OSCMessage::createWithAddress(address + "#")) failures->push_back(address + "#");
                if (round == 0 && msg) kept.push_back(msg);
            }
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i]->address() !=
                "/t" + std::to_string(thread) + "/node " + std::to_string(i) + (i % 7 == 0 ? "/*" : ""))
                failures->push_back(kept[i]->address());
    };
    std::vector<std::vector<std::string>> failures(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(run, t, &failures[size_t(t)]);
    for (auto& thread : threads) thread.join();
    for (const auto& list : failures) EXPECT_TRUE(list.empty()) << list.front();
}

// A thread that sends to its inputs' addresses in turn makes one allocation per message (the
// message) once it has seen them, however their hashes fall: 64 addresses, five of which once
// shared a place of the thread's address memory and took each other's places on every round.
TEST(OSCCheckedAddressTest, MessagesToAddressesSeenBeforeMakeOneAllocationEach) {
    std::vector<std::string> addresses;
    for (const char* kind : {"floats", "plain"})
        for (int i = 0; i < 64; ++i) addresses.push_back("/OSC/bench/" + std::string(kind) + "/" + std::to_string(i));
    std::thread([&] {  // a thread of its own: no address seen before
        for (size_t first = 0; first < addresses.size(); first += 64) {
            for (size_t i = first; i < first + 64; ++i) ASSERT_TRUE(OSCMessage::createWithAddress(addresses[i]));
            threadAllocations = 0;
            countingAllocations = true;
            for (int round = 0; round < 3; ++round)
                for (size_t i = first; i < first + 64; ++i) OSCMessage::createWithAddress(addresses[i])->addFloat(1);
            countingAllocations = false;
            EXPECT_EQ(threadAllocations, 3 * 64) << addresses[first];
        }
    })
        .join();
}

// A message's memory goes back to the thread that made it, wherever the message is let go: a
// thread that lets go of a live thread's messages frees none of them; the maker frees them at
// its next message (which still makes one allocation) or at its exit. Only a message whose maker
// has ended is freed where it is let go.
TEST(OSCCheckedAddressTest, AMessageLetGoOnAnotherThreadGoesBackToItsMaker) {
    const auto address = *OSCCheckedAddress::make("/returned/node");
    OSCMessage::createWithAddress(address);  // what the first message of the process sets up, unrecorded
    enum class Then { MakesAnother, Exits, ExitedFirst };
    for (Then then : {Then::MakesAnother, Then::Exits, Then::ExitedFirst}) {
        SCOPED_TRACE(int(then));
        std::vector<std::thread::id> freedOn[4];
        {
            std::lock_guard lock(watchMutex);
            for (int i = 0; i < 4; ++i) {
                freedOn[i].reserve(4);  // noted under the lock: no allocation there
                watched[i].freedOn = &freedOn[i];
            }
        }
        std::vector<Ref<OSCMessage>> handed;
        std::binary_semaphore made{0}, letGo{0};
        long allocationsForTheNext = -1;
        Ref<OSCMessage> next;  // kept past the checks: it may well take a watched block again
        std::thread maker([&] {
            for (int i = 0; i < 4; ++i) {
                recordingBlocks = true;
                auto msg = OSCMessage::createWithAddress(address);
                recordingBlocks = false;
                handed.push_back(std::move(msg));
            }
            made.release();
            if (then == Then::ExitedFirst) return;
            letGo.acquire();
            if (then == Then::MakesAnother) {
                threadAllocations = 0;
                countingAllocations = true;
                next = OSCMessage::createWithAddress(address);
                countingAllocations = false;
                allocationsForTheNext = threadAllocations;
            }
        });
        const std::thread::id makerId = maker.get_id();
        made.acquire();
        ASSERT_EQ(watchedCount.load(), 4);
        if (then == Then::ExitedFirst) maker.join();
        std::thread other([&] { handed.clear(); });
        const std::thread::id otherId = other.get_id();
        other.join();
        if (then != Then::ExitedFirst) {
            letGo.release();
            maker.join();
        }
        const std::thread::id expected = then == Then::ExitedFirst ? otherId : makerId;
        for (auto& frees : freedOn) {
            ASSERT_EQ(frees.size(), 1u);
            EXPECT_EQ(frees[0], expected) << (frees[0] == otherId ? "freed by the other thread" : "freed by its maker");
        }
        if (then == Then::MakesAnother) {
            EXPECT_EQ(allocationsForTheNext, 1);
        }
        std::lock_guard lock(watchMutex);
        watchedCount.store(0);
        next = nullptr;
    }
}

// Messages and the addresses they share take whole cache lines of their own: a message let go
// on another thread hands its memory to that thread's next allocations, and a line shared with
// a neighbour would then be written by two threads for every message. Messages made through
// both kinds of address, kept alive side by side, never share a line with each other or with
// an address, nor does an address's text (read for every message) share one with another's.
TEST(OSCCheckedAddressTest, MessagesAndTheirAddressesKeepCacheLinesOfTheirOwn) {
    std::vector<Ref<OSCMessage>> kept;
    std::vector<OSCCheckedAddress> checked;
    for (int i = 0; i < 40; ++i) checked.push_back(*OSCCheckedAddress::make("/checked/" + std::to_string(i)));
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            kept.push_back(OSCMessage::createWithAddress("/recent/node " + std::to_string(i)));
            kept.back()->addDouble(i);
            kept.push_back(OSCMessage::createWithAddress(checked[size_t(i)]));
            kept.back()->addFloat(float(i));
        }
    std::map<uintptr_t, const void*> owners;  // line -> the object on it
    auto claim = [&](const void* object, size_t size) {
        const auto first = reinterpret_cast<uintptr_t>(object) / 64;
        const auto last = (reinterpret_cast<uintptr_t>(object) + size - 1) / 64;
        for (uintptr_t line = first; line <= last; ++line) {
            auto [it, added] = owners.emplace(line, object);
            EXPECT_TRUE(added || it->second == object) << object << " shares a line with " << it->second;
        }
    };
    for (const auto& msg : kept) {
        claim(msg.get(), sizeof(OSCMessage));
        claim(&msg->address(), sizeof(std::string));
        claim(msg->address().data(), msg->address().size() + 1);
    }
}

}  // namespace
