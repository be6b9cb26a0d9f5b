#include "app/players/fileplayer/MovieAudioRouting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/players/holders/AVFPlayerHolder.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::unique_ptr<UserDefaults> defaultsWith(const std::map<std::string, Value>& values) {
    const std::string path = ::testing::TempDir() + "/routing" + std::to_string(::getpid()) + ".plist";
    ::unlink(path.c_str());
    auto d = UserDefaults::openAt(path);
    for (const auto& [k, v] : values) d->setObject(k, v);
    return d;
}

}  // namespace

TEST(MovieAudioRouting, ChoosesFromThePopUpsOrThePreferences) {
    const std::map<std::string, Value> prefs = {{"QTAudioDefaultDevice", "hw:layer"},
                                                {"QTAudioDefaultChannel", 2},
                                                {"QTAudioPreviewDevice", "hw:preview"},
                                                {"QTAudioPreviewChannel", 1}};
    struct Case {
        const char* what;
        std::map<std::string, Value> values;
        bool layer;
        int index;
        int32_t pair;
        std::string device;
        int32_t wantPair;
    } cases[] = {
        {"a layer's own device and pair", prefs, true, 2, 3, "hw:layer", 3},  // selected UID below
        {"a layer on <Default Output> takes the layer preferences", prefs, true, 0, 5, "hw:layer", 2},
        {"a preview takes the preview preferences", prefs, false, 2, 5, "hw:preview", 1},
        {"\"DefaultOutput\" is no device",
         {{"QTAudioDefaultDevice", "DefaultOutput"}, {"QTAudioDefaultChannel", 2}},
         true,
         0,
         0,
         "",
         -1},
        {"a device without a channel has no pair", {{"QTAudioPreviewDevice", "hw:x"}}, false, 0, 0, "hw:x", -1},
        {"no preferences", {}, true, -1, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = defaultsWith(c.values);
        MovieAudioOutputChoice got = chooseMovieAudioOutput(c.layer, c.index, "hw:layer", c.pair, *d);
        EXPECT_EQ(got.deviceUID, c.device);
        EXPECT_EQ(got.pair, c.wantPair);
    }
}

TEST(MovieAudioRouting, LeavesTheHoldersOwnOutputOnlyForAReachablePair) {
    struct Case {
        const char* what;
        MovieAudioOutputChoice choice;
        bool found;
        bool useDefault, connection;
        uint32_t offset;
    } cases[] = {
        {"the system default", {"", 3}, true, true, false, 0},
        {"the first pair: the holder plays to the device", {"hw:a", 0}, true, true, false, 0},
        {"a later pair goes through the connection", {"hw:a", 2}, true, false, true, 4},
        // A preference naming a device the connection cannot reach keeps the sound audible.
        {"a later pair on a missing device", {"hw:gone", 2}, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieAudioRoute r = resolveMovieAudioRoute(c.choice, c.found);
        EXPECT_EQ(r.useDefaultAudioDevice, c.useDefault);
        EXPECT_EQ(r.connectionEnabled, c.connection);
        EXPECT_EQ(r.channelOffset, c.offset);
        EXPECT_EQ(r.deviceUID, c.choice.deviceUID);

        Ref<AVFPlayerHolder> h = AVFPlayerHolder::init();
        applyMovieAudioRoute(*h, r);
        EXPECT_EQ(h->useDefaultAudioDevice(), c.useDefault);
        EXPECT_EQ(h->audioChannelOffset(), c.offset);
        h->prepareToBeDeleted();
    }
}
