/*
 * Runs a VuoGLScene on small composition texts written to the test home folder and checks what
 * reaches its runner. One composition takes an image and acts as a filter; the other takes a size
 * and draws its own picture. Loading goes through the global VuoCache, which the fixture points
 * into that folder before each test and resets afterwards. Values set on the scene are observed
 * through the runner's input values and its fire count.
 */
#include <filesystem>
#include <fstream>

#include "GLKitTestSupport.h"
#include "kits/vuokit/VuoCache.h"
#include "kits/vuokit/VuoGLScene.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {
namespace fs = std::filesystem;
using namespace glkittest;

// Each entry in inputs must begin with a bar, since it continues the label, and types must begin
// with a space, since it follows the label's closing quote.
std::string ports(const std::string& inputs, const std::string& types) {
    return "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs" + inputs + "\"" + types +
           "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>o|<count>c\" "
           "_outputImage_type=\"VuoImage\" _count_type=\"VuoReal\"];\n}\n";
}
const std::string kFilter =
    ports("|<image>i|<time>t|<amount>a", " _image_type=\"VuoImage\" _time_type=\"VuoReal\" _amount_type=\"VuoReal\"");
// Has no image port, so the scene cannot treat it as a filter. Width is an Integer port, which
// makes truncation of a fractional size visible.
const std::string kGenerator = ports("|<width>w|<height>h|<steps>s|<label>l",
                                     " _width_type=\"VuoInteger\" _height_type=\"VuoReal\" _steps_type=\"VuoInteger\""
                                     " _label_type=\"VuoText\"");

class VuoGLSceneTest : public GLKitTest {
protected:
    void SetUp() override {
        GLKitTest::SetUp();
        home = fs::path(paths::homeFolder());
        // Must run before a test loads a file, because the scene reaches the cache through its
        // global instance.
        VuoCache::configGlobalCacheWithSavePath((home / "product").string());
    }
    void TearDown() override {
        VuoCache::resetGlobalCacheForTesting();
        GLKitTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(home / name, std::ios::binary) << text;
        return (home / name).string();
    }
    fs::path home;
};

TEST_F(VuoGLSceneTest, AFilterPassesItsFrameThroughAndGetsTheQueuedValues) {
    EXPECT_EQ(VuoGLScene::initWithSize({0, 4}), nullptr);
    Ref<VuoGLScene> scene = VuoGLScene::initWithSize({16, 12});
    ASSERT_TRUE(scene);
    const std::string path = write("Filter.vuo", kFilter);
    scene->setRunnerNewProcess(false);
    scene->useFile(path);
    ASSERT_TRUE(scene->readyToRender());
    EXPECT_EQ(scene->filePath(), path);
    ASSERT_TRUE(scene->comp());
    EXPECT_TRUE(scene->comp()->conformsToVuoProtocol(KXVuoProtocolImageFilter));

    scene->setValueForInputKey(0.25, "amount");
    scene->setValueForInputKey(0.75, "amount");
    scene->setValueForInputKey(std::string("text"), "amount");  // another kind: ignored
    scene->setValueForInputKey(1.0, "nothing");
    // Taken after the values are queued, so the difference checked below counts only the two
    // frames, one fire each.
    const size_t fires = scene->runnerFireCount();
    Ref<KXBuffer> frame = solid(16, 12, {10, 20, 30, 255});
    {
        logging::Capture log;
        EXPECT_EQ(scene->runFilterOnFrame(frame), frame) << "the stand-in passes the image through";
        scene->runFilterOnFrame(frame);
        EXPECT_EQ(log.count("no Vuo runtime here"), 1u) << "said once";
    }
    EXPECT_EQ(scene->runnerFireCount(), fires + 2);
    const auto sent = scene->runnerInputValues();
    ASSERT_TRUE(sent.count("amount"));
    EXPECT_EQ(sent.at("amount"), KXVuoValue(0.75)) << "only the last value of a port is sent";
    ASSERT_TRUE(sent.count("time"));
    // std::get throws if the port holds another kind, so this also checks that time is sent as a
    // number.
    EXPECT_GE(std::get<double>(sent.at("time")), 0.0);
    EXPECT_EQ(scene->valueForOutputKey("count"), std::nullopt);

    // Loading the same file again reuses its build.
    const size_t builds = VuoCache::globalCache()->buildCount();
    scene->useFile(path);
    EXPECT_TRUE(scene->readyToRender());
    EXPECT_EQ(VuoCache::globalCache()->buildCount(), builds);
    EXPECT_TRUE(scene->runnerInputValues().count("amount") == 0) << "a new runner starts empty";

    // Losing contact clears the path and the composition along with the readiness.
    scene->runnerDelegateLostContactWithComposition();
    EXPECT_FALSE(scene->readyToRender());
    EXPECT_EQ(scene->filePath(), std::nullopt);
    EXPECT_EQ(scene->comp(), nullptr);
    scene->prepareToBeDeleted();
    // A scene torn down this way answers null, unlike the loaded generator below, which hands the
    // frame back.
    EXPECT_EQ(scene->runFilterOnFrame(frame), nullptr);
}

TEST_F(VuoGLSceneTest, AGeneratorDrawsItsPatternAtTheSizeItWasSent) {
    Ref<VuoGLScene> scene = VuoGLScene::initWithSize({639.9, 24});
    ASSERT_TRUE(scene);
    scene->setValueForInputKey(3.0, "steps");  // no runner yet: dropped
    scene->useFile(write("Gen.vuo", kGenerator));
    ASSERT_TRUE(scene->readyToRender());
    // A copy of the inputs as they stand after loading: the size is already there, and the steps
    // value set before the load was not kept for later.
    auto sent = scene->runnerInputValues();
    EXPECT_EQ(sent.at("width"), KXVuoValue(639.0)) << "an Integer port truncates";
    EXPECT_EQ(sent.at("height"), KXVuoValue(24.0));
    EXPECT_EQ(sent.count("steps"), 0u);
    const size_t fires = scene->runnerFireCount();
    scene->setSize({639.9, 24});
    EXPECT_EQ(scene->runnerFireCount(), fires) << "the same size sends nothing";
    scene->setSize({16, 8});
    EXPECT_EQ(scene->runnerInputValues().at("width"), KXVuoValue(16.0));

    // The Integer port cuts 2.6 to 2, so the 16 pixel wide picture has two bands: x = 0 samples
    // the dark left half and x = 8 is the first pixel of the bright right half.
    scene->setValueForInputKey(2.6, "steps");
    scene->setValueForInputKey(std::string("hello"), "label");
    Ref<KXBuffer> out = scene->allocAndRenderABuffer();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), (gfx::Size{16, 8}));
    const Pixels p = read(out);
    EXPECT_TRUE(near(at(p, 16, 0, 0), {64, 64, 64, 255}, 1));
    EXPECT_TRUE(near(at(p, 16, 8, 0), {192, 192, 192, 255}, 1));
    sent = scene->runnerInputValues();
    EXPECT_EQ(sent.at("steps"), KXVuoValue(2.0));
    EXPECT_EQ(sent.at("label"), KXVuoValue(std::string("hello")));
    Ref<KXBuffer> frame = solid(4, 4, {1, 2, 3, 255});
    EXPECT_EQ(scene->runFilterOnFrame(frame), frame) << "no filter: the frame itself";

    // Values and events are collected in separate lists. Two reports of one port leave a single
    // name, and taking a list empties it.
    scene->runnerDelegateReceivedValForOutputKey("count");
    scene->runnerDelegateReceivedValForOutputKey("count");
    scene->runnerDelegateReceivedEventForOutputKey("count");
    EXPECT_EQ(scene->copyAndClearOutValPortNames(), std::vector<std::string>{"count"});
    EXPECT_EQ(scene->copyAndClearOutEventPortNames(), std::vector<std::string>{"count"});
    EXPECT_TRUE(scene->copyAndClearOutValPortNames().empty());
}

TEST_F(VuoGLSceneTest, ARunnerThatCannotStartIsNotInstalled) {
    Ref<VuoGLScene> scene = VuoGLScene::initWithSize({8, 8});
    const std::string path = write("Gone.vuo", kGenerator);
    // Building first puts an executable in the cache. Deleting it then makes the start of the
    // runner fail, not the build.
    Ref<VuoCacheItem> item = VuoCache::fetchCachedExeForVuoFileSynchronously(path);
    ASSERT_TRUE(item && item->cachedExePath);
    fs::remove(*item->cachedExePath);
    logging::Capture log;
    scene->useFile(path);
    EXPECT_FALSE(scene->readyToRender());
    EXPECT_EQ(log.count("something went wrong"), 1u);
    EXPECT_EQ(scene->allocAndRenderABuffer(), nullptr);

    // Asynchronous loads start the runner on the main queue; a late answer for another file is refused.
    Ref<VuoGLScene> later = VuoGLScene::initWithSize({8, 8});
    later->useFile(write("Async.vuo", kGenerator), true);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return later->readyToRender(); }, 10));
    later->useFile(write("Other.vuo", kFilter), true);
    // Unloads before the main queue runs again, so the answer for the second file arrives when the
    // scene no longer wants it.
    later->useFile(std::nullopt);
    // The condition is never true, so the queue is pumped for the whole interval. Without this the
    // check below could pass before the late answer had come.
    dispatch::runMainQueueUntil([] { return false; }, 0.5);
    EXPECT_FALSE(later->readyToRender());
}
}  // namespace
