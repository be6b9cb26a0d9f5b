#include <gtest/gtest.h>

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

}  // namespace
