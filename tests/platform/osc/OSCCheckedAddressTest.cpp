#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/osc/OSCMessage.h"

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

}  // namespace
