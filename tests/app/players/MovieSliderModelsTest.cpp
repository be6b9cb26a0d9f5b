// The movie player's slider models: receivers fed by OSC over the loopback interface drive the
// player, on the thread the value arrives on, whether the receiver was made now or stored in a
// snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/devices/J5OSCManager.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "platform/net/NetAddress.h"
#include "platform/net/Sockets.h"
#include "platform/osc/OSCAddressSpace.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/UniquePath.h"

using namespace playertest;

namespace {

Value dict(std::initializer_list<std::pair<const std::string, Value>> entries) { return Value::dictionary(entries); }

// Polls without draining the main queue: what the receivers do must not need the main thread.
bool waitWithoutMainQueue(const std::function<bool()>& done, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

uint16_t freeUDPPort() {
    auto s = net::UDPSocket::bind(net::kLoopback, 0);
    return s ? s->localPort() : 0;
}

// An OSC input on 127.0.0.1 that publishes into the main address space, fed by liblo's oscsend.
class MovieSliderModelsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        J5OSCManager::Options o;
        o.bindAddress = net::kLoopback;
        o.oscQueryInPortBase = freeUDPPort();
        osc = J5OSCManager::make(OSCAddressSpace::mainAddressSpace(), o);
        for (int i = 0; i < 20 && !input; ++i) input = osc->createNewInputForPort(freeUDPPort(), "sliders");
        ASSERT_TRUE(input);
        movie = std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
        ASSERT_TRUE(movie);
    }
    void TearDown() override {
        if (osc) osc->prepareToBeDeleted();
        PlayerTest::TearDown();
    }
    void oscsend(const std::string& address, double v) {
        const std::string cmd =
            "oscsend 127.0.0.1 " + std::to_string(input->port()) + " " + address + " f " + std::to_string(v);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    bool movieLoaded() {
        return settle(player) && dispatch::runMainQueueUntil([&] { return !movie->isLoading(); }, 10) &&
               movie->playerHolder();
    }
    Ref<J5OSCManager> osc;
    Ref<J5OSCInPort> input;
    Ref<MediaPlayerAVF> movie;
};

}  // namespace

TEST_F(MovieSliderModelsTest, AReceiverOnTheRateSliderChangesThePlayingRate) {
    player->loadFile(itemAt(mediafix::video("mjpeg.avi"), 1));
    ASSERT_TRUE(movieLoaded());
    ASSERT_EQ(movie->actualRate(), 1.0);
    // An address of its own (as in every case here): run again, the node would hand the first
    // run's last value to the receiver as it binds.
    const std::string rate = testenv::uniquePath("/e33/rate");
    Ref<KXNodeReceiver> receiver = movie->rateSlider()->createNewReceiver();
    receiver->loadSnapshot(dict({{"src", Value("/OSC" + rate)}, {"wantsEnbl", Value(true)}}));

    // 0.75 of the slider's -4 ... 4 is rate 2; the holder plays at it, and the strip's model shows it.
    oscsend(rate, 0.75);
    ASSERT_TRUE(waitWithoutMainQueue([&] { return movie->rate() == 2.0; })) << movie->rate();
    EXPECT_EQ(movie->actualRate(), 2.0);
    EXPECT_EQ(movie->rateSlider()->rangedValue(), 2.0);
    // Pause still applies over the slider.
    movie->setPaused(true);
    EXPECT_EQ(movie->actualRate(), 0.0);
    movie->setPaused(false);
    // A rate set in code moves the slider without sending anything back to the player.
    movie->setRate(0.5);
    EXPECT_EQ(movie->rateSlider()->rangedValue(), 0.5);
    oscsend(rate, 0.25);
    ASSERT_TRUE(waitWithoutMainQueue([&] { return movie->rate() == -2.0; })) << movie->rate();
    EXPECT_EQ(movie->actualRate(), -2.0);
    // The receiver travels in the player's snapshot.
    const Value snap = movie->createSnapshot();
    ASSERT_EQ(snap["rateSlider"]["rcvrs"].asArray().size(), 1u) << snap.debugString();
    EXPECT_EQ(snap["rateSlider"]["rcvrs"].asArray()[0]["src"], Value("/OSC" + rate));
}

TEST_F(MovieSliderModelsTest, StoredReceiversDriveThePlayerAfterALoad) {
    const std::string stored = testenv::uniquePath("/e33/stored");
    auto receiving = [&](const char* address, Value extra = Value::dictionary()) {
        Value r = dict({{"src", Value("/OSC" + stored + address)}, {"wantsEnbl", Value(true)}});
        for (const auto& [k, v] : extra.asDictionary()) r.set(k, v);
        return dict({{"rcvrs", Value::array({r})}});
    };
    // A layer's stored state: the movie's path and sliders with receivers (the time slider's drives
    // the out point of the span).
    const Value movieSnap = dict({{"rateSlider", receiving("/rate")},
                                  {"volumeSlider", receiving("/volume")},
                                  {"timeSlider", receiving("/out", dict({{"delegateTarget", Value(2)}}))}});
    const std::string path = mediafix::video("mjpeg.avi");
    itemAt(path, 1);
    player->loadSnapshot(dict({{"srcAVF", movieSnap}, {"path", Value(path)}, {"type", Value(1)}}));
    ASSERT_TRUE(movieLoaded());
    const double length = movie->duration();
    ASSERT_GT(length, 1);
    EXPECT_EQ(movie->rate(), 1.0) << "the snapshot stores no value: the default";

    struct Case {
        const char* address;
        double sent;
        std::function<bool()> arrived;
    } cases[] = {
        {"/rate", 0.625 + 0.0625, [&] { return movie->rate() == 1.5; }},
        {"/volume", 0.5, [&] { return movie->volume() == 0.5; }},
        {"/out", 0.5,
         [&] {
             double in = -1, out = -1;
             return movie->selection(&in, &out) && in == 0 && std::abs(out - length / 2) < 1e-9;
         }},
    };
    for (const Case& c : cases) {
        oscsend(stored + c.address, c.sent);
        EXPECT_TRUE(waitWithoutMainQueue(c.arrived)) << c.address;
    }
    EXPECT_EQ(movie->actualRate(), 1.5);
}
