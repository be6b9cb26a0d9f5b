// The Flash source and its renderer client: the protocol with the stand-in renderer (in process
// and as the service process), reconnects with replay, time-outs, and the player's panel.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstring>
#include <deque>

#include "app/players/sources/flash/FlashRendererStandIn.h"
#include "app/players/sources/flash/MediaPlayerFlash.h"
#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"
#include "app/players/sources/flash/OffscreenViewWindowXPCRemote.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;
using namespace ovwxpc;
using Remote = OffscreenViewWindowXPCRemote;

namespace {

// Runs the main queue while it waits, so work posted there can go on; a plain sleep would hold it
// up. The predicate is called again and again, and in several tests it asks for a new frame each
// time.
bool waitFor(const std::function<bool()>& pred, double seconds = 30) {
    return dispatch::runMainQueueUntil(pred, seconds);
}

// A renderer for the client's side of the protocol: records what it gets and answers as told.
class FakeRenderer : public Object {
public:
    // Settings are applied before the connection is resumed, so they already hold for the first
    // message. The caller must keep the returned reference: once the renderer is gone, its
    // messages are ignored.
    static Ref<FakeRenderer> serve(const Ref<ipc::Connection>& c,
                                   const std::function<void(FakeRenderer&)>& configure = nullptr) {
        Ref<FakeRenderer> r = makeObject<FakeRenderer>();
        r->conn = c;
        if (configure) configure(*r);
        // The renderer owns the connection and the connection owns the handler, so a strong
        // reference here would keep both alive for good.
        WeakRef<FakeRenderer> weak = r;
        c->setMessageHandler([weak](const Value& m, std::vector<ipc::UniqueFd>&) {
            if (Ref<FakeRenderer> self = weak.lock()) self->handle(m);
        });
        c->resume();
        return r;
    }
    // Changes what it answers, between two messages.
    void set(const std::function<void(FakeRenderer&)>& change) {
        std::lock_guard lock(mutex);
        change(*this);
    }
    // Records every message, then answers the four kinds it knows. The lock is held throughout, so
    // set() never changes the settings halfway through an answer.
    void handle(const Value& m) {
        const std::string name = m[kMsgKey].asString();
        std::lock_guard lock(mutex);
        received.push_back(m);
        // The size sent back need not be the one asked for, which lets a test see how the client
        // corrects it.
        if (name == kEstablish && confirm)
            conn->send(Value::dictionary(
                {{kMsgKey, Value(kEstablished)}, {kWidthKey, reportedSize.width}, {kHeightKey, reportedSize.height}}));
        // Echoes the requested path unless a test has set another one to report.
        if (name == kUseFlashFile && finishLoads)
            conn->send(Value::dictionary({{kMsgKey, Value(kFinishedLoading)},
                                          {kPathKey, reportPath.empty() ? m[kPathKey] : Value(reportPath)}}));
        if (name == kGetParameterArray)
            conn->send(Value::dictionary({{kMsgKey, Value(kParameterArray)}, {kParamsKey, params}}));
        // The answer takes one of three forms: an identifier alone when there is no frame,
        // identifier and size when the memory is withheld, or both with the surface's descriptor.
        if (name == kRenderSurface) {
            Value answer =
                Value::dictionary({{kMsgKey, Value(kRenderedSurface)}, {kSurfaceIDKey, Value(int64_t(frameID))}});
            if (frame) {
                answer.set(kWidthKey, frame->width());
                answer.set(kHeightKey, frame->height());
                answer.set(kRowBytesKey, frame->bytesPerRow());
            }
            conn->send(answer, frame && sendMemory ? std::vector<int>{frame->fd()} : std::vector<int>{});
        }
    }
    // The messages of that name, in order.
    std::vector<Value> got(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<Value> out;
        for (const Value& m : received)
            if (m[kMsgKey].asString() == name) out.push_back(m);
        return out;
    }
    // Set before the connection is resumed and not replaced afterwards, so it is used without the
    // lock.
    Ref<ipc::Connection> conn;
    // Recursive, so a function given to set() may itself call got().
    std::recursive_mutex mutex;  // guards everything below
    std::vector<Value> received;
    // Turning one of these off withholds the link confirmation, the load report or the frame's
    // memory, while the request is still recorded.
    bool confirm = true, finishLoads = true, sendMemory = true;
    gfx::Size reportedSize{80, 60};
    std::string reportPath;
    Value params = Value::array();
    Ref<gl::Surface> frame;
    uint64_t frameID = 0;
};

// In these tests type 0 is a switch, 1 an event, 10 a number and 100 a text. Without an initial
// value the "default" key is left out altogether, not set to null.
Value param(int64_t type, const std::string& name, int64_t index, Value initial = Value()) {
    Value p = Value::dictionary({{"type", Value(type)}, {"name", Value(name)}, {"index", Value(index)}});
    if (!initial.isNull()) p.set("default", initial);
    return p;
}

// Puts a renderer of the test's choice behind each link the client opens. The connector and the
// load limit are static and outlive a test, so both are put back afterwards.
class FlashTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        FlashHolder::setLoadTimeLimit(10);
    }
    void TearDown() override {
        // The connector holds a pointer to this fixture and must be gone before the fixture is.
        Remote::setConnector(nullptr);
        FlashHolder::setLoadTimeLimit(10);
        PlayerTest::TearDown();
    }
    // Every link goes to a new in-process renderer made by `make` (nullptr: the link fails).
    template <typename Service>
    void connectTo(std::function<Ref<Service>(const Ref<ipc::Connection>&)> make) {
        // Runs for every link, reconnects included, so each gets a fresh socket pair and a fresh
        // service. An empty Link tells the client that the attempt failed.
        Remote::setConnector([this, make](const std::string& name) -> Remote::Link {
            EXPECT_EQ(name, FlashRendererStandIn::kServiceName);
            auto [mine, theirs] = ipc::Connection::socketPair();
            Ref<ipc::Connection> service = ipc::Connection::withSocket(std::move(theirs));
            Ref<Service> s = make ? make(service) : nullptr;
            if (!s) return {};
            std::lock_guard lock(linksLock);
            // Kept here in the order of the links: index 0 is the first and 1 the next, be it a
            // reconnect or a second client. The reference keeps a service readable after its link
            // has died.
            services.push_back(s);
            return {ipc::Connection::withSocket(std::move(mine)), s};
        });
    }
    void useFakes() {
        // configure is read when a link is made, so a test may change it later and the next
        // renderer follows the change.
        connectTo<FakeRenderer>([this](const Ref<ipc::Connection>& c) { return FakeRenderer::serve(c, configure); });
    }
    template <typename Service>
    Ref<Service> service(size_t i) {
        std::lock_guard lock(linksLock);
        // Null when that link does not exist yet or its service is of another type, so a test
        // waits for the link before using the result.
        return i < services.size() ? std::dynamic_pointer_cast<Service>(services[i]) : nullptr;
    }
    size_t serviceCount() {
        std::lock_guard lock(linksLock);
        return services.size();
    }
    // Applied to each new fake before its first message; may be empty.
    std::function<void(FakeRenderer&)> configure;
    std::mutex linksLock;
    std::vector<Ref<Object>> services;
};

// A Flash file item (the library has no Flash kind yet).
class FlashItem : public KXFile {
    // Lets the factory reach the protected constructor.
    friend struct ::ObjectFactory;

public:
    static Ref<KXFile> make(const std::string& path) {
        Ref<FlashItem> item = makeObject<FlashItem>();
        item->initWithPath(path);
        // Comes after initWithPath so that nothing set there replaces it. The player test relies
        // on this type to get the Flash source.
        item->setType(29);
        return item;
    }

protected:
    FlashItem() = default;
};

Ref<KXFile> flashItem(const std::string& name) { return FlashItem::make(folder() + "/" + name); }

bool transparent(const rendertest::Picture& pic) {
    for (const rendertest::RGBA& p : pic.pixels)
        if (p.a != 0) return false;
    // An empty picture does not count as transparent, so a read that gave no pixels cannot pass.
    return !pic.pixels.empty();
}

}  // namespace

TEST_F(FlashTest, StandInKeepsTheProtocolAndDrawsTransparentFrames) {
    connectTo<FlashRendererStandIn>([](const Ref<ipc::Connection>& c) { return FlashRendererStandIn::serve(c); });
    // These tests use mode 2 for Flash files; the frame test below shows mode 1 sending neither
    // files nor values.
    Ref<Remote> client = Remote::createWithContentMode(2, FlashRendererStandIn::kServiceName, {32, 16});
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return client->connEstablished(); }));
    {
        logging::Capture log;
        client->useFlashFile("/media/intro.swf");
        ASSERT_TRUE(waitFor([&] { return !client->flashViewBusyLoadingFile(); }));
        EXPECT_EQ(log.count("no Flash runtime on this system, /media/intro.swf renders as a transparent frame"), 1u);
    }
    EXPECT_EQ(service<FlashRendererStandIn>(0)->loadedPath(), "/media/intro.swf");
    EXPECT_EQ(client->getFlashParameterArray(), Value::array());
    // Frames are one request behind: nothing before the first answer.
    EXPECT_FALSE(client->allocAndSafelyGetBuffer());
    Ref<KXBuffer> frame;
    // Each call requests a frame and returns what an earlier request brought, so the loop itself
    // moves things along.
    ASSERT_TRUE(waitFor([&] { return bool(frame = client->allocAndSafelyGetBuffer()); }));
    EXPECT_EQ(frame->size(), (gfx::Size{32, 16}));
    EXPECT_TRUE(transparent(rendertest::readBuffer(frame)));
    client->setSize({64, 8});
    // Frames of the old size may still be on their way after setSize, so this waits for the new
    // width instead of trusting the next frame.
    ASSERT_TRUE(waitFor([&] { return (frame = client->allocAndSafelyGetBuffer()) && frame->size().width == 64; }));
    EXPECT_EQ(frame->size(), (gfx::Size{64, 8}));
    // Bad sizes are clamped to what the service takes.
    client->setSize({0, 100000});
    // Each side is bounded on its own: 0 rises to 1 and 100000 falls to kMaxSide.
    EXPECT_EQ(client->size(), (gfx::Size{1, double(kMaxSide)}));
    client->prepareToBeDeleted();
}

TEST_F(FlashTest, TheServiceProcessAnswersAcrossProcesses) {
    // The default connector starts the service from the frameworks folder.
    Ref<Remote> client = Remote::createWithContentMode(2, FlashRendererStandIn::kServiceName, {16, 16});
    ASSERT_TRUE(client);
    ASSERT_TRUE(waitFor([&] { return client->connEstablished(); }, 10));
    client->useFlashFile("/media/intro.swf");
    ASSERT_TRUE(waitFor([&] { return !client->flashViewBusyLoadingFile(); }, 10));
    Ref<KXBuffer> frame;
    ASSERT_TRUE(waitFor([&] { return bool(frame = client->allocAndSafelyGetBuffer()); }, 10));
    EXPECT_TRUE(transparent(rendertest::readBuffer(frame)));
    client->prepareToBeDeleted();
}

TEST_F(FlashTest, ValuesAreRememberedAndReplayedAfterTheLinkDies) {
    configure = [](FakeRenderer& r) {
        r.params =
            Value::array({param(0, "on", 1), param(1, "fire", 2), param(10, "level", 3), param(100, "caption", 4)});
        // Differs from the 40 by 30 the client asks for, which makes it send its own size.
        r.reportedSize = {10, 10};
    };
    useFakes();
    Ref<Remote> client = Remote::createWithContentMode(2, FlashRendererStandIn::kServiceName, {40, 30});
    // Keeps the wait before the reconnect short.
    client->setReconnectBaseDelay(0.01);
    ASSERT_TRUE(waitFor([&] { return client->connEstablished(); }));
    // The service reported another size: it is told ours.
    ASSERT_TRUE(waitFor([&] { return !service<FakeRenderer>(0)->got(kSetSize).empty(); }));
    EXPECT_EQ(service<FakeRenderer>(0)->got(kSetSize)[0][kWidthKey], Value(40.0));

    // A value set while the file loads is sent at once and again once it has loaded.
    service<FakeRenderer>(0)->set([](FakeRenderer& f) { f.finishLoads = false; });
    client->useFlashFile("/a.swf");
    EXPECT_TRUE(client->flashViewBusyLoadingFile());
    ASSERT_EQ(client->getFlashParameterArray().size(), 4u);
    client->pushValsToFlashView(Value::dictionary({{"1", Value(true)}}));
    client->setFlashParamFloatVal(3, 0.25);
    EXPECT_EQ(service<FakeRenderer>(0)->got(kSetBool).size(), 0u);
    // The path must match the requested one; a report for another file does not end the load, as
    // the end of this test shows.
    service<FakeRenderer>(0)->conn->send(
        Value::dictionary({{kMsgKey, Value(kFinishedLoading)}, {kPathKey, Value("/a.swf")}}));
    ASSERT_TRUE(waitFor([&] { return !client->flashViewBusyLoadingFile(); }));
    ASSERT_TRUE(waitFor([&] { return service<FakeRenderer>(0)->got(kSetBool).size() == 1; }));
    service<FakeRenderer>(0)->set([](FakeRenderer& f) { f.finishLoads = true; });
    client->setFlashParamStringVal(4, "hello");
    client->setEventForFlashParam(2);
    // Values are kept under the parameter's index written as text. The event fired on 2 is missing
    // because an event has no value to remember.
    EXPECT_EQ(client->flashViewVals(),
              Value::dictionary({{"1", Value(true)}, {"3", Value(0.25)}, {"4", Value("hello")}}));
    EXPECT_EQ(client->attribDictForParam(3)["name"], Value("level"));
    EXPECT_TRUE(client->attribDictForParam(-1).isNull());

    // The service goes away: a new one gets the link, the file and the values, not the event.
    service<FakeRenderer>(0)->conn->invalidate();
    ASSERT_TRUE(waitFor([&] { return serviceCount() == 2 && client->connEstablished(); }));
    Ref<FakeRenderer> second = service<FakeRenderer>(1);
    // Replayed with the link, and again when the service reports the file loaded.
    ASSERT_TRUE(waitFor([&] { return second->got(kSetString).size() == 2; }));
    EXPECT_EQ(second->got(kEstablish)[0][kContentModeKey], Value(2));
    EXPECT_EQ(second->got(kUseFlashFile)[0][kPathKey], Value("/a.swf"));
    EXPECT_EQ(second->got(kSetBool)[0][kValueKey], Value(true));
    EXPECT_EQ(second->got(kSetFloat)[0][kValueKey], Value(0.25));
    EXPECT_EQ(second->got(kSetString)[0][kValueKey], Value("hello"));
    EXPECT_TRUE(second->got(kSetEvent).empty());

    // Numbers go as single-precision values, the out-of-range ones as the largest.
    client->pushValsToFlashView(Value::dictionary({{"3", Value(1e300)}}));
    // 1e300 does not fit in a float. The replay has already sent floats, so back() has an entry to
    // read.
    EXPECT_TRUE(waitFor([&] { return second->got(kSetFloat).back()[kValueKey] == Value(double(FLT_MAX)); }));

    // A service that reports another file is asked again; a new file forgets the values.
    second->set([](FakeRenderer& f) { f.reportPath = "/other.swf"; });
    client->useFlashFile("/b.swf");
    // The first request is the replayed /a.swf, the second /b.swf, and the third the repeat after
    // the wrong report.
    ASSERT_TRUE(waitFor([&] { return second->got(kUseFlashFile).size() >= 3; }));
    EXPECT_EQ(second->got(kUseFlashFile)[2][kPathKey], Value("/b.swf"));
    // The reported path never matches, so the load stays open.
    EXPECT_TRUE(client->flashViewBusyLoadingFile());
    EXPECT_EQ(client->flashViewVals(), Value::dictionary());
    client->prepareToBeDeleted();
}

TEST_F(FlashTest, FramesIgnoreTheNoFrameIdentifiersAndOtherModesSendNothing) {
    useFakes();
    Ref<Remote> client = Remote::createWithContentMode(2, FlashRendererStandIn::kServiceName, {8, 8});
    ASSERT_TRUE(waitFor([&] { return client->connEstablished(); }));
    Ref<FakeRenderer> r = service<FakeRenderer>(0);
    // These identifiers mean that there is no frame. All three still fit the signed 64-bit number
    // in which the fake sends them.
    for (uint64_t id : {uint64_t(0), uint64_t(0xFFFFFFFFu), uint64_t(0x7FFFFFFFFFFFFFFFull)}) {
        r->set([id](FakeRenderer& f) { f.frameID = id; });
        client->allocAndSafelyGetBuffer();
    }
    Ref<gl::Surface> white = gl::Surface::createSharedMemory(8, 8, 32);
    // A row is 8 pixels of 4 bytes, 32 bytes, and there are 8 rows.
    std::memset(white->baseAddress(), 0xFF, 8 * 32);  // opaque white
    // Identifier and surface change in one call, so no answer can pair the new identifier with no
    // surface.
    r->set([white](FakeRenderer& f) {
        f.frameID = 7;
        f.frame = white;
    });
    Ref<KXBuffer> frame;
    ASSERT_TRUE(waitFor([&] { return bool(frame = client->allocAndSafelyGetBuffer()); }));
    EXPECT_TRUE(rendertest::near(rendertest::readBuffer(frame).at(4, 4), {255, 255, 255, 255}));
    {
        // A frame without its memory keeps the last one; a malformed answer is dropped.
        logging::Capture log;
        r->set([](FakeRenderer& f) { f.sendMemory = false; });
        client->allocAndSafelyGetBuffer();
        // The log line shows that the answer without memory has been handled; only then does the
        // next check prove that the old frame was kept.
        ASSERT_TRUE(waitFor([&] { return log.contains("couldn't make buffer from IOSurfaceID 7"); }));
        EXPECT_TRUE(client->allocAndSafelyGetBuffer());
        // Identifier 9 would name a frame, but the message has no size and so cannot be used.
        r->conn->send(Value::dictionary({{kMsgKey, Value(kRenderedSurface)}, {kSurfaceIDKey, Value(9)}}));
        ASSERT_TRUE(waitFor([&] { return log.contains("dropped a malformed message"); }));
    }
    client->prepareToBeDeleted();

    Ref<Remote> web = Remote::createWithContentMode(1, FlashRendererStandIn::kServiceName);
    ASSERT_TRUE(waitFor([&] { return web->connEstablished(); }));
    web->useFlashFile("/a.swf");
    web->setFlashParamBoolVal(1, true);
    web->setEventForFlashParam(1);
    // Null, where a Flash client whose file has no parameters gets an empty array.
    EXPECT_TRUE(web->getFlashParameterArray().isNull());
    EXPECT_EQ(web->flashViewVals(), Value::dictionary());
    // Index 1, since the first client in this test took link 0.
    EXPECT_TRUE(service<FakeRenderer>(1)->got(kUseFlashFile).empty());
    EXPECT_TRUE(service<FakeRenderer>(1)->got(kSetBool).empty());
    // Without a service name no client is made.
    EXPECT_FALSE(Remote::createWithContentMode(2, ""));
    web->prepareToBeDeleted();
}

TEST_F(FlashTest, ReconnectsBackOffAndGiveUp) {
    std::atomic<int> attempts{0};
    connectTo<FakeRenderer>([&](const Ref<ipc::Connection>& c) -> Ref<FakeRenderer> {
        // Only the first link is served; every later attempt fails.
        return attempts++ == 0 ? FakeRenderer::serve(c) : nullptr;
    });
    Ref<Remote> client = Remote::createWithContentMode(2, FlashRendererStandIn::kServiceName);
    client->setReconnectBaseDelay(0.005);
    ASSERT_TRUE(waitFor([&] { return client->connEstablished(); }));
    // Starts before the link is cut, so the first invalidation is counted too.
    logging::Capture log;
    service<FakeRenderer>(0)->conn->invalidate();
    ASSERT_TRUE(waitFor([&] { return client->gaveUp(); }));
    // The first link plus the failed reconnects.
    EXPECT_EQ(attempts.load(), 1 + Remote::kMaxReconnects);
    EXPECT_TRUE(log.contains("gave up reconnecting after 5 failures"));
    // One for the link that had worked and one for each failed reconnect.
    EXPECT_EQ(log.count("invalidation handler"), size_t(Remote::kMaxReconnects + 1));
    client->prepareToBeDeleted();
}

TEST_F(FlashTest, ALoadThatNeverFinishesIsUnloaded) {
    // Set before the holder starts its load; TearDown restores the longer limit.
    FlashHolder::setLoadTimeLimit(0.2);
    // The load can stall at two stages: before the link is confirmed, or after it, when the file
    // is never reported as loaded.
    for (bool linkConfirmed : {false, true}) {
        SCOPED_TRACE(linkConfirmed);
        // Captured by value because configure outlives this turn of the loop.
        configure = [linkConfirmed](FakeRenderer& r) {
            r.confirm = linkConfirmed;
            r.finishLoads = false;
        };
        useFakes();
        // Starts with no file, so the load under test begins at useFile, with the log already
        // captured.
        Ref<FlashHolder> holder = FlashHolder::initWithFile("", Canvas::sharedContext(), {32, 32});
        ASSERT_TRUE(holder);
        logging::Capture log;
        holder->useFile("/stuck.swf");
        EXPECT_EQ(holder->filePath(), "/stuck.swf");
        // The path turning empty is the sign that the holder gave the file up; the log then names
        // the stage it was stuck in.
        ASSERT_TRUE(waitFor([&] { return holder->filePath().empty(); }));
        EXPECT_TRUE(log.contains(linkConfirmed ? "did not finish the load of /stuck.swf"
                                               : "did not finish the link of /stuck.swf"));
        EXPECT_TRUE(holder->controls().empty());
        holder->prepareToBeDeleted();
    }
    // No holder is made without a context or with a side of zero.
    EXPECT_FALSE(FlashHolder::initWithFile("", nullptr, {32, 32}));
    EXPECT_FALSE(FlashHolder::initWithFile("", Canvas::sharedContext(), {0, 32}));
}

TEST_F(FlashTest, PlayerBuildsThePanelAndSendsWhatChanged) {
    configure = [](FakeRenderer& r) {
        // Six parameters give four controls: the second Speed and the unknown type 7 get none.
        r.params =
            Value::array({param(0, "Strobe", 1, Value(true)), param(1, "Flash", 2), param(10, "Speed", 3, Value(0.5)),
                          param(100, "Title", 4, Value("hi")), param(10, "Speed", 9), param(7, "Odd", 5)});
    };
    useFakes();
    player->setPlayerSize({48, 24});
    Ref<KXFile> item = flashItem("show.swf");
    // Stored values go by the control's name, not its index, and this 0.75 must win over the
    // default of 0.5.
    item->setAttribute(Value::dictionary({{"Speed", Value(0.75)}}), "uiBuilderQC");
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::Flash);
    auto flash = std::dynamic_pointer_cast<MediaPlayerFlash>(player->currentSource());
    ASSERT_TRUE(flash);
    Ref<FlashHolder> holder = flash->flashHolder();
    ASSERT_TRUE(waitFor([&] { return holder->controls().size() == 4; }));
    std::vector<std::string> names;
    for (const FlashHolder::Control& c : holder->controls()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Strobe", "Flash", "Speed", "Title"}));
    // The stored values came while the panel was being built: it takes them once built, and
    // sends them with the next pass.
    EXPECT_EQ(holder->panelValues(),
              Value::dictionary({{"Strobe", Value(true)}, {"Speed", Value(0.75)}, {"Title", Value("hi")}}));
    EXPECT_EQ(player->valueForAttributeKey("uiBuilderQC")["Speed"], Value(0.75));
    player->setValueForAttributeKey(Value::dictionary({{"PUB", Value::dictionary()}}), "TXTStyleControl");

    Ref<FakeRenderer> r = service<FakeRenderer>(0);
    // The result tells whether the control took the value; a number for the text control Title is
    // refused. Nothing is sent yet, so 0.3 replaces both 0.2 and the stored 0.75 before the next
    // pass.
    EXPECT_TRUE(holder->controlUsed("Speed", Value(0.2)));
    EXPECT_TRUE(holder->controlUsed("Speed", Value(0.3)));
    EXPECT_TRUE(holder->controlUsed("Flash"));
    EXPECT_TRUE(holder->controlUsed("Strobe", Value(false)));
    EXPECT_FALSE(holder->controlUsed("Title", Value(3)));
    // The pass sends the controls that were used since the panel was built.
    flash->allocAndRenderFrame();
    // Sent in the panel's order: the slider comes last.
    ASSERT_TRUE(waitFor([&] { return r->got(kSetFloat).size() == 1; }));
    EXPECT_EQ(r->got(kSetFloat).size(), 1u);  // moved twice, sent once
    EXPECT_EQ(r->got(kSetFloat)[0][kValueKey], Value(0.3));
    EXPECT_EQ(r->got(kSetEvent).size(), 1u);
    EXPECT_EQ(r->got(kSetBool)[0][kValueKey], Value(false));

    // A resize sends every value again and fires every event once.
    player->setPlayerSize({50, 20});
    flash->allocAndRenderFrame();
    // Title has not been sent before and stands last in the panel, so its arrival means the other
    // values are in. The event and the slider have then each gone out twice: once for use, once
    // for the resize.
    ASSERT_TRUE(waitFor([&] { return r->got(kSetString).size() == 1; }));
    EXPECT_EQ(r->got(kSetEvent).size(), 2u);
    EXPECT_EQ(r->got(kSetFloat).size(), 2u);
    EXPECT_EQ(r->got(kSetSize).back()[kWidthKey], Value(50.0));

    // The snapshot holds the value last used, not the stored 0.75.
    EXPECT_EQ(flash->createSnapshot()["uiBuilder"]["Speed"], Value(0.3));
    // Ejecting unloads the file in the renderer and empties the panel.
    player->eject();
    ASSERT_TRUE(waitFor([&] { return r->got(kUseFlashFile).size() == 2; }));
    // The first request named the show and the second carries an empty path, which is how a file
    // is unloaded.
    EXPECT_EQ(r->got(kUseFlashFile)[1][kPathKey], Value(""));
    EXPECT_TRUE(holder->controls().empty());
    EXPECT_TRUE(flash->fileAttributes().empty());
}
