// Plug-ins through the helper process, the checks of what crosses the process boundary, and
// the helper's own checks of what it is sent.

#include <sys/stat.h>
#include <atomic>
#include <condition_variable>
#include <fstream>

#include "FFGLTestSupport.h"
#include "kits/glkit/ffgl/FFGLPluginLocal.h"
#include "kits/glkit/ffgl/FFGLPluginRemote.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

using namespace ffgltest;
using namespace ffglservice;
using glkittest::RGBA;

namespace {

// A valid string survives the round trip unchanged: 32 pixels of 4 bytes give the 128 row bytes,
// and frameString() writes the parsed fields back to the same text. That leaves one accepted
// spelling for each frame.
TEST(FFGLProtocolTest, FrameStringsAreParsedStrictly) {
    FrameInfo info;
    ASSERT_TRUE(parseFrameString("ffgl-shm;size=32x16;rowbytes=128;flipped=1", &info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_TRUE(info.flipped);
    EXPECT_EQ(frameString(info), "ffgl-shm;size=32x16;rowbytes=128;flipped=1");
    // In the empty, negative and too large cases the row bytes agree with the width (9000 x 4 =
    // 36000, -4 x 4 = -16), so it is the size itself that must be refused there, not a mismatch
    // between the two.
    for (const char* bad : {
             "", "KXBuffer;surface=3;size=4x4;src=0,0,4,4;flipped=0",
             "ffgl-shm;size=32x16;rowbytes=64;flipped=0",       // rows too short
             "ffgl-shm;size=0x16;rowbytes=0;flipped=0",         // empty
             "ffgl-shm;size=-4x16;rowbytes=-16;flipped=0",      // negative
             "ffgl-shm;size=9000x16;rowbytes=36000;flipped=0",  // too large
             "ffgl-shm;size=032x16;rowbytes=128;flipped=0",     // not canonical
             "ffgl-shm;size=32x16;rowbytes=128;flipped=2",
             "ffgl-shm;size=32x16;rowbytes=128;flipped=0;x=1",  // trailing fields
         })
        EXPECT_FALSE(parseFrameString(bad, &info)) << bad;
}

TEST(FFGLProtocolTest, CatalogueEntriesMustLookLikeDescriptions) {
    // The starting point is the real description of the test effect, checked as valid first, so
    // that each refusal below can be put down to the one thing changed in it.
    const Value good = FFGLPluginUniversal::pluginDictForPath(kEffect);
    ASSERT_TRUE(validDescription(good));
    // Works on a copy, so the cases do not add up.
    auto with = [&](const std::string& key, const Value& v) {
        Value d = good;
        d.set(key, v);
        return d;
    };
    // The bad type sits one level down, inside the entry for "amount", so the check has to look
    // into each parameter and not only at the top-level keys.
    Value badParams = good;
    badParams["params"].set("amount", Value::dictionary({{FFGLParameterAttributeTypeKey, "FFGLParameterTypeRocket"}}));
    // Both wrong types and wrong values are covered: pluginType is refused as the number 7 and as
    // the string "0", and paramKeys is refused with a number among its names and with names
    // missing.
    const Value bad[] = {
        Value("not a dictionary"),
        with(FFGLPluginAttributeNameKey, Value(3)),
        with(FFGLPluginAttributeNameKey, Value("")),
        with(FFGLPluginAttributePathKey, Value("relative/path.so")),
        with("pluginType", Value(7)),
        with("pluginType", Value("0")),
        with("pluginMode", Value()),
        with("paramKeys", Value::array({Value("amount"), Value(5), Value("inputImage")})),
        with("paramKeys", Value::array({Value("amount")})),
        badParams,
    };
    for (const auto& d : bad) EXPECT_FALSE(validDescription(d)) << d.debugString();
}

// Numbers are clamped to 0..1 (3 becomes 1.0, -2.0 becomes 0.0), while NaN and values of another
// type give null instead of being converted. A null result means there is no value to set.
TEST(FFGLProtocolTest, ValuesAreCheckedAgainstTheParameterType) {
    auto attrs = [](const char* type) { return Value::dictionary({{FFGLParameterAttributeTypeKey, type}}); };
    struct Case {
        const char* type;
        Value in;
        Value out;
    } cases[] = {
        {FFGLParameterTypeNumber, Value(0.25), Value(0.25)},
        {FFGLParameterTypeNumber, Value(3), Value(1.0)},
        {FFGLParameterTypeNumber, Value(-2.0), Value(0.0)},
        {FFGLParameterTypeNumber, Value(std::nan("")), Value()},
        {FFGLParameterTypeNumber, Value("0.5"), Value()},
        {FFGLParameterTypeNumber, Value::array(), Value()},
        {FFGLParameterTypeBoolean, Value(true), Value(true)},
        {FFGLParameterTypeBoolean, Value(0.2), Value(false)},
        {FFGLParameterTypeEvent, Value("yes"), Value()},
        {FFGLParameterTypeString, Value("hello"), Value("hello")},
        {FFGLParameterTypeString, Value(1.0), Value()},
        {FFGLParameterTypeString, Value(std::string(5000, 'x')), Value()},
        {FFGLParameterTypeImage, Value("ffgl-shm;size=1x1;rowbytes=4;flipped=0"), Value()},
    };
    // The image case is refused although its frame string is well formed: an image does not come
    // in as an ordinary value.
    for (const auto& c : cases)
        EXPECT_EQ(checkedParamValue(attrs(c.type), c.in), c.out) << c.type << " " << c.in.debugString();
    // Without attributes there is no type to check against, so even a plain number is refused.
    EXPECT_TRUE(checkedParamValue(Value(), Value(1.0)).isNull());
}

// Waits (bounded) on the main queue's work and the condition.
bool eventually(const std::function<bool()>& pred, double seconds = 10) {
    return dispatch::runMainQueueUntil(pred, seconds);
}

// Each test gets a client of its own with its own helper process, so a crash, a time-out or a
// changed setting in one test does not reach the next.
class FFGLServiceTest : public glkittest::GLKitTest {
protected:
    void SetUp() override {
        GLKitTest::SetUp();
        // Announcements earlier helpers queued and nobody ran: gone before this helper reports.
        dispatch::drainMainQueue();
        remote = FFGLPluginRemote::make();
        // Generous: a loaded machine must not turn a slow first frame into a failure.
        remote->setRenderTimeout(kPatientTimeout);
        // A fatal failure here makes the test framework skip the test body but still call
        // TearDown(), which therefore checks the pointer.
        ASSERT_TRUE(remote->_createConnection()) << "the helper must start";
    }
    void TearDown() override {
        if (remote) remote->prepareToBeDeleted();
        remote.reset();
        GLKitTest::TearDown();
    }
    // Asks for one frame, waiting no longer than the render timeout, and hands out what arrived.
    // The result is null when no frame came, which several tests expect.
    Ref<KXBuffer> renderRemote() {
        remote->renderAFrame();
        return remote->allocLastReceivedBuffer();
    }
    // Samples two opposite corners and the centre, for 32 x 16 the pixels (0,0), (31,15) and
    // (16,8), with a tolerance of 2 for rounding. A null buffer ends this function only, not the
    // test that called it.
    void expectSolid(const Ref<KXBuffer>& buffer, RGBA colour, const char* what) {
        ASSERT_TRUE(buffer) << what;
        const int w = int(buffer->size().width), h = int(buffer->size().height);
        const glkittest::Pixels pixels = read(buffer);
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}})
            EXPECT_TRUE(glkittest::near(at(pixels, w, x, y), colour, 2))
                << what << " at " << x << "," << y << ": " << at(pixels, w, x, y) << " wanted " << colour;
    }
    // In seconds. Tests that shorten the timeout to provoke a time-out go back to this value
    // before they expect a frame.
    static constexpr double kPatientTimeout = 10;
    Ref<FFGLPluginRemote> remote;
};

TEST_F(FFGLServiceTest, ReportsItsCatalogueAndRendersASource) {
    std::atomic<bool> announced{false};
    // The helper already runs by now, but its announcement waits on the main queue until
    // eventually() runs it, so an observer added here is still in time.
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kFFGLPluginRemoteXPCFinishedLoading, nullptr, [&](const Notification&) { announced = true; });
    ASSERT_TRUE(eventually([&] { return announced.load(); })) << "the helper reports its catalogue once";
    const Value service = FFGLPluginUniversal::servicePlugins();
    // The source, the effect and the crasher. NotAPlugin lies in the same folder but has no entry
    // point, so it is not counted.
    EXPECT_EQ(service.size(), 3u);
    // The crasher can be catalogued because it crashes only when it draws. Type 1 is a source and
    // 0 an effect, and the fallback of -1 keeps a missing entry from passing for either.
    EXPECT_EQ(FFGLPluginUniversal::pluginDictForPath(kCrasher)["pluginType"].toInt(-1), 1);
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_FALSE(renderRemote()) << "nothing loaded yet";
    remote->loadFileAtPath(kSource, 1);
    remote->setSize({32, 16});
    // Red has to be turned off, because the source draws red when no colour is set.
    remote->setVal(Value(0.0), "red");
    remote->setVal(Value(1.0), "blue");
    Ref<KXBuffer> blue = renderRemote();
    expectSolid(blue, {0, 0, 255, 255}, "blue through the helper");
    EXPECT_EQ(blue->size(), (gfx::Size{32, 16}));
    EXPECT_EQ(remote->connTimeoutCount(), 0u);
}

TEST_F(FFGLServiceTest, RunsAnEffectOnAnImageSentAcross) {
    remote->loadFileAtPath(kEffect, 0);
    remote->setSize({20, 10});
    // The image is set like any other parameter, under the name of the effect's input.
    remote->setVal(solid(20, 10, {200, 100, 40, 255}, GL_TEXTURE_2D), "inputImage");
    remote->setVal(Value(0.5), "amount");
    // Each colour is halved by the amount of 0.5 (200 to 100, 100 to 50, 40 to 20), and alpha is
    // kept.
    expectSolid(renderRemote(), {100, 50, 20, 255}, "effect through the helper");
    // A value of the wrong type is dropped by the helper; the rest of the frame goes on.
    remote->setVal(solid(20, 10, {200, 100, 40, 255}, GL_TEXTURE_RECTANGLE), "inputImage");
    remote->setVal(Value("loud"), "amount");
    remote->setVal(Value(true), "invert");
    // Inverting gives 55, 155 and 215, and half of that rounds to 28, 78 and 108. Had "loud" put
    // the amount back to its default of 1, the result would be 55, 155, 215.
    expectSolid(renderRemote(), {28, 78, 108, 255}, "inverted at the earlier amount");
}

TEST_F(FFGLServiceTest, RefusesFilesThatAreNotCataloguedPlugins) {
    const std::string uncatalogued = std::string(std::getenv("JEXO_HOME")) + "/Elsewhere.so";
    std::ofstream(uncatalogued) << "x";
    // Three different reasons to refuse: a library in the searched folder without the entry point,
    // a file outside that folder, and a path with no file.
    for (const std::string& path : {kNotAPlugin, uncatalogued, kPluginDir + "/Missing.so"}) {
        // A new capture for each path, so the message for one cannot satisfy the check for the
        // next.
        logging::Capture capture;
        remote->loadFileAtPath(path, 1);
        EXPECT_TRUE(eventually([&] { return remote->path().empty(); })) << path << ": the client ejects";
        EXPECT_TRUE(capture.contains("could not load")) << path;
        EXPECT_FALSE(renderRemote()) << path;
    }
    // A refused file is an ordinary answer: the helper stays up and no service failure is counted.
    EXPECT_TRUE(remote->isConnected());
    EXPECT_EQ(remote->serviceFailureCount(), 0u);
}

TEST_F(FFGLServiceTest, ACrashInTheHelperIsReportedAndRecoveredFrom) {
    const pid_t first = remote->servicePid();
    logging::Capture capture;
    remote->loadFileAtPath(kCrasher, 1);
    // Loading the crasher succeeds; it raises SIGSEGV on its first frame, so it is this request
    // that ends the helper.
    EXPECT_FALSE(renderRemote());
    EXPECT_TRUE(eventually([&] { return remote->serviceFailureCount() == 1; }));
    // A sanitizer in the helper turns the signal into an exit status.
    EXPECT_TRUE(capture.contains("FFGL service crashed (signal 11)") || capture.contains("FFGL service ended (status"));
    EXPECT_FALSE(remote->isConnected());

    // The next request starts a new helper.
    remote->loadFileAtPath(kSource, 1);
    // Checked before anything is drawn: the load request alone has brought up the new process.
    EXPECT_TRUE(remote->isConnected());
    EXPECT_NE(remote->servicePid(), first);
    remote->setSize({8, 8});
    remote->setVal(Value(0.0), "red");
    remote->setVal(Value(1.0), "green");
    expectSolid(renderRemote(), {0, 255, 0, 255}, "after the crash");
}

TEST_F(FFGLServiceTest, ALateAnswerIsNotTakenForTheNextFrame) {
    remote->loadFileAtPath(kSource, 1);
    remote->setSize({8, 8});
    // The client gives up after 0.1 s while the plug-in takes 0.5 s, so the red frame turns up
    // when nobody waits for it any more.
    remote->setRenderTimeout(0.1);
    remote->setVal(Value(0.5), "delay");  // red, half a second late
    logging::Capture capture;
    EXPECT_FALSE(renderRemote());
    EXPECT_EQ(remote->connTimeoutCount(), 1u);
    EXPECT_TRUE(capture.contains("thisPassTookTooLong"));

    remote->setRenderTimeout(kPatientTimeout);
    remote->setVal(Value(0.0), "delay");
    remote->setVal(Value(0.0), "red");
    remote->setVal(Value(1.0), "green");
    // The red answer may arrive first while this request is waiting. Taking whichever frame comes
    // next would give red, so the client has to match the answer to its request.
    expectSolid(renderRemote(), {0, 255, 0, 255}, "the frame asked for, not the late red one");
    // A frame that arrives in time sets the count back from 1 to 0, so only time-outs in a row add
    // up.
    EXPECT_EQ(remote->connTimeoutCount(), 0u);
}

TEST_F(FFGLServiceTest, ThreeTimeOutsDropTheHelperAndTheNextRenderRestoresIt) {
    remote->loadFileAtPath(kSource, 1);
    remote->setSize({12, 6});
    remote->setVal(Value(0.0), "red");
    remote->setVal(Value(1.0), "blue");
    expectSolid(renderRemote(), {0, 0, 255, 255}, "before");
    remote->setRenderTimeout(0.02);
    remote->setVal(Value(0.2), "delay");
    logging::Capture capture;
    // With a delay of 0.2 s against a timeout of 0.02 s each of the three requests times out, and
    // the third one makes the client drop the connection.
    for (int i = 0; i < 3; ++i) remote->renderAFrame();
    EXPECT_TRUE(capture.contains("killing connection"));
    EXPECT_FALSE(remote->isConnected());

    // Restored: the plug-in, its size and the values sent since the load.
    remote->setRenderTimeout(kPatientTimeout);
    remote->setVal(Value(0.0), "delay");
    // The test sends no load, size or colour again, so a blue frame of 12 x 6 can only come from
    // what the client remembered and replayed to the new helper.
    Ref<KXBuffer> after = renderRemote();
    EXPECT_TRUE(remote->isConnected());
    expectSolid(after, {0, 0, 255, 255}, "after reconnecting");
    EXPECT_EQ(after->size(), (gfx::Size{12, 6}));
}

TEST_F(FFGLServiceTest, AfterTeardownNothingIsSentOrRestarted) {
    remote->loadFileAtPath(kSource, 1);
    const pid_t pid = remote->servicePid();
    // TearDown() calls this a second time, so it has to bear being repeated.
    remote->prepareToBeDeleted();
    EXPECT_FALSE(remote->isConnected());
    remote->loadFileAtPath(kSource, 1);
    remote->renderAFrame();
    EXPECT_FALSE(remote->isConnected());
    EXPECT_FALSE(remote->allocLastReceivedBuffer());
    // Shows that a helper was running before, so the missing connection is the effect of the
    // teardown and not of a failed start.
    EXPECT_NE(pid, -1);
}

// The helper-side host, spoken to directly over a socket pair.
class FFGLHostTest : public glkittest::GLKitTest {
protected:
    // The host answers on one end of the socket pair and the test plays the client on the other.
    // On both ends the handlers or the host are attached before resume(), so that no message
    // arrives with nobody to take it.
    void SetUp() override {
        GLKitTest::SetUp();
        auto [a, b] = ipc::Connection::socketPair();
        host = FFGLPluginLocal::make();
        ASSERT_TRUE(host);
        hostConn = ipc::Connection::withSocket(std::move(a));
        peer = ipc::Connection::withSocket(std::move(b));
        // Called on the connection's reader, not by the test, hence the lock around everything
        // shared with answer().
        peer->setMessageHandler([this](const Value& m, std::vector<ipc::UniqueFd>&) {
            std::lock_guard guard(mutex);
            answers.push_back(m);
            cond.notify_all();
        });
        peer->setEndHandler([this] {
            std::lock_guard guard(mutex);
            peerEnded = true;
            cond.notify_all();
        });
        peer->resume();
        host->setConn(hostConn);
        hostConn->resume();
    }
    void TearDown() override {
        host->prepareToBeDeleted();
        peer->invalidate();
        {
            // The handlers use this fixture: wait for the reader's last call.
            std::unique_lock lock(mutex);
            // The flag is tested before waiting, so an end that has already been reported is not
            // missed, and the limit keeps a lost one from hanging the run.
            cond.wait_for(lock, std::chrono::seconds(5), [&] { return peerEnded; });
        }
        GLKitTest::TearDown();
    }
    // The next answer with that name (bounded wait), or null.
    Value answer(const char* name) {
        // The condition is checked once before sleeping, so an answer that came earlier is found
        // at once. The oldest match is taken out and answers with other names stay for later
        // calls.
        std::unique_lock lock(mutex);
        Value found;
        cond.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto it = answers.begin(); it != answers.end(); ++it)
                if ((*it)[kMsgKey].toString() == name) {
                    found = *it;
                    answers.erase(it);
                    return true;
                }
            return false;
        });
        return found;
    }
    // Numbers the message and sends it. Messages that must lack a number go through peer->send()
    // directly.
    void request(Value m, int64_t seq) {
        m.set(kSeqKey, seq);
        ASSERT_TRUE(peer->send(m));
    }
    Ref<FFGLPluginLocal> host;
    Ref<ipc::Connection> hostConn, peer;
    std::mutex mutex;
    std::condition_variable cond;
    // Answers not yet claimed, in order of arrival; guarded by the mutex, as is peerEnded.
    std::vector<Value> answers;
    bool peerEnded = false;
};

TEST_F(FFGLHostTest, AnswersCarryTheRequestsSequenceAndBadRequestsAreRefused) {
    logging::Capture capture;
    // An existing file that is no plug-in: being present on disk is not enough to be loaded.
    request(Value::dictionary({{kMsgKey, kLoadFileAtPath}, {kPathKey, "/bin/sh"}}), 41);
    Value failed = answer(kLoadFailed);
    EXPECT_EQ(failed[kSeqKey].toInt(), 41) << "only catalogued plug-ins are loaded";
    EXPECT_TRUE(capture.contains("not a catalogued plug-in"));

    request(Value::dictionary({{kMsgKey, kLoadFileAtPath}, {kPathKey, kSource}}), 42);
    // The absurd width is refused as a whole and the next request sets 4 x 2, the size the frame
    // must have below.
    request(Value::dictionary({{kMsgKey, kSetSize}, {kWidthKey, 1e9}, {kHeightKey, 4}}), 43);
    request(Value::dictionary({{kMsgKey, kSetSize}, {kWidthKey, 4}, {kHeightKey, 2}}), 44);
    // Two of the three values are bad, and each is refused by name without ending the request.
    request(Value::dictionary(
                {{kMsgKey, kSetParamVals},
                 {kValsKey,
                  Value::dictionary({{"red", Value("much")}, {"nonexistent", Value(1)}, {"green", Value(1.0)}})}}),
            45);
    // The junk frame string is meant for a parameter that takes no image, and the render request
    // is still answered.
    request(Value::dictionary({{kMsgKey, kRenderAFrameForInputVals},
                               {kImagesKey, Value::array({Value::dictionary({{"key", "red"}, {kFrameKey, "junk"}})})}}),
            46);
    Value rendered = answer(kRenderedBufferString);
    EXPECT_EQ(rendered[kSeqKey].toInt(), 46);
    FrameInfo info;
    ASSERT_TRUE(parseFrameString(rendered[kFrameKey].toString(), &info));
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    // These messages need no wait: requests are handled in order, so the answer to 46 means that
    // the ones before it are done.
    EXPECT_TRUE(capture.contains("size refused"));
    EXPECT_TRUE(capture.contains("value for red refused"));
    EXPECT_TRUE(capture.contains("value for nonexistent refused"));

    // Messages that are not requests are dropped; the host keeps serving.
    ASSERT_TRUE(peer->send(Value::dictionary({{kMsgKey, kRenderAFrameForInputVals}})));  // no sequence number
    ASSERT_TRUE(peer->send(Value::array({Value(1)})));
    request(Value::dictionary({{kMsgKey, "formatDisk"}}), 47);
    request(Value::dictionary({{kMsgKey, kRenderAFrameForInputVals}}), 48);
    // answer() returns the oldest match, so getting 48 also shows that the render request without
    // a number produced no frame.
    EXPECT_EQ(answer(kRenderedBufferString)[kSeqKey].toInt(), 48);
    EXPECT_TRUE(capture.contains("malformed request dropped"));
}

TEST(FFGLHelperTest, RefusesAPeerThatIsNotItsParent) {
    // A script starts the helper in the background and leaves, so the helper's parent is not
    // the process at the other end of its socket.
    const std::string script = std::string(std::getenv("JEXO_HOME")) + "/orphan.sh";
    const std::string helper = ipc::ServiceProcess::pathForService(kServiceName);
    // The socket is descriptor 3, which the helper inherits through the script. Once the script
    // exits, the system gives the helper another parent.
    std::ofstream(script) << "#!/bin/sh\n\"" << helper << "\" --ipc-fd=3 &\nexit 0\n";
    // The script is launched as a program, so it needs the execute permission.
    chmod(script.c_str(), 0700);
    Ref<ipc::ServiceProcess> process = ipc::ServiceProcess::launch(script);
    ASSERT_TRUE(process);
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, spoke = false;
    process->connection()->setMessageHandler([&](const Value&, std::vector<ipc::UniqueFd>&) { spoke = true; });
    process->connection()->setEndHandler([&] {
        std::lock_guard guard(m);
        ended = true;
        cv.notify_all();
    });
    process->connection()->resume();
    std::unique_lock lock(m);
    // The refusal shows as the end of the connection, since the helper sends no message that says
    // so.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; }));
    EXPECT_FALSE(spoke) << "a refused peer hears nothing, not even the catalogue";
}

}  // namespace
