// The plug-in layer, the catalogue, the scene and the facade, all in this process.

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "FFGLTestSupport.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/foundation/Log.h"
#include "tests/kits/glkit/FakeClock.h"

using namespace ffgltest;
using glkittest::RGBA;

namespace {

// Takes plug-in files through each layer: FFGLPlugin opens one and describes its parameters, the
// static side of FFGLPluginUniversal lists them as dictionaries, and a host object or an FFGLScene
// loads one and renders it. Loading picks the plug-in, sizes and values shape the following
// frames, and each render gives a buffer, or null when there is nothing to draw. The buffer
// carries an FFGLImage that ffglImage() gets back. The list of service plug-ins is shared by the
// process, so tests that use it clear it.
TEST(FFGLPluginTest, RefusesFilesThatAreNotPlugins) {
    const std::string garbage =
        std::string(std::getenv("JEXO_HOME") ? std::getenv("JEXO_HOME") : "/tmp") + "/garbage.so";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // file is opened as a plug-in.
    std::ofstream(garbage) << "not an ELF file";
    // The first file can be opened as a library but lacks the entry point, while the next two fail
    // to open at all, one for its content and one because it doesn't exist.
    struct Case {
        std::string path;
        const char* logged;
    } cases[] = {
        {kNotAPlugin, "no FFGL entry point"},
        {garbage, "can't open"},
        {kPluginDir + "/Missing.so", "can't open"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        logging::Capture capture;
        EXPECT_FALSE(FFGLPlugin::initWithPath(c.path)) << c.path;
        // A null text means that no particular message is required: the empty path only has to be
        // refused.
        if (c.logged) {
            EXPECT_TRUE(capture.contains(c.logged)) << c.path;
        }
    }
}

TEST(FFGLPluginTest, DescribesParametersAndInputs) {
    Ref<FFGLPlugin> effect = FFGLPlugin::initWithPath(kEffect);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->type(), FFGLPluginTypeEffect);
    // The image input is listed with the ordinary parameters, after the effect's own two, so
    // callers can set all three by key.
    EXPECT_EQ(effect->parameterKeys(), (std::vector<std::string>{"amount", "invert", "inputImage"}));
    EXPECT_EQ(effect->attributesForParameterWithKey("amount")[FFGLParameterAttributeTypeKey].toString(),
              FFGLParameterTypeNumber);
    EXPECT_EQ(effect->attributesForParameterWithKey("amount")[FFGLParameterAttributeDefaultValueKey].toDouble(), 1.0);
    EXPECT_EQ(effect->attributesForParameterWithKey("invert")[FFGLParameterAttributeTypeKey].toString(),
              FFGLParameterTypeBoolean);
    EXPECT_EQ(effect->attributesForParameterWithKey("inputImage")[FFGLParameterAttributeTypeKey].toString(),
              FFGLParameterTypeImage);
    // An unknown key gives a null value and not an error.
    EXPECT_TRUE(effect->attributesForParameterWithKey("nope").isNull());
    Ref<FFGLPlugin> source = FFGLPlugin::initWithPath(kSource);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), FFGLPluginTypeSource);
    EXPECT_EQ(source->attributes()[FFGLPluginAttributeNameKey].toString(), "JX Test Source");
    EXPECT_EQ(source->attributesForParameterWithKey("label")[FFGLParameterAttributeTypeKey].toString(),
              FFGLParameterTypeString);
}

TEST(FFGLCatalogueTest, ListsTheScannedPluginsByKindAndPath) {
    // Whatever another test registered has to go first, since the lists below must hold in-process
    // plug-ins only.
    FFGLPluginUniversal::setServicePlugins(Value());
    Value sources = FFGLPluginUniversal::sourcePluginDictsByName();
    Value effects = FFGLPluginUniversal::effectPluginDictsByName();
    EXPECT_EQ(sources.keys(), (std::vector<std::string>{"JX Crasher", "JX Test Source"}));
    EXPECT_EQ(effects.keys(), (std::vector<std::string>{"JX Test Effect"}));
    // Two sources and one effect.
    EXPECT_EQ(FFGLPluginUniversal::inProcessPlugins().size(), 3u);  // the invalid file is not listed
    EXPECT_FALSE(FFGLPluginUniversal::isPluginAtPath64Bit(kNotAPlugin));
    EXPECT_TRUE(FFGLPluginUniversal::isPluginAtPath64Bit(kSource));
    const Value effect = FFGLPluginUniversal::pluginDictForPath(kEffect);
    // The fallback of -1 matters here: an effect's type is 0, and a missing entry must not pass
    // for it.
    EXPECT_EQ(effect["pluginType"].toInt(-1), 0);
    EXPECT_EQ(effect["pluginMode"].toInt(-1), 1);
    EXPECT_EQ(effect["paramKeys"].size(), 3u);
    EXPECT_EQ(effect["params"]["inputImage"][FFGLParameterAttributeTypeKey].toString(), FFGLParameterTypeImage);
    EXPECT_TRUE(FFGLPluginUniversal::pluginDictForPath("").isNull());
    EXPECT_TRUE(FFGLPluginUniversal::pluginDictForPath(kNotAPlugin).isNull());
}

TEST(FFGLCatalogueTest, InProcessPluginsWinOverServicePluginsOfTheSameName) {
    // A real dictionary with another path, so the entry clashes with the in-process plug-in by
    // name and the path tells which of them was listed.
    Value servicePlugin = FFGLPluginUniversal::pluginDictForPath(kSource);
    servicePlugin.set(FFGLPluginAttributePathKey, "/elsewhere/TestSource.so");
    // Differs in name as well, so nothing in this process hides it and the service entry must
    // appear.
    Value serviceOnly = servicePlugin;
    serviceOnly.set(FFGLPluginAttributeNameKey, "Service Only");
    serviceOnly.set(FFGLPluginAttributePathKey, "/elsewhere/Only.so");
    FFGLPluginUniversal::setServicePlugins(Value::array({servicePlugin, serviceOnly}));
    Value sources = FFGLPluginUniversal::sourcePluginDictsByName();
    // On a clash the path stays that of the plug-in in this process, not the one under /elsewhere.
    EXPECT_EQ(sources["JX Test Source"][FFGLPluginAttributePathKey].toString(), kSource);
    EXPECT_EQ(sources["Service Only"][FFGLPluginAttributePathKey].toString(), "/elsewhere/Only.so");
    EXPECT_EQ(FFGLPluginUniversal::pluginDictForPath("/elsewhere/Only.so")[FFGLPluginAttributeNameKey].toString(),
              "Service Only");
    // Only in-process plug-ins are loaded by the facade.
    EXPECT_FALSE(FFGLPluginUniversal::isPluginAtPath64Bit("/elsewhere/Only.so"));
    // Leaves the shared list empty for the tests that follow.
    FFGLPluginUniversal::setServicePlugins(Value());
}

class FFGLRenderTest : public glkittest::GLKitTest {
protected:
    static constexpr int kTolerance = 2;
    // The whole buffer has one colour.
    void expectSolid(const Ref<KXBuffer>& buffer, RGBA colour, const char* what) {
        ASSERT_TRUE(buffer) << what;
        const gfx::Size s = buffer->size();
        const glkittest::Pixels pixels = read(buffer);
        const int w = int(s.width), h = int(s.height);
        // Five samples stand for the whole: the four corners and the centre, for 80 x 60 the
        // pixels 0,0 and 79,0 and 0,59 and 79,59 and 40,30. A frame drawn over only part of the
        // buffer misses at least one corner.
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}})
            EXPECT_TRUE(glkittest::near(at(pixels, w, x, y), colour, kTolerance))
                << what << " at " << x << "," << y << ": " << at(pixels, w, x, y) << " wanted " << colour;
    }
};

TEST_F(FFGLRenderTest, FacadeRendersASourceWithItsParameters) {
    Ref<FFGLPluginUniversal> host = FFGLPluginUniversal::make();
    EXPECT_EQ(host->size(), (gfx::Size{80, 60}));
    EXPECT_EQ(host->path(), "");
    // A host without a plug-in already has a size but gives no buffer.
    EXPECT_FALSE(host->allocAndRenderABuffer());
    EXPECT_FALSE(host->isRemote());

    host->loadFileAtPath(kSource, 1);
    EXPECT_EQ(host->path(), kSource);
    // No value has been set yet, so the red comes from the plug-in's own defaults.
    expectSolid(host->allocAndRenderABuffer(), {255, 0, 0, 255}, "defaults");

    // Values set on the host last from frame to frame, so red has to be turned off explicitly
    // before green shows alone.
    host->setVal(Value(0.0), "red");
    host->setVal(Value(1.0), "green");
    host->setVal(Value("loud"), "blue");  // wrong type: ignored
    // A null value and, on the next line, an empty key are dropped just like the wrong type above.
    // The pure green frame proves that blue was left at 0.
    host->setVal(Value(), "blue");
    host->setVal(Value(1.0), "");
    Ref<KXBuffer> green = host->allocAndRenderABuffer();
    expectSolid(green, {0, 255, 0, 255}, "green");
    EXPECT_EQ(green->size(), (gfx::Size{80, 60}));
    // A rendered buffer can be turned back into its image, and its backing ID marks it as one that
    // came from a plug-in.
    EXPECT_TRUE(ffgl::ffglImage(green));
    EXPECT_EQ(green->backingID(), FFGLScene::kFFGLImageBackingID);

    host->setSize({16, 8});
    // The new size counts from the next frame on, with no need to load the plug-in again.
    EXPECT_EQ(host->allocAndRenderABuffer()->size(), (gfx::Size{16, 8}));

    // Not catalogued: nothing happens and the loaded plug-in stays.
    host->loadFileAtPath(kNotAPlugin, 1);
    host->loadFileAtPath("/no/such/plugin.so", 1);
    EXPECT_EQ(host->path(), kSource);

    host->prepareToBeDeleted();
    // Deletion is final: the host no longer renders, and the load below leaves its path as it was.
    EXPECT_FALSE(host->allocAndRenderABuffer());
    host->loadFileAtPath(kEffect, 0);
    EXPECT_EQ(host->path(), kSource) << "a deleted host loads nothing";
}

TEST_F(FFGLRenderTest, FacadeRunsAnEffectOnImageInputs) {
    struct Case {
        const char* what;
        GLenum target;
        double amount;
        bool invert;
        // The amount scales the colour and leaves alpha alone: 200, 100, 40 at 0.5 becomes 100,
        // 50, 20. Inverting takes each colour from 255, giving 55, 155, 215.
        RGBA expected;
    } cases[] = {
        {"2-D input, full", GL_TEXTURE_2D, 1.0, false, {200, 100, 40, 255}},
        {"2-D input, half", GL_TEXTURE_2D, 0.5, false, {100, 50, 20, 255}},
        {"rectangle input, half", GL_TEXTURE_RECTANGLE, 0.5, false, {100, 50, 20, 255}},
        {"inverted", GL_TEXTURE_2D, 1.0, true, {55, 155, 215, 255}},
    };
    Ref<FFGLPluginUniversal> host = FFGLPluginUniversal::make();
    host->loadFileAtPath(kEffect, 0);
    host->setSize({24, 12});
    // The plug-in is loaded and has a size, but its image input is still empty.
    EXPECT_FALSE(host->allocAndRenderABuffer()) << "an effect without input renders nothing";
    for (const auto& c : cases) {
        // Rectangle textures are addressed in pixels and 2-D ones from 0 to 1, so the same colour
        // for both targets shows that each kind of input is sampled properly.
        Ref<KXBuffer> input = solid(24, 12, {200, 100, 40, 255}, c.target);
        ASSERT_TRUE(input);
        host->setVal(input, "inputImage");
        // The host stays the same through all cases, so every value is set each time; otherwise
        // the amount of one case would carry over to the next.
        host->setVal(Value(c.amount), "amount");
        host->setVal(Value(c.invert), "invert");
        expectSolid(host->allocAndRenderABuffer(), c.expected, c.what);
    }
}

TEST_F(FFGLRenderTest, RenderingOnOneThreadWhileAnotherLoadsAndResizes) {
    Ref<FFGLPluginUniversal> host = FFGLPluginUniversal::make();
    host->loadFileAtPath(kSource, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0}, wrongSizes{0};
    std::mutex framesLock;
    std::condition_variable framed;
    std::thread renderer([&] {
        while (!stop) {
            host->setVal(Value(0.5), "green");
            // A null buffer is no failure here, because at times the other thread has the effect
            // loaded, which has no input to draw.
            if (Ref<KXBuffer> b = host->allocAndRenderABuffer()) {
                const gfx::Size s = b->size();
                // Only the starting size and the two set below are possible. A frame such as 16 x
                // 8 would mean that width and height came from different calls.
                if (!(s == gfx::Size{80, 60} || s == gfx::Size{16, 16} || s == gfx::Size{32, 8})) ++wrongSizes;
                {
                    // Counting under the lock closes the gap in which the waiting thread has found
                    // no frame but is not yet asleep, and would miss the notification.
                    std::lock_guard lock(framesLock);
                    ++frames;
                }
                framed.notify_all();
            }
        }
    });
    for (int i = 0; i < 40; ++i) {
        host->setSize(i % 2 ? gfx::Size{16, 16} : gfx::Size{32, 8});
        // Every third round, from round 0 on, loads the effect and the others load the source, so
        // plug-ins of both kinds are swapped while frames are being drawn.
        host->loadFileAtPath(i % 3 ? kSource : kEffect, 1);
    }
    // The last round, 39, is divisible by 3 and leaves the effect loaded, which draws nothing.
    // Without this load the wait below could run out with no frame.
    host->loadFileAtPath(kSource, 1);
    bool rendered;
    {
        std::unique_lock lock(framesLock);
        // Frames finished during the loop count too, so this may return at once; the limit turns a
        // renderer that never delivers into a failed check.
        rendered = framed.wait_for(lock, std::chrono::seconds(5), [&] { return frames.load() > 0; });
    }
    stop = true;
    // The thread uses the host, the lock and the counters by reference, so it must have ended
    // before the host is torn down and these locals go out of scope.
    renderer.join();
    EXPECT_TRUE(rendered);
    EXPECT_EQ(wrongSizes.load(), 0);
    host->prepareToBeDeleted();
}

TEST_F(FFGLRenderTest, SceneBailsAndLogsOnBadInput) {
    {
        logging::Capture capture;
        EXPECT_FALSE(FFGLScene::initWithSharedContext(nullptr, GLScene::defaultPixelFormat(), {10, 10}));
        EXPECT_FALSE(FFGLScene::initWithSharedContext(pool->context(), GLScene::defaultPixelFormat(), {0, 0}));
        // A missing context and an empty size are each refused with one message of their own.
        EXPECT_EQ(capture.count("BAIL"), 2u);
    }
    Ref<FFGLScene> scene = FFGLScene::initWithSharedContext(pool->context(), GLScene::defaultPixelFormat(), {8, 8});
    ASSERT_TRUE(scene);
    logging::Capture capture;
    scene->useFile(kNotAPlugin);
    EXPECT_TRUE(capture.contains("tmpPlugin nil"));
    // The failed load left the scene with no plug-in, so there is nothing to render.
    EXPECT_FALSE(scene->allocAndRenderABuffer());
    scene->useFile(kSource);
    EXPECT_TRUE(scene->allocAndRenderABuffer());
    scene->useFile("");
    // An empty path unloads: the renderer goes while the scene stays usable.
    EXPECT_FALSE(scene->renderer());
    EXPECT_FALSE(scene->allocAndRenderABuffer());
    // These entry points can be called on the scene but only allocAndRenderABuffer draws; each of
    // them has to return false and log its own name.
    const struct {
        const char* name;
        std::function<bool()> render;
    } unsupported[] = {
        {"renderInFBO:colorTex:depthTex:", [&] { return scene->renderInFBO(0, 1, 0); }},
        {"renderInMSAAFBO:colorRB:depthRB:fbo:colorTex:depthTex:",
         [&] { return scene->renderInMSAAFBO(1, 1, 0, 0, 1, 0); }},
        {"renderInMSAAFBO:colorRB:depthRB:fbo:colorTex:depthTex:target:",
         [&] { return scene->renderInMSAAFBO(1, 1, 0, 0, 1, 0, GL_TEXTURE_2D); }},
        {"render", [&] { return scene->render(); }},
    };
    for (const auto& form : unsupported) {
        logging::Capture named;
        EXPECT_FALSE(form.render()) << form.name;
        std::vector<std::string> logged;
        for (const std::string& line : named.lines())
            if (line.find("SHOULD BE EMPTY") != std::string::npos) logged.push_back(line);
        // Whole lines are compared because the second name is the beginning of the third, and a
        // search for part of a line would accept either. The vector also demands exactly one such
        // line.
        EXPECT_EQ(logged, std::vector<std::string>{std::string("\t\tERR: THIS METHOD SHOULD BE EMPTY! ") + form.name});
    }
    // A buffer straight from the pool was not made by a plug-in and has no image to give back.
    EXPECT_FALSE(ffgl::ffglImage(pool->allocBGRTexSized({4, 4})));
}

TEST_F(FFGLRenderTest, ResizeKeepsThePluginTimeAndLoadingRestartsIt) {
    auto clock = FakeClock::make();
    Ref<FFGLScene> scene =
        FFGLScene::initWithSharedContext(pool->context(), GLScene::defaultPixelFormat(), {8, 8}, clock);
    ASSERT_TRUE(scene);
    scene->useFile(kSource);
    clock->advance(0.03);
    const double before = scene->pluginTime();
    EXPECT_NEAR(before, 0.03, 1e-9);
    scene->setSize({12, 6});
    // The clock has not moved since the first reading, so any difference would come from the
    // resize having restarted the time.
    EXPECT_DOUBLE_EQ(scene->pluginTime(), before);
    EXPECT_EQ(scene->allocAndRenderABuffer()->size(), (gfx::Size{12, 6}));
    scene->useFile(kEffect);
    // Time is counted from the loading of the plug-in, so it is back at 0 although the clock still
    // stands at 0.03 s. The size set before is kept.
    EXPECT_EQ(scene->pluginTime(), 0.0);
    EXPECT_EQ(scene->size(), (gfx::Size{12, 6}));
    // Quitting drops every live scene's renderer.
    FFGLScene::appQuittingDoCleanup();
    // Only the renderer is gone; the scene object itself is still held here and can be asked.
    EXPECT_FALSE(scene->renderer());
}

TEST_F(FFGLRenderTest, BuffersAndImagesKeepEachOtherAlive) {
    Ref<FFGLScene> scene = FFGLScene::initWithSharedContext(pool->context(), GLScene::defaultPixelFormat(), {8, 8});
    ASSERT_TRUE(scene);
    Ref<KXBuffer> input = solid(8, 8, {1, 2, 3, 255});
    // A weak reference watches the buffer without keeping it alive, so its expiry shows when the
    // last real owner let go.
    WeakRef<KXBuffer> weakInput = input;
    Ref<FFGLImage> image = scene->allocFFGLImageForKXBuffer(input);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isNative2DTex());
    input.reset();
    EXPECT_FALSE(weakInput.expired()) << "the image holds its buffer";
    image.reset();
    // The image was the only owner left, and releasing it frees the buffer, so the two don't hold
    // each other in a cycle.
    EXPECT_TRUE(weakInput.expired());

    scene->useFile(kSource);
    Ref<KXBuffer> output = scene->allocAndRenderABuffer();
    ASSERT_TRUE(output);
    // Kept weak so that the test owns the output but not its image.
    WeakRef<FFGLImage> weakImage = ffgl::ffglImage(output);
    // Unloads the plug-in while its output is still in use; the pixels must remain readable
    // afterwards.
    scene->useFile("");
    EXPECT_FALSE(weakImage.expired()) << "the buffer holds its image after the renderer went";
    expectSolid(output, {255, 0, 0, 255}, "output after unload");
    output.reset();
    // With the renderer gone the buffer was the image's last owner, so both end together.
    EXPECT_TRUE(weakImage.expired());
}

}  // namespace
