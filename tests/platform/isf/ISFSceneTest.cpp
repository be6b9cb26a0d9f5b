/*
 * Renders small ISF shaders through a scene and reads single pixels back, so each expected colour
 * can be worked out by hand from the shader text. A test writes a shader file, has the scene load
 * it, sets values and images by input name, and then renders into a texture made in the
 * compatibility context. The suite runs once with the scene on that context and once on a
 * core-profile context made from it. Further tests cover what the scene must refuse: shaders that
 * do not compile, too many image reads, unreadable imports, and pass targets beyond a memory
 * budget shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Texture.h"
#include "platform/isf/ISFScene.h"

namespace {
namespace fs = std::filesystem;
using Pixel = std::array<int, 4>;

enum class Profile { Compatibility, Core };

// Every case runs on a scene of each profile; images and the output texture are made in a
// compatibility context, as the render path makes them.
class ISFSceneTest : public ::testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        context = gl::Context::create();
        // Skipping here ends SetUp and keeps the test body from running, so machines without GL
        // report a skip and not a failure.
        if (!context) GTEST_SKIP() << "no GL (Mesa surfaceless EGL required)";
        if (GetParam() == Profile::Core) {
            // Made from the first context because the tests hand the scene texture names created
            // there; those names mean something to the scene only if the two contexts share their
            // objects.
            coreBase = gl::createCoreProfileContext(context);
            ASSERT_TRUE(coreBase) << "Mesa offers a core profile";
        }
        scene = isf::Scene::create(GetParam() == Profile::Core ? coreBase : context);
        ASSERT_TRUE(scene);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterised tests contain a slash, as in SomeTest/Core, which would otherwise
        // split the folder name in two.
        std::replace(test.begin(), test.end(), '/', '-');
        dir = fs::temp_directory_path() / ("isf-scene-" + std::to_string(::getpid()) + "-" + test);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The scene goes first, while the textures it may still refer to exist. It is null if
        // SetUp skipped or a test has already released it.
        if (scene) scene->prepareToBeDeleted();
        {
            // Dropping the last reference deletes the GL texture, and that needs a current
            // context.
            gl::ContextLock lock(context);
            textures.clear();
        }
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Writes over the same shader.fs on each call, so a test can load several shaders in turn.
    // False means the load failed and lastError() tells why.
    bool use(const std::string& json, const std::string& body) {
        return scene->useFile(write("shader.fs", "/*" + json + "*/\n" + body));
    }
    // A texture of one colour per row from the bottom.
    isf::Image image(int w, const std::vector<Pixel>& rows, GLenum target = GL_TEXTURE_2D) {
        // Holds the context for the upload. Rows are filled from the bottom because GL takes the
        // first row of an upload as the lowest one.
        gl::ContextLock lock(context);
        std::vector<uint8_t> bytes;
        for (const Pixel& p : rows)
            for (int x = 0; x < w; ++x)
                for (int c : p) bytes.push_back(uint8_t(c));
        const int h = int(rows.size());
        auto t = gl::Texture::upload(target, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        // The returned image carries just the texture's name, so this list is what keeps the
        // texture alive until TearDown.
        textures.push_back(t);
        return isf::Image{t->name(), target, {double(w), double(h)}, gfx::Rect(0, 0, w, h), false};
    }
    // Renders at w x h and returns the pixel at (x, y) from the bottom left.
    Pixel render(int w, int h, int x, int y) {
        Ref<gl::Texture> out;
        {
            // The lock ends with this block, so the scene renders without the test still holding
            // the context.
            gl::ContextLock lock(context);
            out = gl::Texture::create(GL_TEXTURE_2D, w, h);
            textures.push_back(out);
        }
        // A non-fatal check, since the fatal ones return without a value and cannot be used in a
        // function that returns a pixel.
        EXPECT_TRUE(scene->renderToTexture(out->name(), GL_TEXTURE_2D, {double(w), double(h)})) << scene->lastError();
        gl::ContextLock lock(context);
        std::vector<uint8_t> all(size_t(w) * size_t(h) * 4);
        glFinish();
        glBindTexture(GL_TEXTURE_2D, out->name());
        // Rows are packed without padding, to match the size of the buffer and the index below.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Four bytes per pixel, row 0 at the bottom: at width 8 the pixel (6, 3) starts at byte (3
        // * 8 + 6) * 4 = 120.
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return {all[i], all[i + 1], all[i + 2], all[i + 3]};
    }
    Ref<gl::Context> context, coreBase;
    Ref<isf::Scene> scene;
    std::vector<Ref<gl::Texture>> textures;
    fs::path dir;
};

::testing::AssertionResult pixelIs(const Pixel& got, const Pixel& want) {
    // Allows a difference of 2 per channel, because the rounding of a value such as 0.5 * 255 =
    // 127.5 is up to the driver.
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > 2)
            return ::testing::AssertionFailure() << "got " << got[0] << "," << got[1] << "," << got[2] << "," << got[3];
    return ::testing::AssertionSuccess();
}

TEST_P(ISFSceneTest, AGeneratorDrawsItsInputsOverTheNormalisedCoordinates) {
    ASSERT_TRUE(use(R"J({"INPUTS": [{"NAME": "tint", "TYPE": "color", "DEFAULT": [1, 0, 0, 1]},
                                   {"NAME": "gain", "TYPE": "float", "DEFAULT": 1}]})J",
                    "void main() {\n"
                    "  vec4 c = isf_FragNormCoord.x < 0.5 ? tint * gain : vec4(0.0, isf_FragNormCoord.y > 0.5 ? 1.0 : "
                    "0.0, 0.0, 1.0);\n"
                    "  gl_FragColor = vec4(c.rgb, 1.0);\n}\n"))
        << scene->lastError();
    // Coordinates are taken at pixel centres. Pixel 1 of 8 lies at 1.5 / 8 = 0.19, in the tinted
    // left half, and pixel 6 at 0.81, in the right half. There row 0 lies at 0.125 and stays
    // black, while row 3 lies at 0.875 and turns green.
    EXPECT_TRUE(pixelIs(render(8, 4, 1, 1), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelIs(render(8, 4, 6, 0), {0, 0, 0, 255}));
    EXPECT_TRUE(pixelIs(render(8, 4, 6, 3), {0, 255, 0, 255})) << "row 0 is the bottom";
    isf::Val half;
    // A float input takes its value from v[0]. A gain of 0.5 halves the red to about 128, without
    // loading the shader again.
    half.v[0] = 0.5;
    ASSERT_TRUE(scene->setValue("gain", half));
    EXPECT_TRUE(pixelIs(render(8, 4, 1, 1), {128, 0, 0, 255}));
    // A name that the header does not declare is refused, not silently dropped.
    EXPECT_FALSE(scene->setValue("nothing", half));
}

TEST_P(ISFSceneTest, AFilterReadsItsImageFromEitherTextureTargetAndFlip) {
    ASSERT_TRUE(use(R"J({"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]})J",
                    "void main() { vec4 c = IMG_THIS_PIXEL(inputImage); gl_FragColor = vec4(1.0 - c.rgb, c.a); }\n"))
        << scene->lastError();
    // Rectangle textures are addressed in pixels and 2D textures from 0 to 1, so the scene has to
    // adapt the image functions to the target while the shader text stays the same.
    for (GLenum target : {GLenum(GL_TEXTURE_2D), GLenum(GL_TEXTURE_RECTANGLE)}) {
        // Red below and blue above, which the shader inverts to cyan below and yellow above.
        isf::Image img = image(4, {{255, 0, 0, 255}, {0, 0, 255, 255}}, target);
        ASSERT_TRUE(scene->setImage("inputImage", img));
        EXPECT_TRUE(pixelIs(render(4, 2, 1, 0), {0, 255, 255, 255})) << target;
        EXPECT_TRUE(pixelIs(render(4, 2, 1, 1), {255, 255, 0, 255})) << target;
        img.flipped = true;
        // Set again because the flag was changed in the test's own copy. Flipped, the bottom row
        // of the output reads the blue row and so turns yellow.
        ASSERT_TRUE(scene->setImage("inputImage", img));
        EXPECT_TRUE(pixelIs(render(4, 2, 1, 0), {255, 255, 0, 255})) << "flipped, " << target;
    }
}

TEST_P(ISFSceneTest, ATransitionMixesItsTwoImages) {
    ASSERT_TRUE(use(R"J({"INPUTS": [{"NAME": "startImage", "TYPE": "image"}, {"NAME": "endImage", "TYPE": "image"},
                                   {"NAME": "progress", "TYPE": "float", "DEFAULT": 0.25}]})J",
                    "void main() { gl_FragColor = mix(IMG_NORM_PIXEL(startImage, isf_FragNormCoord),\n"
                    "    IMG_NORM_PIXEL(endImage, isf_FragNormCoord), progress); }\n"));
    scene->setImage("startImage", image(2, {{0, 0, 0, 255}, {0, 0, 0, 255}}));
    // The two images use different targets on purpose, so one program has to read both kinds at
    // once.
    scene->setImage("endImage", image(2, {{200, 100, 0, 255}, {200, 100, 0, 255}}, GL_TEXTURE_RECTANGLE));
    // A quarter of the way from black to (200, 100, 0) is (50, 25, 0).
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {50, 25, 0, 255}));
}

TEST_P(ISFSceneTest, APersistentTargetAccumulatesAcrossFramesAndPassSizesFollowTheirExpressions) {
    // The first pass adds step to what it drew in the frame before, the second writes its own size
    // as a colour, and the third brings both together: accumulated red, the width from IMG_SIZE in
    // green, and the width from RENDERSIZE in blue.
    ASSERT_TRUE(use(
        R"J({"INPUTS": [{"NAME": "step", "TYPE": "float", "DEFAULT": 0.25}, {"NAME": "div", "TYPE": "long", "DEFAULT": 4, "MIN": 1, "MAX": 8}],
                        "PASSES": [{"TARGET": "acc", "PERSISTENT": true},
                                   {"TARGET": "small", "WIDTH": "$WIDTH / div", "HEIGHT": "1"}, {}]})J",
        "void main() {\n"
        "  if (PASSINDEX == 0) gl_FragColor = IMG_NORM_PIXEL(acc, isf_FragNormCoord) + vec4(step);\n"
        "  else if (PASSINDEX == 1) gl_FragColor = vec4(RENDERSIZE.x / 255.0, RENDERSIZE.y / 255.0, 0.0, 1.0);\n"
        "  else gl_FragColor = vec4(IMG_THIS_PIXEL(acc).r, IMG_SIZE(small).x / 255.0,\n"
        "                           IMG_NORM_PIXEL(small, vec2(0.5)).r, 1.0);\n"
        "}\n"))
        << scene->lastError();
    // Each frame adds 0.25, giving 63.75, 127.5 and 191.25 of 255. The small target is 16 / 4 = 4
    // pixels wide, so green and blue both show 4.
    EXPECT_TRUE(pixelIs(render(16, 4, 3, 3), {64, 4, 4, 255}));
    EXPECT_TRUE(pixelIs(render(16, 4, 3, 3), {128, 4, 4, 255}));
    EXPECT_TRUE(pixelIs(render(16, 4, 3, 3), {191, 4, 4, 255}));
    EXPECT_EQ(scene->frameIndex(), 3u);
    // At width 32 the expression gives 32 / 4 = 8, so green and blue follow at once, while red is
    // back to the value of a first frame.
    EXPECT_TRUE(pixelIs(render(32, 4, 3, 3), {64, 8, 8, 255})) << "a new size starts the persistent target afresh";
}

TEST_P(ISFSceneTest, EveryValueTypeReachesItsUniformAndEventsLastOneFrame) {
    // The length is given because the three pixel bytes are zero and would end a plain literal: 11
    // bytes of header and 3 of black pixel.
    write("pic.ppm", std::string("P6 1 1 255\n\0\0\0", 14));
    ASSERT_TRUE(
        use(R"J({"INPUTS": [{"NAME": "go", "TYPE": "event"}, {"NAME": "on", "TYPE": "bool"},
                                   {"NAME": "mode", "TYPE": "long", "VALUES": [3, 7], "LABELS": ["a", "b"]},
                                   {"NAME": "where", "TYPE": "point2D", "DEFAULT": [10, 20]},
                                   {"NAME": "wave", "TYPE": "audio"}, {"NAME": "fft", "TYPE": "audioFFT"},
                                   {"NAME": "lut", "TYPE": "cube"}],
                        "IMPORTED": {"pic": {"PATH": "pic.ppm"}}})J",
            "void main() { gl_FragColor = vec4(go ? 1.0 : 0.0, on ? 0.5 : 0.0, float(mode) / 255.0,\n"
            "    (where.x + where.y + IMG_NORM_PIXEL(pic, vec2(0.5)).r * 100.0\n"
            "     + IMG_NORM_PIXEL(wave, vec2(0.5)).r * 10.0 + IMG_NORM_PIXEL(fft, vec2(0.5)).g * 10.0) / 255.0); }\n"))
        << scene->lastError();
    // Alpha carries several inputs as a sum. At first it is 10 + 20 from the point, with the black
    // picture and the unbound audio adding nothing. The long without a DEFAULT starts at 0,
    // although VALUES does not list it.
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {0, 0, 0, 30})) << "defaults; unbound audio reads black";
    // One Val serves several inputs, since each input reads the field for its own type: b for the
    // event and the bool, l for the long, v for the point.
    isf::Val v;
    v.b = true;
    scene->setValue("go", v);
    scene->setValue("on", v);
    v.l = 7;
    scene->setValue("mode", v);
    v.v = {1, 2, 0, 0};
    scene->setValue("where", v);
    scene->setImage("wave", image(1, {{255, 0, 0, 255}}));
    scene->setImage("fft", image(1, {{0, 255, 0, 255}}));
    EXPECT_FALSE(scene->setValue("lut", v)) << "cubes take no value";
    // An image is refused for an input that is not an image or audio type.
    EXPECT_FALSE(scene->setImage("on", image(1, {{0, 0, 0, 0}})));
    // Alpha is now 1 + 2 from the point, 10 from the red of wave and 10 from the green of fft,
    // together 23.
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {255, 128, 7, 23}));
    // The event is back to false without being reset by the caller, while the bool and the other
    // values stay.
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {0, 128, 7, 23})) << "an event fires for one frame";
}

TEST_P(ISFSceneTest, ImportedImagesAreReadFromThePPMBesideTheFile) {
    // A comment line inside the PPM header must be skipped. The two pixels, red then blue, are
    // given with their length because they contain zero bytes.
    write("pic.ppm", std::string("P6\n# made by hand\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6));
    ASSERT_TRUE(use(R"J({"IMPORTED": {"pic": {"PATH": "pic.ppm"}}})J",
                    "void main() { gl_FragColor = IMG_NORM_PIXEL(pic, isf_FragNormCoord); }\n"))
        << scene->lastError();
    EXPECT_TRUE(pixelIs(render(2, 1, 0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(pixelIs(render(2, 1, 1, 0), {0, 0, 255, 255}));
    write("pic.ppm", "not an image");
    // Imports are read while the shader is loaded, so the load fails even though this body never
    // uses pic.
    EXPECT_FALSE(use(R"J({"IMPORTED": {"pic": {"PATH": "pic.ppm"}}})J", "void main() { gl_FragColor = vec4(1.0); }"));
    EXPECT_NE(scene->lastError().find("imported image \"pic\" cannot be read"), std::string::npos)
        << scene->lastError();
}

TEST_P(ISFSceneTest, LongRunsOfOneCharacterCompileWithoutExhaustingTheStack) {
    const std::string red = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    // The run is placed before the code, inside the version line and around the argument of an
    // image function, because the scene rewrites the text in each of these places. Matching that
    // recurses once per character could overflow the stack on it.
    const std::string longRun(60000, '\n');
    ASSERT_TRUE(use("{}", longRun + red)) << scene->lastError();
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {255, 0, 0, 255}));
    ASSERT_TRUE(use("{}", "#version 110" + std::string(60000, ' ') + "\n" + red)) << scene->lastError();
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {255, 0, 0, 255}));
    ASSERT_TRUE(use(R"J({"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]})J",
                    "void main() { gl_FragColor = IMG_THIS_PIXEL(" + longRun + "inputImage" + longRun + "); }\n"))
        << scene->lastError();
    ASSERT_TRUE(scene->setImage("inputImage", image(2, {{0, 255, 0, 255}, {0, 255, 0, 255}})));
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {0, 255, 0, 255}));
}

TEST_P(ISFSceneTest, PassTargetsTogetherStayWithinOneBudget) {
    // Used in place of render(), which would report a failed render as a test error; here the
    // result itself is what gets checked.
    auto draw = [&](int side) {
        gl::ContextLock lock(context);
        auto out = gl::Texture::create(GL_TEXTURE_2D, side, side);
        textures.push_back(out);
        return scene->renderToTexture(out->name(), GL_TEXTURE_2D, {double(side), double(side)});
    };
    // Two float targets at the largest side: 4 GiB with both buffers of each.
    ASSERT_TRUE(use(R"J({"PASSES": [{"TARGET": "a", "FLOAT": true, "WIDTH": 9000, "HEIGHT": 9000},
                                   {"TARGET": "b", "FLOAT": true, "WIDTH": 9000, "HEIGHT": 9000}, {}]})J",
                    "void main() { gl_FragColor = vec4(1.0); }\n"))
        << scene->lastError();
    {
        // Two failing frames in a row must log one line, so a scene drawn again and again does not
        // fill the log.
        logging::Capture log;
        EXPECT_FALSE(draw(2));
        EXPECT_FALSE(draw(2));
        // 2 targets x 2 buffers leave 1024 MiB for each buffer, which is 8192 x 8192 pixels of 16
        // bytes. The 9000 asked for is therefore cut to the largest side before it is counted.
        EXPECT_EQ(log.count("the pass targets need 4096 MiB, more than the 2048 MiB"), 1u) << "one error";
    }
    EXPECT_NE(scene->lastError().find("the pass targets need 4096 MiB"), std::string::npos) << scene->lastError();

    // Targets sized from the render size: 2 x 64 x 64 x 4 bytes x 2 buffers = 64 KiB.
    ASSERT_TRUE(
        use(R"J({"PASSES": [{"TARGET": "a"}, {"TARGET": "b"}, {}]})J", "void main() { gl_FragColor = vec4(1.0); }\n"))
        << scene->lastError();
    // Exactly what a side of 64 needs, so the limit itself is still allowed. A side of 65 needs 2
    // x 65 x 65 x 4 x 2 = 67600 bytes, more than the 65536.
    isf::Scene::setTargetBudget(64 << 10);
    EXPECT_TRUE(draw(64)) << scene->lastError();
    EXPECT_FALSE(draw(65));
    EXPECT_TRUE(draw(64)) << "a smaller size fits again";
    // A render that succeeds clears the error left by the one before.
    EXPECT_EQ(scene->lastError(), "");

    // The budget is the process's: a second scene gets only what the first leaves, and all of
    // it once the first is gone.
    Ref<isf::Scene> second = isf::Scene::create(GetParam() == Profile::Core ? coreBase : context);
    // Written and loaded by hand, because use() always loads into the first scene.
    ASSERT_TRUE(second->useFile(write("second.fs", R"J(/*{"PASSES": [{"TARGET": "a"}, {}]}*/)J"
                                                   "\nvoid main() { gl_FragColor = vec4(1.0); }\n")));
    auto drawSecond = [&](int side) {
        gl::ContextLock lock(context);
        auto out = gl::Texture::create(GL_TEXTURE_2D, side, side);
        textures.push_back(out);
        return second->renderToTexture(out->name(), GL_TEXTURE_2D, {double(side), double(side)});
    };
    // The second scene has one target and needs 32 KiB, but the first still holds all 64 KiB after
    // its last render.
    EXPECT_FALSE(drawSecond(64));
    // The message counts in whole MiB, so a budget of 64 KiB shows as 0.
    EXPECT_NE(second->lastError().find("more than the 0 MiB left of the 0 MiB"), std::string::npos)
        << second->lastError();
    // Gives the first scene's share back. Clearing the pointer afterwards keeps TearDown from
    // preparing it a second time.
    scene->prepareToBeDeleted();
    scene = nullptr;
    EXPECT_TRUE(drawSecond(64)) << second->lastError();
    second->prepareToBeDeleted();
    // The budget outlives the test, so it is put back for the tests that run later in this
    // process.
    isf::Scene::setTargetBudget(isf::Scene::kDefaultTargetBudget);
}

// Inputs and targets may take the names the scene's own image functions use inside.
TEST_P(ISFSceneTest, InputsAndTargetsNamedLikeTheImageFunctionsLocalsCompile) {
    ASSERT_TRUE(use(R"J({"INPUTS": [{"NAME": "n", "TYPE": "image"}, {"NAME": "c", "TYPE": "float", "DEFAULT": 1}],
                        "PASSES": [{"TARGET": "p"}, {}]})J",
                    "void main() { gl_FragColor = PASSINDEX == 0 ? IMG_THIS_PIXEL(n) * c : IMG_THIS_PIXEL(p); }\n"))
        << scene->lastError();
    // The first pass stores the image times 1 in p and the second copies p to the output, so the
    // green arrives unchanged once all three names work.
    ASSERT_TRUE(scene->setImage("n", image(2, {{0, 200, 0, 255}, {0, 200, 0, 255}})));
    EXPECT_TRUE(pixelIs(render(2, 2, 0, 0), {0, 200, 0, 255}));
}

// Thousands of image reads cost the GL compiler minutes and gigabytes: refused before it runs.
// A warning that the compiler prints before an error does not stand for the error.
TEST_P(ISFSceneTest, TooManyImageReadsAreRefusedAndACompileErrorIsTheErrorLine) {
    std::string reads = "vec4 s = vec4(0.0);\n";
    // Counts up to and including the limit, which makes one read too many: 1025 against 1024.
    for (size_t i = 0; i <= isf::Scene::kMaxImageReads; ++i) reads += "s += IMG_PIXEL(inputImage, vec2(1.0));\n";
    EXPECT_FALSE(use(R"J({"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]})J",
                     "void main() {\n" + reads + "gl_FragColor = s; }\n"));
    EXPECT_NE(scene->lastError().find("the shader reads images 1025 times, more than the 1024"), std::string::npos)
        << scene->lastError();
    // Reading a before it is set is there to draw a warning ahead of the real error, and the
    // reported line must still name the unknown word.
    EXPECT_FALSE(use("{}", "void main() { float a; float b = a * 2.0; gl_FragColor = vec4(b) + undefinedThing; }\n"));
    EXPECT_NE(scene->lastError().find("undefinedThing"), std::string::npos) << scene->lastError();
}

TEST_P(ISFSceneTest, AShaderThatDoesNotCompileSaysSoAndRendersNothing) {
    EXPECT_FALSE(use(R"J({"INPUTS": [{"NAME": "amount", "TYPE": "float"}]})J",
                     "void main() { gl_FragColor = undefinedThing; }\n"));
    EXPECT_FALSE(scene->programReady());
    EXPECT_NE(scene->lastError().find("the fragment stage does not compile"), std::string::npos) << scene->lastError();
    // Compilers may print several lines; the scene's error has to be a single one.
    EXPECT_EQ(scene->lastError().find('\n'), std::string::npos);
    EXPECT_EQ(scene->inputs().size(), 1u) << "the header's inputs stay readable";
    gl::ContextLock lock(context);
    // Renders directly because render() expects success. Without a program the call has to return
    // false.
    auto out = gl::Texture::create(GL_TEXTURE_2D, 2, 2);
    EXPECT_FALSE(scene->renderToTexture(out->name(), GL_TEXTURE_2D, {2, 2}));
}

// A file written for GLSL 4.10 (fma is not in 1.50) with the older words (texture2D, varying,
// gl_FragColor) compiles only in the core-profile scene, and draws there.
TEST_P(ISFSceneTest, AVersion410FileCompilesInTheCoreProfileSceneOnly) {
    const bool ok = use(R"J({"INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]})J",
                        "#version 410\nvarying vec2 unused;\n"
                        "void main() { vec4 c = texture2D(inputImage, isf_FragNormCoord);\n"
                        "  gl_FragColor = vec4(fma(c.r, 0.5, 0.25), c.g, 1.0, 1.0); }\n");
    // The compatibility scene is done once the refusal is checked, as there is no program to draw
    // with.
    if (GetParam() == Profile::Compatibility) {
        EXPECT_FALSE(ok);
        EXPECT_NE(scene->lastError().find("does not compile"), std::string::npos) << scene->lastError();
        return;
    }
    ASSERT_TRUE(ok) << scene->lastError();
    ASSERT_TRUE(scene->setImage("inputImage", image(2, {{255, 0, 0, 255}, {255, 0, 0, 255}})));
    // With red at 1, fma gives 1 * 0.5 + 0.25 = 0.75, which is 191 of 255. Green comes from the
    // image and blue is set to 1.
    EXPECT_TRUE(pixelIs(render(2, 2, 1, 1), {191, 0, 255, 255}));
}

// The lambda names the two runs, so results and temporary folders end in Core or Compatibility
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Profiles, ISFSceneTest, ::testing::Values(Profile::Compatibility, Profile::Core),
                         [](const auto& info) { return info.param == Profile::Core ? "Core" : "Compatibility"; });

}  // namespace
