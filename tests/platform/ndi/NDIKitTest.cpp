/*
 * Exercises the network-video sender, receiver and source finder on the local machine, from the
 * bare byte-stream reader up to a publisher in a second process. Frames go from uploadFrame over a
 * connection to the client's newestFrame, while source names reach the client side through the
 * finder's list, which the tests share because it is reached through static calls. Discovery and
 * delivery happen in the background, so the tests poll for a result instead of sleeping a fixed
 * time. Sources carry names of their own in each test, so that one left over from an earlier test
 * does not answer for another.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ndi/KXNDIKit.h"
#include "platform/net/NetAddress.h"
#include "tests/support/TreePaths.h"

// POSIX leaves this declaration to the program; posix_spawn below needs it to give the child this
// process's environment.
extern char** environ;

namespace {
// Polls about every 5 ms. The condition is tried before the deadline is looked at, so it runs at
// least once, and whatever it does is repeated at each poll: callers below upload a frame or take
// an audio block inside it.
bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The names are held in a local so that begin and end belong to one container.
bool listed(const std::string& name) {
    auto names = KXNDIServerFinder::allServerNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Lays out one message as it goes over the connection: header, then payload. The size in the
// header is neither derived from the payload nor checked against it, so a caller can announce
// bytes that do not follow.
std::vector<uint8_t> wire(const ndiwire::Header& h, const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> out(ndiwire::kHeaderBytes);
    ndiwire::encodeHeader(h, out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Builds a header from bare numbers, sensible or not. The cases below give them for video in the
// order width, height, stride, pixel format, and for audio as rate, channels, samples per channel.
ndiwire::Header raw(uint32_t type, uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint64_t payload) {
    ndiwire::Header h;
    h.type = type;
    h.a = a;
    h.b = b;
    h.c = c;
    h.e = e;
    h.payloadBytes = payload;
    return h;
}

// Nothing here stops the finder, so it runs on from test to test. The configured addresses are
// cleared afterwards, or the next test would start with them still being probed.
class NDIKitTest : public ::testing::Test {
protected:
    void SetUp() override { KXNDIServerFinder::start(); }
    void TearDown() override { KXNDIServerFinder::setIPAddressArray({}); }
};

// Frames and blocks the limits refuse are skipped whole, so the stream goes on with the next.
TEST_F(NDIKitTest, ReaderDropsFramesAndBlocksOutsideTheLimits) {
    const uint32_t video = uint32_t(ndiwire::MessageType::Video), audio = uint32_t(ndiwire::MessageType::Audio);
    const uint32_t bgra = ndiwire::kFourCCBGRA;
    struct Case {
        const char* what;
        ndiwire::Header header;
        size_t payload;
    };
    // The size announced equals the bytes sent in these cases, so the next header can be found.
    // Where it can be, the rest of the message is consistent: "stride below width" has rows of 4 x
    // 4 = 16 bytes against a stride of 8, with a fitting payload of 8 x 4 = 32. "Payload not
    // matching" needs 8 x 2 = 16 and has 12.
    const Case cases[] = {
        {"100000 x 100000", raw(video, 100000, 100000, 400000, bgra, 16), 16},
        {"width 0", raw(video, 0, 4, 16, bgra, 64), 64},
        {"stride 0", raw(video, 4, 4, 0, bgra, 0), 0},
        {"stride below width", raw(video, 4, 4, 8, bgra, 32), 32},
        {"payload not matching", raw(video, 2, 2, 8, bgra, 12), 12},
        {"unknown pixels", raw(video, 2, 2, 8, 0x12345678, 16), 16},
        {"audio with 0 channels", raw(audio, 48000, 0, 16, 0, 0), 0},
        {"audio with 1000 channels", raw(audio, 48000, 1000, 1, 0, 4000), 4000},
        {"audio of 10^7 samples", raw(audio, 48000, 1, 10000000, 0, 64), 64},
        {"audio at 0 Hz", raw(audio, 0, 2, 16, 0, 128), 128},
        {"a name of 10^6 bytes", raw(uint32_t(ndiwire::MessageType::Name), 0, 0, 0, 0, 1000000), 1000000},
        {"an unknown type", raw(99, 0, 0, 0, 0, 8), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = wire(c.header, std::vector<uint8_t>(c.payload, 7));
        // A good 2 x 1 frame follows in the same stream. It comes out right only if exactly the
        // refused payload was skipped.
        const std::vector<uint8_t> good = wire(ndiwire::videoHeader(2, 1, 8, true), {1, 2, 3, 4, 5, 6, 7, 8});
        bytes.insert(bytes.end(), good.begin(), good.end());
        // A new reader for each case, so the dropped count starts at 0.
        ndiwire::Reader reader;
        std::vector<ndiwire::VideoFrame> frames;
        ndiwire::Reader::Handlers handlers;
        handlers.video = [&](ndiwire::VideoFrame f) { frames.push_back(std::move(f)); };
        int audioBlocks = 0;
        handlers.audio = [&](ndiwire::AudioBlock) { ++audioBlocks; };
        // Fed in slices of 7 bytes: messages never arrive whole.
        for (size_t at = 0; at < bytes.size(); at += 7)
            ASSERT_TRUE(reader.feed(bytes.data() + at, std::min<size_t>(7, bytes.size() - at), handlers));
        EXPECT_EQ(reader.droppedMessages(), 1u);
        EXPECT_EQ(audioBlocks, 0);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].width, 2);
        // Four bytes a pixel, so offset 5 is the green of the second pixel, the sixth byte of the
        // payload.
        EXPECT_EQ(frames[0].bgra[5], 6);
    }
    // Not our stream, or a payload too large to skip: the connection ends.
    for (const ndiwire::Header& h : {ndiwire::Header{0x11111111, 3}, raw(video, 1, 1, 4, bgra, uint64_t(1) << 40)}) {
        ndiwire::Reader reader;
        const std::vector<uint8_t> bytes = wire(h);
        // No payload follows and no handlers are given: the header alone has to settle it.
        EXPECT_FALSE(reader.feed(bytes.data(), bytes.size(), {}));
        EXPECT_TRUE(reader.broken());
    }
}

TEST_F(NDIKitTest, ASenderIsFoundAndItsFramesAndAudioArrive) {
    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName("Loop Test Source");
    server->setEnabled(true);
    // The port is 0 when the sender could not start listening. The client is not told the port; it
    // gets there by the name alone.
    ASSERT_NE(server->port(), 0);
    ASSERT_TRUE(waitFor([] { return listed("Loop Test Source"); }));

    Ref<KXNDIClient> client = KXNDIClient::make();
    client->setServerName("Loop Test Source");
    client->setEnabled(true);
    // Waits for the server's own count, so the uploads below have a receiver to go to.
    ASSERT_TRUE(waitFor([&] { return server->receiverCount() == 1; }));
    const std::vector<uint8_t> picture = {10, 20, 30, 40, 50, 60, 70, 80};  // 2 x 1 BGRA
    struct Case {
        bool alpha, black;
        std::vector<uint8_t> expected;
    };
    // Alpha off turns the fourth byte of each pixel, 40 and 80 here, into 255. Black gives 0, 0,
    // 0, 255 even with alpha on, and the frame still reports alpha as on.
    const Case cases[] = {{true, false, {10, 20, 30, 40, 50, 60, 70, 80}},
                          {false, false, {10, 20, 30, 255, 50, 60, 70, 255}},
                          {true, true, {0, 0, 0, 255, 0, 0, 0, 255}}};
    for (const Case& c : cases) {
        server->setAlphaEnabled(c.alpha);
        server->setBlackFlag(c.black);
        // A frame uploaded under the old flags may still be on its way when this is read. Hence
        // the wait for two more: from 5, the count has to reach 7.
        const uint64_t before = client->framesReceived();
        ASSERT_TRUE(waitFor([&] {
            server->uploadFrame(picture.data(), 2, 1, 8);
            return client->framesReceived() > before + 1;  // one sent after the flags changed
        }));
        auto frame = client->newestFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->bgra, c.expected);
        EXPECT_EQ(frame->alpha, c.alpha);
    }
    // Audio goes only while switched on.
    server->uploadAudio({48000, 2, 4, std::vector<float>(8, 0.5f)});
    // The 4-sample block above was uploaded while output was off. If it were sent, or kept for
    // later, it would be the first to arrive and the check for 1600 would fail.
    server->setEnableAudioOutput(true);
    server->uploadAudio({48000, 2, 1600, std::vector<float>(3200, 0.25f)});
    // Assigned inside the condition, since asking again after the wait could give a different
    // answer.
    std::optional<ndiwire::AudioBlock> block;
    ASSERT_TRUE(waitFor([&] { return bool(block = client->allocSafelyGetNewAudioBufferList()); }));
    EXPECT_EQ(block->samplesPerChannel, 1600);
    // The channels lie one after the other, 2 x 1600 values, so index 3199 is the last sample of
    // the second channel.
    EXPECT_EQ(block->planar[3199], 0.25f);

    // A rename announces the new name and withdraws the old.
    server->setServerName("Loop Test Renamed");
    ASSERT_TRUE(waitFor([] { return listed("Loop Test Renamed") && !listed("Loop Test Source"); }));
    server->setEnabled(false);
    ASSERT_TRUE(waitFor([] { return !listed("Loop Test Renamed"); }));
    client->prepareToBeDeleted();
    server->prepareToBeDeleted();
}

// A still source: a receiver that joins after the last frame gets that picture, then the next.
TEST_F(NDIKitTest, AReceiverJoiningLaterGetsTheLastFrameFirst) {
    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName("Loop Still Source");
    // With alpha off the fourth byte would arrive as 255 and the comparison with the uploaded
    // bytes would fail.
    server->setAlphaEnabled(true);
    server->setEnabled(true);
    const std::vector<uint8_t> still = {1, 2, 3, 4}, next = {5, 6, 7, 8};
    // Uploaded before a client exists, so the server has to keep the picture for whoever joins.
    server->uploadFrame(still.data(), 1, 1, 4);
    ASSERT_TRUE(waitFor([] { return listed("Loop Still Source"); }));
    // Two receivers in turn: giving the kept picture to the first must not use it up for the
    // second.
    for (const char* what : {"the first receiver", "a second one"}) {
        Ref<KXNDIClient> client = KXNDIClient::make();
        client->setServerName("Loop Still Source");
        client->setEnabled(true);
        ASSERT_TRUE(waitFor([&] { return client->framesReceived() == 1; })) << what << " got no picture";
        EXPECT_EQ(client->newestFrame()->bgra, still) << what;
        client->prepareToBeDeleted();
    }
    // This client stays connected: its count goes to 1 with the kept picture and to 2 with the new
    // upload.
    Ref<KXNDIClient> client = KXNDIClient::make();
    client->setServerName("Loop Still Source");
    client->setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() == 1; }));
    server->uploadFrame(next.data(), 1, 1, 4);
    ASSERT_TRUE(waitFor([&] { return client->framesReceived() == 2; }));
    EXPECT_EQ(client->newestFrame()->bgra, next);
    client->prepareToBeDeleted();
    server->prepareToBeDeleted();
}

// The finder posts created and deleted for each source (with its name), then updated.
TEST_F(NDIKitTest, TheFinderPostsEachChange) {
    // Notifications can arrive on another thread than the one polling below, so the list is
    // written and read under this lock.
    std::mutex lock;
    std::vector<std::string> seen;
    // Created and deleted are noted for this test's source alone, as sources of other tests may
    // still come and go; updated is noted whatever caused it. The tag is captured by value because
    // it is a parameter and gone by the time a notification comes.
    auto observe = [&](const char* name, const char* tag) {
        return NotificationCenter::defaultCenter().addObserver(name, nullptr, [&, tag](const Notification& n) {
            std::lock_guard guard(lock);
            const Value& source = n.userInfo[kKXNDIServerNameKey];
            if (std::string(tag) == "updated" || (source.isString() && source.asString() == "Posted Source"))
                seen.push_back(tag);
        });
    };
    // The observers write to the lock and the list, so they are declared after both and destroyed
    // before them.
    auto a = observe(kKXNDIServerCreatedNotification, "created");
    auto b = observe(kKXNDIServerDeletedNotification, "deleted");
    auto c = observe(kKXNDIServersUpdatedNotification, "updated");
    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName("Posted Source");
    server->setEnabled(true);
    // Keeps an "updated" only when it directly follows a created or deleted, which hides updates
    // caused by other sources. For example updated, created, updated, updated, deleted, updated
    // becomes created, updated, deleted, updated.
    auto has = [&](const std::vector<std::string>& want) {
        std::lock_guard guard(lock);
        std::vector<std::string> mine;
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] != "updated" || (i > 0 && seen[i - 1] != "updated")) mine.push_back(seen[i]);
        return mine == want;
    };
    ASSERT_TRUE(waitFor([&] { return has({"created", "updated"}); }));
    // The Ref is still held and the server is not disabled first: this call alone has to withdraw
    // the source.
    server->prepareToBeDeleted();
    ASSERT_TRUE(waitFor([&] { return has({"created", "updated", "deleted", "updated"}); }));
}

// A sender of another kind (here the test, by hand) found at a configured address that sends
// frames of every bad shape: each is dropped, the good ones arrive, the receiver runs on.
TEST_F(NDIKitTest, AConfiguredAddressIsProbedAndItsBadFramesAreDropped) {
    // Port 0 lets the system pick a free port, which localPort tells below.
    auto listener = net::TCPListener::listen(net::kLoopback, 0);
    ASSERT_TRUE(listener);
    // Long, but within the limit that the 10^6 bytes of the reader test exceed; it has to pass
    // whole through the finder's list and the client's lookup.
    const std::string name(10000, 'n');
    std::atomic<bool> quit{false};
    // From here to the join the checks are EXPECT, not ASSERT: leaving the test early would
    // destroy a running std::thread, which ends the whole program.
    std::thread sender([&] {
        while (!quit.load()) {
            // The wait is bounded so that quit is looked at again even when nobody connects.
            auto c = listener->accept(50);
            if (!c) continue;
            uint8_t hello[ndiwire::kHeaderBytes];
            if (c->read(hello, sizeof hello, 1000) != long(sizeof hello)) continue;
            const ndiwire::Header h = ndiwire::decodeHeader(hello);
            auto named = wire(ndiwire::nameHeader(name.size()), std::vector<uint8_t>(name.begin(), name.end()));
            c->writeAll(named.data(), named.size());
            // A caller that does not ask to receive gets the name and nothing more, and the loop
            // goes back to accepting.
            if (h.a != uint32_t(ndiwire::HelloKind::Receive)) continue;
            const uint32_t video = uint32_t(ndiwire::MessageType::Video);
            while (!quit.load()) {
                // Three refused headers without payload, then a good 1 x 1 frame, all in one
                // write: the receiver has to get past the first three to find the fourth.
                std::vector<uint8_t> bytes = wire(raw(video, 100000, 100000, 400000, ndiwire::kFourCCBGRA, 0));
                for (const auto& more : {wire(raw(video, 4, 4, 0, ndiwire::kFourCCBGRA, 0)),
                                         wire(raw(uint32_t(ndiwire::MessageType::Audio), 48000, 1000, 1, 0, 0)),
                                         wire(ndiwire::videoHeader(1, 1, 4, true), {9, 9, 9, 9})})
                    bytes.insert(bytes.end(), more.begin(), more.end());
                // Fails once the receiver has gone, which takes the thread back to accepting.
                if (!c->writeAll(bytes.data(), bytes.size())) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    // The second entry is no address at all; it must not keep the first from being probed.
    KXNDIServerFinder::setIPAddressArray(
        std::vector<std::string>{"127.0.0.1:" + std::to_string(listener->localPort()), "not an address"});
    EXPECT_TRUE(waitFor([&] { return listed(name); }));
    Ref<KXNDIClient> client = KXNDIClient::make();
    client->setServerName(name);
    client->setEnabled(true);
    EXPECT_TRUE(waitFor([&] { return client->framesReceived() >= 3; }));
    auto frame = client->newestFrame();
    EXPECT_TRUE(frame);
    // The EXPECT above does not leave the test, so a missing frame must not be looked into.
    if (frame) {
        EXPECT_EQ(frame->bgra, (std::vector<uint8_t>{9, 9, 9, 9}));
    }
    client->prepareToBeDeleted();
    // Three bad headers go before each good frame, so even one round is enough for this count.
    EXPECT_GE(client->droppedMessages(), 3u);
    // Set before the join, which would otherwise wait for ever on a thread that goes on sending.
    quit.store(true);
    sender.join();
    KXNDIServerFinder::setIPAddressArray({});
    EXPECT_TRUE(waitFor([&] { return !listed(name); }));
}

TEST_F(NDIKitTest, ASourceOfASecondProcessIsReceivedAndGoesWithIt) {
    // One pipe for the publisher's standard input, one for its output. Close-on-exec keeps the
    // child from inheriting the other ends: if it held the write end of its own input, closing
    // that end here would not give it an end of file.
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as 0 and 1 do not carry the close-on-exec flag, so these two reach the new
    // program.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {JEXO_NDI_PUBLISHER, "Other Process", "200", "100", "50", "8", "6", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The write end is closed in this process, so if the publisher ends without printing a line,
    // read returns 0, the loop stops and the port stays empty.
    char c;
    std::string port;
    while (::read(out[0], &c, 1) == 1 && c != '\n') port += c;
    ::close(out[0]);
    // No ASSERT from here on: leaving early would skip the close that ends the publisher and the
    // wait that reaps it.
    EXPECT_FALSE(port.empty());
    EXPECT_TRUE(waitFor([] { return listed("Other Process"); }));
    Ref<KXNDIClient> client = KXNDIClient::make();
    client->setServerName("Other Process");
    client->setEnabled(true);
    EXPECT_TRUE(waitFor([&] { return client->framesReceived() > 0; }));
    if (auto frame = client->newestFrame()) {
        EXPECT_EQ(frame->width, 8);
        EXPECT_EQ(frame->height, 6);
        // The arguments were red 200, green 100, blue 50; in BGRA order blue comes first and red
        // third.
        EXPECT_EQ(frame->bgra[0], 50);
        EXPECT_EQ(frame->bgra[2], 200);
    }
    EXPECT_TRUE(waitFor([&] { return bool(client->allocSafelyGetNewAudioBufferList()); }));
    ::close(in[1]);  // the publisher ends
    ::waitpid(pid, nullptr, 0);
    // The publisher leaves its loop at the end of its input and withdraws the source before it
    // returns, so this is the orderly end. The killed sender has a test of its own below.
    EXPECT_TRUE(waitFor([] { return !listed("Other Process"); }));
    client->prepareToBeDeleted();
}

// With the backstop scan an hour away, a source that is announced or withdrawn is still seen
// at once: the finder wakes on the change of the source directory.
TEST_F(NDIKitTest, TheFinderWakesWhenAnnouncementsChange) {
    // A destructor puts the interval back even if an ASSERT leaves the test early; otherwise later
    // tests would run with the backstop scan an hour away.
    struct Interval {
        ~Interval() { KXNDIServerFinder::setScanInterval(2); }
    } restore;
    const uint64_t scans = KXNDIServerFinder::scanCount();
    KXNDIServerFinder::setScanInterval(3600);
    ASSERT_TRUE(waitFor([&] { return KXNDIServerFinder::scanCount() > scans; }));  // now waiting an hour
    Ref<KXNDIServer> server = KXNDIServer::make();
    server->setServerName("Woken Source");
    server->setEnabled(true);
    // Five seconds against an hour: a timed scan cannot be what finds the source.
    EXPECT_TRUE(waitFor([] { return listed("Woken Source"); }, 5));
    server->setServerName("Woken Renamed");
    EXPECT_TRUE(waitFor([] { return listed("Woken Renamed") && !listed("Woken Source"); }, 5));
    server->prepareToBeDeleted();
    EXPECT_TRUE(waitFor([] { return !listed("Woken Renamed"); }, 5));
}

// A killed sender leaves its announcement behind; the finder skips it, and one whose process
// number is past any (one that wraps to init's) or whose port has a tail.
TEST_F(NDIKitTest, AnnouncementsOfEndedProcessesAreSkipped) {
    const std::string dir = ndikit::sourceDirectory();
    std::filesystem::create_directories(dir);
    // The lines are a format mark, the process number, the port and the name. Linux numbers
    // processes up to 4194304 at most, so 999999999 cannot be running.
    std::ofstream(dir + "/999999-1.src") << "JEXO-NDI-SOURCE 1\n999999999\n1\nStale\n";
    // 4294967297 is 2^32 + 1; cut to 32 bits it is 1, a process that does run.
    std::ofstream(dir + "/999999-2.src") << "JEXO-NDI-SOURCE 1\n4294967297\n1\nWrapped\n";
    // Process 1 exists, so the port line has to be the reason for refusing: a reader that stopped
    // at the first non-digit would take 5960.
    std::ofstream(dir + "/999999-3.src") << "JEXO-NDI-SOURCE 1\n1\n5960 or so\nTailed\n";
    const uint64_t scans = KXNDIServerFinder::scanCount();
    // Waits for two more scans, from 4 to 6 for instance: one already under way may have read the
    // directory before the files were there. Without the wait the names could be absent merely
    // because nobody had looked.
    ASSERT_TRUE(waitFor([&] { return KXNDIServerFinder::scanCount() > scans + 1; }));
    EXPECT_FALSE(listed("Stale"));
    EXPECT_FALSE(listed("Wrapped"));
    EXPECT_FALSE(listed("Tailed"));
}
}  // namespace
