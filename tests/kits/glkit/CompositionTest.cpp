// Composition modes and recipes on the headless display: names, keys, pixels against the
// modes' blend formulas, flipped and cropped sources, opacity, failures and the cache.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "FakeClock.h"
#include "GLKitTestSupport.h"
#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/GLSLCompMode.h"
#include "kits/glkit/GLSLCompRecipe.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {
using namespace glkittest;

// A file that cannot be opened reads as an empty string, the same as an empty file. GLSLCompMode
// refuses empty text, so a missing mode shows up as a null mode.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shipped mode's text.
std::string modeText(const std::string& file) {
    return readFile(paths::resourcesFolder() + "/glkit/CompModes/" + file);
}

// ---- modes (no GL)

TEST(GLSLCompModeTest, BaseNamesAreLegalAndUnique) {
    // Between them the names hold what GLSL does not allow in an identifier: spaces, punctuation,
    // a leading digit, the gl_ prefix, and two spaces in a row, which would become the reserved
    // double underscore if each were replaced alone.
    const std::vector<std::string> names = {"Addition.fs",           "Color-Dodge.fs", "3D.fs",         "Soft Light.fs",
                                            "SoftLight.fs",          "a.b.fs",         "no extension",  "...fs",
                                            "semi;colon:slash/x.fs", "gl_Thing.fs",    "Two  Spaces.fs"};
    std::set<std::string> seen;
    for (const auto& name : names) {
        auto mode = GLSLCompMode::createWithFragString("vec4 CompositeTop(vec4 top) { return top; }", name);
        ASSERT_TRUE(mode) << name;
        const std::string& base = mode->functionBaseName();
        EXPECT_TRUE(seen.insert(base).second) << "duplicate " << base;
        // rfind from position 0 tests the start of the string only. The id is what separates names
        // that clean up alike, and the leading m keeps a digit or gl_ from coming first.
        EXPECT_EQ(base.rfind("m" + std::to_string(mode->uniqueID()), 0), 0u) << base;
        EXPECT_EQ(base.find("__"), std::string::npos) << base;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        EXPECT_TRUE(std::all_of(base.begin(), base.end(), [](char c) {
            return std::isalnum((unsigned char)c) || c == '_';
        })) << base;
    }
    auto addition = GLSLCompMode::createWithFragString(
        "vec4 CompositeBottomAndTop(vec4 b, vec4 t) { return CompositeBottom(b) + CompositeTop(t); }", "Addition.fs");
    const std::string base = addition->functionBaseName();
    EXPECT_EQ(base, "m" + std::to_string(addition->uniqueID()) + "_Addition");
    // The suffixes are BandT, B and T. The order of replacement matters: CompositeBottom is also
    // the start of CompositeBottomAndTop, so replacing the short name first would leave a call to
    // base + "BAndTop", which no mode defines.
    EXPECT_EQ(addition->function(),
              "vec4 " + base + "BandT(vec4 b, vec4 t) { return " + base + "B(b) + " + base + "T(t); }");
    ASSERT_TRUE(addition->functionDeclaration());
    EXPECT_NE(addition->functionDeclaration()->find(base + "BandT("), std::string::npos);
    // Only the last extension is dropped, and a name without one is kept whole; a dot further in
    // turns into an underscore, so a.b.fs gives a_b.
    EXPECT_EQ(GLSLCompMode::functionBaseNameFor("no extension", 7), "m7_no_extension");
    EXPECT_EQ(GLSLCompMode::functionBaseNameFor("a.b.fs", 7), "m7_a_b");
}

// The row that turns YY into YYY has a replacement that contains the needle: a scan that resumed
// at the inserted text would not end. An empty needle would match everywhere, so the text has to
// come back unchanged.
TEST(GLSLCompModeTest, ReplaceAllReplacesEveryOccurrenceOnce) {
    struct Case {
        const char* text;
        const char* needle;
        const char* with;
        const char* replaced;
    };
    const Case cases[] = {
        {"YY + YY", "YY", "12", "12 + 12"},
        {"YYYY", "YY", "Y", "YY"},  // no second pass over the result
        {"aYYb", "YY", "YYY", "aYYYb"},
        {"none", "YY", "1", "none"},
        {"YY", "YY", "", ""},
        {"abc", "", "x", "abc"},
        {"CompositeBottomX", "Bottom", "B", "CompositeBX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLSLCompModeReplaceAll(c.text, c.needle, c.with), c.replaced) << c.text << " / " << c.needle;
}

// The id stands for the mode in function names and in recipe keys. A copy keeps it and so names
// the same function, while a second mode made from the same text and file name gets a new id and
// with it new keys.
TEST(GLSLCompModeTest, CopiesKeepTheIdentity) {
    auto mode = GLSLCompMode::createWithFragString("x", "X.fs");
    auto copy = mode->copy();
    EXPECT_EQ(copy->uniqueID(), mode->uniqueID());
    EXPECT_EQ(copy->functionBaseName(), mode->functionBaseName());
    EXPECT_NE(GLSLCompMode::createWithFragString("x", "X.fs")->uniqueID(), mode->uniqueID());
    EXPECT_FALSE(GLSLCompMode::createWithFragString("", "X.fs"));
    EXPECT_FALSE(GLSLCompMode::createWithFragString("x", ""));
    EXPECT_FALSE(GLSLCompMode::initWithOriginalCompMode(nullptr));
    EXPECT_TRUE(GLSLCompModeResources()->lockObjectForKey("Addition.fs")) << "the built-in mode is seeded";
}

// ---- recipes (GL)

// The modes' formulas on 8-bit values, straight alpha.
struct Colour {
    // Channels run from 0 to 1 and the colour is not multiplied by alpha.
    double r, g, b, a;
};
Colour fromRGBA(RGBA p) { return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0}; }
RGBA toRGBA(Colour c) {
    // Clamping comes before the conversion, as a value above 1 would not fit in uint8_t. Rounding
    // is to the nearest step: 0.5 is 127.5 and gives 128.
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}
using Blend = std::function<double(double b, double t)>;
// Each entry blends one channel and knows nothing of alpha, which composite() applies afterwards.
// Addition is absent because it has its own alpha rule there. The map is sorted by name, and
// expectModesCompositeByTheirFormulas relies on that order when it shares the modes out between
// two tests.
const std::map<std::string, Blend>& separableModes() {
    static const std::map<std::string, Blend> modes = {
        {"Over.fs", [](double, double t) { return t; }},
        {"Multiply.fs", [](double b, double t) { return b * t; }},
        {"Screen.fs", [](double b, double t) { return b + t - b * t; }},
        {"Subtract.fs", [](double b, double t) { return std::max(b - t, 0.0); }},
        {"Difference.fs", [](double b, double t) { return std::fabs(b - t); }},
        {"Darken.fs", [](double b, double t) { return std::min(b, t); }},
        {"Lighten.fs", [](double b, double t) { return std::max(b, t); }},
        {"Color Dodge.fs", [](double b, double t) { return std::min(1.0, b / std::max(1.0 - t, 1e-5)); }},
        {"Soft Light.fs",
         [](double b, double t) {
             // The two curves meet at b = 0.25, where both give 0.5, so the switch leaves no step.
             // In the next line both branches give b at t = 0.5.
             const double d = b < 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
             return t < 0.5 ? b - (1 - 2 * t) * b * (1 - b) : b + (2 * t - 1) * (d - b);
         }},
    };
    return modes;
}
// The expected pixel for one layer over another. Addition, which an empty mode name also means,
// adds the top colour weighted by its alpha and clamps. The other modes move the bottom colour
// towards the blended one by the top alpha: Screen of b = 0.5 and t = 1 is 1, so at alpha 0.5 the
// channel becomes 0.75.
Colour composite(const std::string& mode, Colour b, Colour t) {
    if (mode == "Addition.fs" || mode.empty())
        return {std::min(1.0, b.r + t.r * t.a), std::min(1.0, b.g + t.g * t.a), std::min(1.0, b.b + t.b * t.a),
                std::min(1.0, b.a + t.a)};
    // at() throws for a mode without a formula, so a new name fails the test instead of being
    // compared with nothing.
    const Blend& f = separableModes().at(mode);
    auto mix = [&](double bc, double tc) { return bc + (f(bc, tc) - bc) * t.a; };
    return {mix(b.r, t.r), mix(b.g, t.g), mix(b.b, t.b), t.a + b.a * (1 - t.a)};
}

// Fixture for the tests that draw. Each test gets its own scene, but the mode registry and the
// cache of compiled recipes are reached through free functions and outlive it: a mode that one
// test registers stays there for the next, under the id it was given.
class RecipeTest : public GLKitTest {
protected:
    // gtest runs this once for each suite, and again for a suite whose fixture derives from this
    // one. The modes are then registered anew under new ids, so keys built from the earlier ids no
    // longer match.
    static void SetUpTestSuite() {
        globalPool();
        // The shipped modes, registered the way the asset library does.
        const std::string folder = paths::resourcesFolder() + "/glkit/CompModes";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // The file name with its extension is the registry key, and recipes refer to modes by
            // that same string.
            GLSLCompModeResources()->lockSetObject(GLSLCompMode::createWithFragString(readFile(entry.path()), name),
                                                   name);
        }
    }
    void SetUp() override {
        GLKitTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use the scene
        // without checking it.
        scene = GLKitCIGLScene::initWithSharedContext(nullptr, {8, 8});
        ASSERT_TRUE(scene);
    }
    // Renders the recipe into a new w x h texture and reads it back.
    Pixels render(const Ref<GLSLCompRecipe>& recipe, int w = 8, int h = 8, bool premultiply = false,
                  bool* drawn = nullptr) {
        scene->setSize({double(w), double(h)});
        output = pool->allocBGRTexSized({double(w), double(h)});
        const bool ok = scene->renderRecipe(recipe, 0, output->name(), GLenum(GL_TEXTURE_RECTANGLE),
                                            gfx::Rect(0, 0, w, h), premultiply);
        // The texture is read back even when the draw failed. A caller that has to tell failure
        // from wrong pixels passes drawn.
        if (drawn) *drawn = ok;
        return read(output);
    }
    // The cache entry the scene's draws of that key use.
    Ref<GLSLCompRecipe> cached(const std::string& key) {
        // The representative name alone does not find an entry, as the cache key also takes in the
        // context.
        return compiledGLSLRecipes()->lockObjectForKey(GLSLCompRecipe::cacheKey(key, scene->context()));
    }
    // Two layers per mode, the top one's mode under test, against the mode's formula.
    void expectModesCompositeByTheirFormulas(bool twoDLayersAtHalfOpacity);
    Ref<GLKitCIGLScene> scene;
    Ref<KXBuffer> output;
};

// Called twice with complementary halves of the modes. The first call uses opaque rectangle
// layers. The second uses a 2-D top layer, partly transparent colours and half opacity, so the
// alpha terms of the formulas are tested too.
void RecipeTest::expectModesCompositeByTheirFormulas(bool twoDLayersAtHalfOpacity) {
    std::vector<std::string> modes = {"Addition.fs"};
    for (const auto& [name, blend] : separableModes()) modes.push_back(name);
    // Every other mode per test: each shape costs a compile.
    const int i = twoDLayersAtHalfOpacity ? 1 : 0;
    const RGBA bottom = i ? RGBA{40, 220, 128, 160} : RGBA{200, 100, 30, 255};
    const RGBA top = i ? RGBA{250, 60, 10, 128} : RGBA{90, 180, 250, 255};
    const double opacity = i ? 0.5 : 1.0;
    // Addition is at 0 and the nine sorted names follow. Starting at 0 picks Addition, Darken,
    // Lighten, Over and Soft Light; starting at 1 picks Color Dodge, Difference, Multiply, Screen
    // and Subtract. A new mode therefore moves those sorted after it into the other test.
    for (size_t m = size_t(i); m < modes.size(); m += 2) {
        const std::string& mode = modes[m];
        Ref<KXBuffer> bottomLayer = solid(8, 8, bottom);
        Ref<KXBuffer> topLayer = solid(8, 8, top, i ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE);
        topLayer->setAuxOpacity(opacity);
        auto recipe = GLSLCompRecipe::initWithBuffer(bottomLayer, "Over.fs");
        recipe->addBuffer(topLayer, mode);
        bool drawn = false;
        const Pixels out = render(recipe, 8, 8, false, &drawn);
        EXPECT_TRUE(drawn) << mode;
        Colour t = fromRGBA(top);
        // Layer opacity scales the alpha and leaves the colour alone: 128 / 255 at opacity 0.5 is
        // about 0.25. Over a bottom alpha of 160 / 255 the result is about 0.72, or 184 in eight
        // bits.
        t.a *= opacity;
        const RGBA expected = toRGBA(composite(mode, fromRGBA(bottom), t));
        // A difference of 2 is allowed because the program and the formula round at different
        // points.
        EXPECT_TRUE(near(at(out, 8, 4, 4), expected, 2)) << mode << " got " << at(out, 8, 4, 4) << " want " << expected;
    }
}

TEST_F(RecipeTest, ModesCompositeRectangleLayers) { expectModesCompositeByTheirFormulas(false); }

TEST_F(RecipeTest, ModesComposite2DLayersAtHalfOpacity) { expectModesCompositeByTheirFormulas(true); }

TEST_F(RecipeTest, FlippedAndCroppedSources) {
    Pixels pixels;
    // Red holds the column and green the row, in steps of 60, so a wrong pixel tells which texel
    // was read instead.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back({uint8_t(x * 60), uint8_t(y * 60), 7, 255});
    struct Case {
        GLenum target;
        bool flipped;
    };
    for (Case tc : {Case{GL_TEXTURE_RECTANGLE, false}, Case{GL_TEXTURE_RECTANGLE, true}, Case{GL_TEXTURE_2D, false},
                    Case{GL_TEXTURE_2D, true}}) {
        Ref<KXBuffer> layer = texture(4, 4, pixels, tc.target);
        layer->setSrcRect({1, 1, 2, 2});
        layer->setFlipped(tc.flipped);
        const Pixels out = render(GLSLCompRecipe::initWithBuffer(layer, "Over.fs"), 2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // The crop takes rows 1 and 2 of the texture. Upright, output rows 0 and 1 read 1
                // and 2; flipped, they read 2 and 1. Columns are not affected.
                const int sy = tc.flipped ? 2 - y : 1 + y;
                EXPECT_EQ(at(out, 2, x, y), at(pixels, 4, 1 + x, sy))
                    << "target " << tc.target << " flipped " << tc.flipped << " at " << x << "," << y;
            }
    }
}

TEST_F(RecipeTest, TransformOpacityAndPremultiplication) {
    Ref<KXBuffer> bottom = solid(8, 8, {0, 0, 255, 255});
    Ref<KXBuffer> top = solid(8, 8, {255, 0, 0, 255});
    // The matrix takes output positions to layer positions, so a factor of 2 halves the layer's
    // width: the pixel at x = 1 lands at 1.5 / 8 * 2 = 0.375, inside, and the one at x = 6 lands
    // at 1.625, outside. The braces fill the array with zeros, so the diagonal entries in use have
    // to be set.
    KXBuffer::AuxTransMatrix squeeze{};
    squeeze[0] = 2, squeeze[5] = 1, squeeze[15] = 1;  // the layer covers the left half
    top->setAuxTransMatrix(squeeze);
    auto recipe = GLSLCompRecipe::initWithBuffer(bottom, "Over.fs");
    recipe->addBuffer(top, "Over.fs");
    Pixels out = render(recipe);
    EXPECT_EQ(at(out, 8, 1, 4), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(out, 8, 6, 4), (RGBA{0, 0, 255, 255})) << "where the layer has no pixel the bottom stays";

    Ref<KXBuffer> half = solid(8, 8, {200, 100, 50, 255});
    // Opacity 0.5 makes the alpha 127.5, which is stored as 127 or 128, hence the tolerance of 1.
    // With premultiply on, the colour is scaled as well: 200 becomes 100.
    half->setAuxOpacity(0.5);
    out = render(GLSLCompRecipe::initWithBuffer(half, ""), 8, 8, true);
    EXPECT_TRUE(near(at(out, 8, 3, 3), {100, 50, 25, 128}, 1)) << at(out, 8, 3, 3);
}

TEST_F(RecipeTest, KeysNameExactlyWhatTheProgramHolds) {
    Ref<KXBuffer> red = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> green = solid(4, 4, {0, 255, 0, 255});
    Ref<KXBuffer> blue = solid(4, 4, {0, 0, 255, 255});
    Ref<KXBuffer> flat = solid(4, 4, {0, 255, 0, 255}, GL_TEXTURE_2D);
    Ref<KXBuffer> odd = KXBuffer::initWithPool(pool);  // a target the program cannot sample
    odd->descriptorPtr()->type = KXBufferType_Tex;
    odd->descriptorPtr()->target = GL_TEXTURE_3D;
    // Ids depend on how many modes were made before, so the expected keys are built from the
    // registry and not written out.
    const auto id = [](const char* name) {
        return std::to_string(GLSLCompModeResources()->lockObjectForKey(name)->uniqueID());
    };

    auto two = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
    two->addBuffer(blue, "Addition.fs");
    // An unknown mode name drops its layer from the drawing but still leaves a mark in the key:
    // green is missing from the expected pixel.
    auto gap = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
    gap->addBuffer(green, "No Such Mode.fs");
    gap->addBuffer(blue, "Addition.fs");
    auto skipped = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
    skipped->addBuffer(odd, "Addition.fs");
    skipped->addBuffer(blue, "Addition.fs");
    // The first layer's mode has nothing below it to blend with, so Multiply gives the same pixel
    // as Over in the first recipe. The key still differs, because the mode's id is part of it.
    auto otherFirst = GLSLCompRecipe::initWithBuffer(red, "Multiply.fs");
    otherFirst->addBuffer(blue, "Addition.fs");
    auto mixed = GLSLCompRecipe::initWithBuffer(red, "");
    mixed->addBuffer(flat, "Over.fs");

    // A step adds its mode's id and a letter for its texture target, R for rectangle and D for
    // 2-D; a step that cannot be drawn adds a lone x. With ids 3 for Over and 5 for Addition the
    // first key is 3R5R and the second 3Rx5R. The empty mode name in the last recipe counts as
    // Addition.
    const struct {
        Ref<GLSLCompRecipe> recipe;
        std::string key;
        RGBA pixel;
    } cases[] = {
        {two, id("Over.fs") + "R" + id("Addition.fs") + "R", {255, 0, 255, 255}},
        {gap, id("Over.fs") + "Rx" + id("Addition.fs") + "R", {255, 0, 255, 255}},
        {skipped, id("Over.fs") + "Rx" + id("Addition.fs") + "R", {255, 0, 255, 255}},
        {otherFirst, id("Multiply.fs") + "R" + id("Addition.fs") + "R", {255, 0, 255, 255}},
        {mixed, id("Addition.fs") + "R" + id("Over.fs") + "D", {0, 255, 0, 255}},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.recipe->_calculateRepresentativeName(), tc.key);
        const Pixels out = render(tc.recipe, 4, 4);
        EXPECT_EQ(at(out, 4, 2, 2), tc.pixel) << tc.key;
    }
    EXPECT_EQ(GLSLCompRecipe::initWithBuffer(nullptr)->_calculateRepresentativeName(), "");
    // The entry comes from the cache and is shared by recipes of the same key, which is why asking
    // twice gives the same object. It has an empty name of its own, and adding a layer to it is
    // turned down with a log line.
    auto entry = two->copyCompiledRecipe();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->compiled());
    EXPECT_EQ(entry, two->copyCompiledRecipe()) << "one program per key";
    EXPECT_EQ(entry->_calculateRepresentativeName(), "");
    logging::Capture log;
    entry->addBuffer(red, "");
    EXPECT_TRUE(log.contains("\t\tERR: trying to add to compiled buffer! addBuffer"));
}

TEST_F(RecipeTest, ClashingNamesCompileSideBySide) {
    // Names that clash once spaces are dropped, or start with a digit, share one program.
    const std::vector<std::string> names = {"Soft Light.fs",  "SoftLight.fs",   "3D.fs",
                                            "Color Dodge.fs", "Color-Dodge.fs", "Addition.fs"};
    // The three modes share one text and differ only in name. Each gets its own id, so their
    // functions can stand side by side in a program. They also replace whatever the registry held
    // under these names.
    for (const char* name : {"SoftLight.fs", "3D.fs", "Color-Dodge.fs"})
        GLSLCompModeResources()->lockSetObject(GLSLCompMode::createWithFragString(modeText("Soft Light.fs"), name),
                                               name);
    Ref<KXBuffer> layer = solid(2, 2, {100, 100, 100, 255});
    auto recipe = GLSLCompRecipe::initWithBuffer(layer, names[0]);
    // One layer serves for all six steps, since only the mode names matter here.
    for (size_t i = 1; i < names.size(); ++i) recipe->addBuffer(layer, names[i]);
    logging::Capture log;
    bool drawn = false;
    render(recipe, 2, 2, false, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(log.contains("error")) << "one program holds them all";
}

TEST_F(RecipeTest, ABrokenModeFailsOnceAndTheOthersStillDraw) {
    const std::string broken =
        "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { return bottom + ; }\n"
        "vec4 CompositeBottom(vec4 bottom) { return bottom; }\n"
        "vec4 CompositeTop(vec4 top) { return top; }\n";
    auto registry = GLSLCompModeResources();
    registry->lockSetObject(GLSLCompMode::createWithFragString(broken, "Broken.fs"), "Broken.fs");
    Ref<KXBuffer> red = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> blue = solid(4, 4, {0, 0, 255, 255});
    auto bad = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
    bad->addBuffer(blue, "Broken.fs");
    {
        logging::Capture log;
        // Starts as true so that the check after the loop passes only if render reports the
        // failure.
        bool drawn = true;
        // The failed build is remembered under the recipe's key: the first frame compiles and
        // logs, and the next two fail without compiling or logging again. Without that, a broken
        // mode would cost a compile on each frame.
        for (int frame = 0; frame < 3; ++frame) render(bad, 4, 4, false, &drawn);
        EXPECT_FALSE(drawn);
        EXPECT_EQ(log.count("\t\terror compiling shader of type 1 in _loadShader:"), 1u) << "built and logged once";
        EXPECT_EQ(log.count("\t\terror shader was "), 1u);
        EXPECT_TRUE(log.contains(registry->lockObjectForKey("Broken.fs")->functionBaseName() + "BandT"))
            << "the whole source is logged";
        EXPECT_EQ(log.count("\t\tERR: couldn't find a compiled recipe in executeInContext"), 1u);
    }
    // A program holds just the modes its recipe names, so the broken one in the registry does not
    // reach this recipe.
    auto good = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
    good->addBuffer(blue, "Addition.fs");
    EXPECT_EQ(at(render(good, 4, 4), 4, 1, 1), (RGBA{255, 0, 255, 255}));

    // A mended file replaces the mode: a new key, built afresh.
    registry->lockSetObject(GLSLCompMode::createWithFragString(modeText("Soft Light.fs"), "Broken.fs"), "Broken.fs");
    bool drawn = false;
    // The recipe object is the same one that failed. It looks its mode up by name, finds the new
    // id and so gets a key that the remembered failure does not cover.
    render(bad, 4, 4, false, &drawn);
    EXPECT_TRUE(drawn);
}

TEST_F(RecipeTest, LayerLimitAndSizes) {
    const int32_t units = glslMaxTexImgUnits();
    ASSERT_GE(units, 8);
    Ref<KXBuffer> dim = solid(2, 2, {8, 0, 0, 255});
    auto full = GLSLCompRecipe::initWithBuffer(dim, "Addition.fs");
    // The first layer came with the recipe, so the loop starts at 1 and ends with exactly as many
    // layers as units.
    for (int i = 1; i < units; ++i) full->addBuffer(dim, "Addition.fs");
    {
        logging::Capture log;
        // One layer too many is refused with a log line and the recipe keeps the steps it had.
        full->addBuffer(dim, "Addition.fs");
        EXPECT_EQ(full->stepsCount(), size_t(units));
        EXPECT_TRUE(log.contains("err: recipe already holds"));
    }
    // Each layer samples its own unit from 1 up.
    Ref<KXBuffer> layers[] = {solid(2, 2, {8, 0, 0, 255}), solid(2, 2, {16, 0, 0, 255}), solid(2, 2, {32, 0, 0, 255}),
                              solid(2, 2, {64, 0, 0, 255})};
    auto recipe = GLSLCompRecipe::initWithBuffer(layers[0], "Addition.fs");
    for (int i = 1; i < 4; ++i) recipe->addBuffer(layers[i], "Addition.fs");
    // 8 + 16 + 32 + 64 = 120. With powers of two a lost or repeated layer changes the sum: reading
    // 64 twice in place of 8 would give 176. Alpha is clamped at 255.
    EXPECT_EQ(at(render(recipe, 2, 2), 2, 0, 0), (RGBA{120, 0, 0, 255}));
    // An output less than a pixel wide, like the recipe without a layer below, makes the call
    // return false.
    EXPECT_FALSE(recipe->executeInContext(ctx, {0.5, 8}, {0, 0, 8, 8})) << "below one pixel";
    EXPECT_FALSE(GLSLCompRecipe::initWithBuffer(nullptr)->executeInContext(ctx, {8, 8}, {0, 0, 8, 8}));
}

TEST_F(RecipeTest, HousekeepingPurgesIdlePrograms) {
    auto clock = FakeClock::make();
    // The clock is set for the class as a whole and not for one recipe, so the test has to take it
    // out again before it ends.
    GLSLCompRecipe::setPurgeClock(clock);
    Ref<KXBuffer> layer = solid(2, 2, {1, 2, 3, 255});
    auto recipe = GLSLCompRecipe::initWithBuffer(layer, "Darken.fs");
    // No other test here draws this combination, so the entry's age depends on this test alone.
    recipe->addBuffer(layer, "Lighten.fs");
    recipe->addBuffer(layer, "Darken.fs");
    const std::string key = recipe->_calculateRepresentativeName();
    render(recipe, 2, 2);
    ASSERT_TRUE(cached(key));
    clock->advance(14);
    GLSLCompRecipe::housekeeping();
    EXPECT_TRUE(cached(key));
    render(recipe, 2, 2);  // used again: the idle time restarts
    // The clock now stands 28 past the first draw but 14 past the last one. The entry survives
    // because age counts from the last use.
    clock->advance(14);
    GLSLCompRecipe::housekeeping();
    EXPECT_TRUE(cached(key));
    // 16 past the last draw, which is beyond the purge age, so the next housekeeping drops the
    // entry.
    clock->advance(2);
    GLSLCompRecipe::housekeeping();
    EXPECT_FALSE(cached(key));
    GLSLCompRecipe::setPurgeClock(nullptr);
    bool drawn = false;
    render(recipe, 2, 2, false, &drawn);
    EXPECT_TRUE(drawn) << "a purged shape is compiled again";
}

TEST_F(RecipeTest, RenderThreadsShareTheCache) {
    // Two compositors on their own threads draw the same shapes while housekeeping runs.
    Ref<KXBuffer> red = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> blue = solid(4, 4, {0, 0, 255, 255});
    std::atomic<int> drawn{0};
    // Runs on each thread with a scene and a target of its own, so the threads share the layers,
    // the registry and the cache but no context object.
    auto compositor = [&](const char* mode) {
        auto threadScene = GLKitCIGLScene::initWithSharedContext(nullptr, {4, 4});
        Ref<KXBuffer> target = pool->allocBGRTexSized({4, 4});
        for (int frame = 0; frame < 20; ++frame) {
            auto recipe = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
            // Even frames use Addition on both threads, so they meet on one key. Odd frames use
            // the thread's own mode, so new entries are also added while the other thread is
            // drawing.
            recipe->addBuffer(blue, frame % 2 ? mode : "Addition.fs");
            if (threadScene->renderRecipe(recipe, 0, target->name())) ++drawn;
        }
    };
    std::thread a(compositor, "Screen.fs"), b(compositor, "Lighten.fs");
    for (int i = 0; i < 50; ++i) GLSLCompRecipe::housekeeping();
    a.join();
    b.join();
    // Two threads of 20 frames each. A draw that lost its program to housekeeping would leave the
    // count short.
    EXPECT_EQ(drawn, 40);
}

TEST_F(RecipeTest, ThreadsSharingAProgramDrawWithTheirOwnUniforms) {
    // One thread is held right before its draw while the other draws the same shape at another
    // opacity: the held one must still draw with the values it set.
    Ref<KXBuffer> opaque = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> faint = solid(4, 4, {255, 0, 0, 255});
    faint->setAuxOpacity(0.25);
    Ref<KXBuffer> heldTarget = pool->allocBGRTexSized({4, 4}), otherTarget = pool->allocBGRTexSized({4, 4});
    std::mutex lock;
    std::condition_variable changed;
    bool heldAtDraw = false, otherDrawn = false;
    std::thread::id heldThread;
    // Runs right before a draw on whichever thread is drawing, and stops only the held thread, and
    // that one only once. If the program were not kept for the held thread, the other would set
    // its own opacity during the wait, and the held target would come out with alpha 64 instead of
    // 255.
    GLSLCompRecipe::setDrawHook([&] {
        std::unique_lock lk(lock);
        // heldThread and heldAtDraw are guarded by the lock, so it is taken before the test.
        // wait_for gives it up while waiting, which lets the other thread get on.
        if (std::this_thread::get_id() != heldThread || heldAtDraw) return;
        heldAtDraw = true;
        changed.notify_all();
        // The other draw cannot finish while this one holds the program: a bounded wait.
        changed.wait_for(lk, std::chrono::milliseconds(300), [&] { return otherDrawn; });
    });
    // Each call makes its own context, yet both threads use the same mode and texture target, so
    // their recipes have the same key and ask for the same program.
    auto draw = [](const Ref<KXBuffer>& layer, const Ref<KXBuffer>& target) {
        auto threadScene = GLKitCIGLScene::initWithSharedContext(nullptr, {4, 4});
        auto recipe = GLSLCompRecipe::initWithBuffer(layer, "Over.fs");
        return threadScene && threadScene->renderRecipe(recipe, 0, target->name());
    };
    bool heldDrawn = false, otherOK = false;
    std::thread held([&] {
        {
            // The id has to be stored before the draw starts, or the hook would not recognise this
            // thread and would let it through.
            std::lock_guard lk(lock);
            heldThread = std::this_thread::get_id();
        }
        heldDrawn = draw(opaque, heldTarget);
    });
    std::thread other([&] {
        {
            std::unique_lock lk(lock);
            // Keeps the other draw from starting until the first has set its values and stands in
            // the hook; the other order would prove nothing.
            changed.wait(lk, [&] { return heldAtDraw; });
        }
        otherOK = draw(faint, otherTarget);
        std::lock_guard lk(lock);
        otherDrawn = true;
        changed.notify_all();
    });
    held.join();
    other.join();
    // The hook refers to locals of this test, so it is removed before they go, and after both
    // joins, when no draw can still be calling it.
    GLSLCompRecipe::setDrawHook(nullptr);
    ASSERT_TRUE(heldDrawn && otherOK);
    EXPECT_EQ(at(read(heldTarget), 4, 2, 2), (RGBA{255, 0, 0, 255}));
    // Opacity 0.25 of 255 is 63.75, stored as 64. The output is not premultiplied, so red stays at
    // 255.
    EXPECT_TRUE(near(at(read(otherTarget), 4, 2, 2), RGBA{255, 0, 0, 64}, 1)) << at(read(otherTarget), 4, 2, 2);
}

// ---- aligned layers: texel-fetching variants of the programs

class AlignedLayersTest : public RecipeTest {
protected:
    // The switches are shared by all recipes. TearDown runs even when a test stops at an ASSERT,
    // so a test may leave them off without affecting the next one.
    void TearDown() override {
        GLSLCompRecipe::setFetchesAlignedLayers(true);
        GLSLCompRecipe::setSamplesCoveringLayersUntested(true);
        RecipeTest::TearDown();
    }
    // Neighbouring texels far apart, so a sample a hair off a texel centre shows.
    Ref<KXBuffer> noise(int w, int h, uint32_t seed, GLenum target = GL_TEXTURE_RECTANGLE) {
        // The pixels depend only on index and seed, so a failure can be repeated, and layers with
        // different seeds differ.
        Pixels pixels(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint32_t v = uint32_t(i) * 2654435761u ^ seed * 40503u;
            v ^= v >> 13;
            v *= 0x5bd1e995u;
            // The shift leaves seven bits, so alpha runs from 128 to 255: no texel is fully
            // transparent, where a wrong colour could go unseen.
            pixels[i] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(128 + (v >> 25))};
        }
        return texture(w, h, pixels, target);
    }
    // The recipe drawn over the canvas into a new w x h texture.
    Pixels renderOver(const Ref<GLSLCompRecipe>& recipe, int w, int h, gfx::Rect canvas, bool premultiply = false) {
        // Unlike render(), this lets the canvas differ from the output in place and size, so a
        // layer can hang over the edges.
        scene->setSize({double(w), double(h)});
        output = pool->allocBGRTexSized({double(w), double(h)});
        EXPECT_TRUE(scene->renderRecipe(recipe, 0, output->name(), GLenum(GL_TEXTURE_RECTANGLE), canvas, premultiply));
        return read(output);
    }
    // The same recipe by the general program and by its variant, which must agree exactly.
    void expectVariantMatchesGeneral(const Ref<GLSLCompRecipe>& recipe, int w, int h, gfx::Rect canvas,
                                     const std::string& aligned, bool premultiply = false) {
        // The string has one character for each layer, bottom first: a for a layer fetched texel
        // by texel and a dot for a sampled one. It is checked first because comparing the general
        // program with itself would pass and show nothing.
        ASSERT_EQ(recipe->_calculateAlignedLayers({double(w), double(h)}, canvas), aligned);
        const Pixels fetched = renderOver(recipe, w, h, canvas, premultiply);
        // With both switches off the second draw uses the general program for all layers, and the
        // string turns into dots.
        GLSLCompRecipe::setFetchesAlignedLayers(false);
        GLSLCompRecipe::setSamplesCoveringLayersUntested(false);
        EXPECT_EQ(recipe->_calculateAlignedLayers({double(w), double(h)}, canvas), std::string(aligned.size(), '.'));
        const Pixels general = renderOver(recipe, w, h, canvas, premultiply);
        // Both switches are turned on again whatever they were before. A caller that wants one of
        // them off has to switch it off before each call.
        GLSLCompRecipe::setFetchesAlignedLayers(true);
        GLSLCompRecipe::setSamplesCoveringLayersUntested(true);
        size_t differing = 0, first = 0;
        // Runs from the last pixel to the first, so that first ends up at the lowest differing
        // index. Testing before the decrement keeps the unsigned counter from wrapping below zero.
        for (size_t i = general.size(); i-- > 0;)
            if (!(general[i] == fetched[i])) ++differing, first = i;
        EXPECT_EQ(differing, 0u) << aligned << " at " << w << " x " << h << ", first at (" << first % size_t(w) << ","
                                 << first / size_t(w) << "): " << fetched[first] << " want " << general[first];
    }
};

TEST_F(AlignedLayersTest, OnlyUntransformedLayersSampledTexelForTexelAreAligned) {
    ASSERT_TRUE(GLSLCompRecipe::fetchesAlignedLayers()) << "the driver fetches texels";
    using Matrix = KXBuffer::AuxTransMatrix;
    Matrix identity = GLSLCompModeIdentityTransMatrix();
    identity[10] = 1;  // the z row is never read
    Matrix scaled = GLSLCompModeIdentityTransMatrix(), moved = GLSLCompModeIdentityTransMatrix();
    scaled[0] = 2;
    // A quarter of an 8-texel layer is two whole texels, yet the layer is expected to count as
    // unaligned: a matrix passes only as the identity.
    moved[12] = 0.25;
    struct Case {
        const char* name;
        GLenum target;
        gfx::Rect src;
        bool flipped;
        std::optional<Matrix> matrix;
        gfx::Size size;
        gfx::Rect canvas;
        // Start x, start y, step x and step y in texels: a pixel centre p reads at start + p *
        // step. Null means that the layer is not aligned and has to be sampled.
        std::optional<std::array<float, 4>> map;
    };
    const gfx::Rect whole{0, 0, 8, 8};
    // In the cropped case the crop covers rows 1 to 5 and is flipped, so y starts at 1 + 5 = 6 and
    // steps by -1: the first pixel centre reads at 5.5, in row 5. With the canvas at (-2, -1),
    // output pixel 0 already lies two texels in and one down, which gives the start {2, 1}.
    const Case cases[] = {
        {"whole", GL_TEXTURE_RECTANGLE, whole, false, std::nullopt, {8, 8}, whole, std::array<float, 4>{0, 0, 1, 1}},
        {"2-D", GL_TEXTURE_2D, whole, false, std::nullopt, {8, 8}, whole, std::array<float, 4>{0, 0, 1, 1}},
        {"flipped", GL_TEXTURE_RECTANGLE, whole, true, std::nullopt, {8, 8}, whole, std::array<float, 4>{0, 8, 1, -1}},
        {"identity", GL_TEXTURE_RECTANGLE, whole, false, identity, {8, 8}, whole, std::array<float, 4>{0, 0, 1, 1}},
        {"cropped",
         GL_TEXTURE_2D,
         {2, 1, 4, 5},
         true,
         std::nullopt,
         {4, 5},
         {0, 0, 4, 5},
         std::array<float, 4>{2, 6, 1, -1}},
        {"canvas beyond the output",
         GL_TEXTURE_RECTANGLE,
         whole,
         false,
         std::nullopt,
         {5, 6},
         {-2, -1, 8, 8},
         std::array<float, 4>{2, 1, 1, 1}},
        {"scaled", GL_TEXTURE_RECTANGLE, whole, false, scaled, {8, 8}, whole, std::nullopt},
        {"moved", GL_TEXTURE_RECTANGLE, whole, false, moved, {8, 8}, whole, std::nullopt},
        {"crop not canvas-sized", GL_TEXTURE_RECTANGLE, {0, 0, 4, 8}, false, std::nullopt, {8, 8}, whole, std::nullopt},
        {"crop between texels",
         GL_TEXTURE_RECTANGLE,
         {0.5, 0, 7, 8},
         false,
         std::nullopt,
         {7, 8},
         {0, 0, 7, 8},
         std::nullopt},
        {"crop past the texture", GL_TEXTURE_RECTANGLE, {2, 0, 8, 8}, false, std::nullopt, {8, 8}, whole, std::nullopt},
        {"canvas short of the output",
         GL_TEXTURE_RECTANGLE,
         {0, 0, 7, 8},
         false,
         std::nullopt,
         {8, 8},
         {1, 0, 7, 8},
         std::nullopt},
        {"canvas between pixels",
         GL_TEXTURE_RECTANGLE,
         whole,
         false,
         std::nullopt,
         {8, 8},
         {-0.5, 0, 8, 8},
         std::nullopt},
        {"output between pixels", GL_TEXTURE_RECTANGLE, whole, false, std::nullopt, {7.5, 8}, whole, std::nullopt},
    };
    for (const Case& tc : cases) {
        Ref<KXBuffer> layer = solid(8, 8, {1, 2, 3, 255}, tc.target);
        layer->setSrcRect(tc.src);
        layer->setFlipped(tc.flipped);
        layer->setAuxTransMatrix(tc.matrix);
        auto step = GLSLCompRecipeStep::initWithBuffer(layer, "Over.fs");
        EXPECT_EQ(step->_calculateTexelMap(tc.size, tc.canvas), tc.map) << tc.name;
    }
    Ref<KXBuffer> plain = solid(8, 8, {1, 2, 3, 255});
    // Left off at the end of the test, as TearDown turns it on again.
    GLSLCompRecipe::setFetchesAlignedLayers(false);
    EXPECT_FALSE(GLSLCompRecipeStep::initWithBuffer(plain, "")->_calculateTexelMap({8, 8}, whole)) << "switched off";
}

TEST_F(AlignedLayersTest, VariantsGiveTheGeneralProgramsPixels) {
    // Aligned layers of both targets, flipped and cropped, mixed with a transformed one, a
    // cropped-and-scaled one and a half-transparent one, in several modes.
    Ref<KXBuffer> base = noise(33, 21, 1);
    Ref<KXBuffer> flat = noise(40, 30, 2, GL_TEXTURE_2D);
    // The crop has the canvas's size, 33 x 21, and fits in the 40 x 30 texture, so this layer
    // stays aligned in spite of its offset and flip.
    flat->setSrcRect({5, 6, 33, 21});
    flat->setFlipped(true);
    Ref<KXBuffer> turned = noise(33, 21, 3);
    KXBuffer::AuxTransMatrix quarterTurn{};
    // Layer x becomes y + 0.1 and layer y becomes 1 - x. The 0.1 pushes the lowest tenth of the
    // output past the layer's edge, so the inside test is exercised too.
    quarterTurn[1] = -1, quarterTurn[4] = 1, quarterTurn[12] = 0.1f, quarterTurn[13] = 1, quarterTurn[15] = 1;
    turned->setAuxTransMatrix(quarterTurn);
    Ref<KXBuffer> zoomed = noise(20, 20, 4, GL_TEXTURE_2D);
    // An 11 x 7 crop over a 33 x 21 canvas is enlarged three times, so it cannot be fetched texel
    // for texel.
    zoomed->setSrcRect({2, 3, 11, 7});
    Ref<KXBuffer> flippedRect = noise(35, 23, 5);
    flippedRect->setSrcRect({1, 2, 33, 21});
    flippedRect->setFlipped(true);
    flippedRect->setAuxOpacity(0.6);

    auto recipe = GLSLCompRecipe::initWithBuffer(base, "Over.fs");
    recipe->addBuffer(flat, "Soft Light.fs");
    recipe->addBuffer(turned, "Difference.fs");
    recipe->addBuffer(zoomed, "Screen.fs");
    recipe->addBuffer(flippedRect, "Addition.fs");
    // The base, the flat layer and the last one are canvas-sized crops without a matrix, so they
    // are fetched. The turned layer has a matrix and the zoomed one is stretched, so these two are
    // sampled. Opacity plays no part in the choice.
    expectVariantMatchesGeneral(recipe, 33, 21, {0, 0, 33, 21}, "aa..a");
    expectVariantMatchesGeneral(recipe, 33, 21, {0, 0, 33, 21}, "aa..a", true);
    // Drawn at a smaller size, the canvas hanging over the output's edges.
    expectVariantMatchesGeneral(recipe, 30, 17, {-2, -3, 33, 21}, "aa..a");

    // Layers with the same texel map share one texel; one with another map keeps its own.
    auto shared = GLSLCompRecipe::initWithBuffer(noise(33, 21, 8), "Over.fs");
    // The flat layer's flipped crop gives the map {5, 27, 1, -1}, while the two noise layers and
    // the base have {0, 0, 1, 1}. Putting it second checks that the shared texel is still right
    // after a layer with another map.
    shared->addBuffer(flat, "Screen.fs");
    shared->addBuffer(noise(33, 21, 9), "Addition.fs");
    shared->addBuffer(base, "Difference.fs");
    expectVariantMatchesGeneral(shared, 33, 21, {0, 0, 33, 21}, "aaaa");

    // Full frames: the largest positions in use must pick the same texels.
    Ref<KXBuffer> frameA = noise(1920, 1080, 6);
    Ref<KXBuffer> frameB = noise(1920, 1080, 7, GL_TEXTURE_2D);
    frameB->setFlipped(true);
    auto full = GLSLCompRecipe::initWithBuffer(frameA, "Addition.fs");
    full->addBuffer(frameB, "Multiply.fs");
    expectVariantMatchesGeneral(full, 1920, 1080, {0, 0, 1920, 1080}, "aa");
}

// Covering layers (sampled, every pixel inside them) skip the inside test and the divide; they
// must give the general steps' pixels exactly, and only layers that cover every pixel count.
TEST_F(AlignedLayersTest, CoveringLayersGiveTheGeneralProgramsPixels) {
    using Matrix = KXBuffer::AuxTransMatrix;
    // Starts from the identity and overwrites the given entries, so a quarter turn has to set
    // entries 0 and 5 to zero itself.
    auto matrix = [](std::initializer_list<std::pair<size_t, float>> entries) {
        Matrix m = GLSLCompModeIdentityTransMatrix();
        for (const auto& [at, value] : entries) m[at] = value;
        return m;
    };
    struct Case {
        const char* name;
        std::optional<Matrix> matrix;
        gfx::Size size;
        gfx::Rect canvas;
        bool covers;
    };
    const gfx::Rect whole{0, 0, 8, 8};
    // The zoom maps 0..1 to 0.25..0.75, well inside. An offset of 0.07 takes the last pixel
    // centre, 7.5 / 8 = 0.9375, to 1.0075, just outside. Entries 3 and 15 make w differ from 1,
    // and covering steps leave out the divide by w, so such layers are refused even where their
    // positions would fall inside.
    const Case cases[] = {
        {"untransformed", std::nullopt, {8, 8}, whole, true},
        {"zoomed in about the centre", matrix({{0, 0.5f}, {5, 0.5f}, {12, 0.25f}, {13, 0.25f}}), {8, 8}, whole, true},
        {"turned a quarter", matrix({{0, 0}, {1, -1}, {4, 1}, {5, 0}, {13, 1}}), {8, 8}, whole, true},
        {"canvas beyond the output", std::nullopt, {5, 6}, {-2, -1, 8, 8}, true},
        {"a full frame", std::nullopt, {1920, 1080}, {0, 0, 1920, 1080}, true},
        {"squeezed", matrix({{0, 2}}), {8, 8}, whole, false},
        {"moved by a hair", matrix({{12, 0.07f}}), {8, 8}, whole, false},
        {"projective", matrix({{3, 0.01f}}), {8, 8}, whole, false},
        {"w scaled", matrix({{15, 2}}), {8, 8}, whole, false},
        {"canvas short of the output", std::nullopt, {8, 8}, {1, 0, 7, 8}, false},
        {"output between pixels", std::nullopt, {7.5, 8}, whole, false},
    };
    for (const Case& tc : cases) {
        Ref<KXBuffer> layer = solid(8, 8, {1, 2, 3, 255});
        layer->setAuxTransMatrix(tc.matrix);
        EXPECT_EQ(GLSLCompRecipeStep::initWithBuffer(layer, "Over.fs")->_coversOutput(tc.size, tc.canvas), tc.covers)
            << tc.name;
    }
    GLSLCompRecipe::setSamplesCoveringLayersUntested(false);
    EXPECT_FALSE(GLSLCompRecipeStep::initWithBuffer(solid(8, 8, {1, 2, 3, 255}), "")->_coversOutput({8, 8}, whole))
        << "switched off";
    GLSLCompRecipe::setSamplesCoveringLayersUntested(true);

    // Sampled layers of both targets, flipped, cropped, zoomed between texels and turned, beside
    // one that does not cover and an aligned one, in several modes.
    Ref<KXBuffer> zoomed = noise(40, 30, 11, GL_TEXTURE_2D);
    zoomed->setSrcRect({3, 2, 30, 20});
    zoomed->setFlipped(true);
    // Layer x runs from 0.13 to 0.83 and y from 0.21 to 0.81, so the layer covers the output while
    // its samples fall between texels.
    zoomed->setAuxTransMatrix(matrix({{0, 0.7f}, {5, 0.6f}, {12, 0.13f}, {13, 0.21f}}));
    Ref<KXBuffer> turned = noise(21, 33, 12);
    turned->setAuxTransMatrix(matrix({{0, 0}, {1, -0.9f}, {4, 0.95f}, {5, 0}, {12, 0.02f}, {13, 0.96f}}));
    Ref<KXBuffer> squeezed = noise(33, 21, 13);
    squeezed->setAuxTransMatrix(matrix({{0, 1.5f}}));
    Ref<KXBuffer> faded = noise(33, 21, 14, GL_TEXTURE_2D);
    faded->setAuxOpacity(0.6);
    for (const Ref<KXBuffer>& layer : {zoomed, turned, faded}) {
        glBindTexture(layer->target(), layer->name());
        // Linear filtering weighs neighbouring texels by the exact position, so even a slight
        // shift in the variant's coordinates can change a pixel. Nearest filtering would hide most
        // such shifts.
        glTexParameteri(layer->target(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(layer->target(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(layer->target(), 0);
    }
    auto recipe = GLSLCompRecipe::initWithBuffer(zoomed, "Over.fs");
    recipe->addBuffer(turned, "Soft Light.fs");
    recipe->addBuffer(squeezed, "Difference.fs");
    recipe->addBuffer(faded, "Addition.fs");
    recipe->addBuffer(noise(33, 21, 15), "Screen.fs");
    const gfx::Rect canvas{0, 0, 33, 21};
    std::string covering;
    for (const auto& step : recipe->steps()) covering += step->_coversOutput({33, 21}, canvas) ? '+' : '.';
    // The squeezed layer's x goes up to 1.5, so it leaves pixels uncovered and gets the dot. The
    // last two have no matrix and fill the canvas.
    EXPECT_EQ(covering, "++.++");
    // The last two layers both cover the output and line up with its pixels, and they count as
    // aligned. The first two are left to the untested sampling.
    expectVariantMatchesGeneral(recipe, 33, 21, canvas, "...aa");
    expectVariantMatchesGeneral(recipe, 33, 21, canvas, "...aa", true);
    // With fetching off, the only difference left between the two draws is the inside test and the
    // divide, now also for the last two layers.
    GLSLCompRecipe::setFetchesAlignedLayers(false);
    expectVariantMatchesGeneral(recipe, 33, 21, canvas, ".....");

    // Full frames sampled: the largest positions in use must pick the same texels.
    GLSLCompRecipe::setFetchesAlignedLayers(false);
    Ref<KXBuffer> frameA = noise(1920, 1080, 16);
    Ref<KXBuffer> frameB = noise(1920, 1080, 17, GL_TEXTURE_2D);
    frameB->setFlipped(true);
    // 0.999 + 0.0004 and 0.998 + 0.001 both stay below 1, so the layer still covers the output,
    // with positions that drift slowly across the texels.
    frameB->setAuxTransMatrix(matrix({{0, 0.999f}, {5, 0.998f}, {12, 0.0004f}, {13, 0.001f}}));
    auto full = GLSLCompRecipe::initWithBuffer(frameA, "Addition.fs");
    full->addBuffer(frameB, "Multiply.fs");
    expectVariantMatchesGeneral(full, 1920, 1080, {0, 0, 1920, 1080}, "..");
}

TEST_F(AlignedLayersTest, EntriesKeepTheirVariantsApart) {
    Ref<KXBuffer> red = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> blue = solid(4, 4, {0, 0, 255, 255});
    Ref<KXBuffer> squeezedBlue = solid(4, 4, {0, 0, 255, 255});
    KXBuffer::AuxTransMatrix squeeze = GLSLCompModeIdentityTransMatrix();
    squeeze[0] = 2;  // the layer covers the left half
    squeezedBlue->setAuxTransMatrix(squeeze);
    auto make = [&](const Ref<KXBuffer>& bottom, const Ref<KXBuffer>& top) {
        auto recipe = GLSLCompRecipe::initWithBuffer(bottom, "Over.fs");
        recipe->addBuffer(top, "Lighten.fs");
        return recipe;
    };
    // The three recipes have the same modes and targets, and so the same key. They differ only in
    // which layers line up: both, the first alone, or neither.
    auto aligned = make(red, blue), mixed = make(red, squeezedBlue), general = make(squeezedBlue, squeezedBlue);
    const std::string key = aligned->_calculateRepresentativeName();
    ASSERT_EQ(mixed->_calculateRepresentativeName(), key);
    ASSERT_EQ(general->_calculateRepresentativeName(), key);

    // One entry for the key, whichever variant drew first; each draws its own layers.
    EXPECT_EQ(at(renderOver(aligned, 4, 4, {0, 0, 4, 4}), 4, 3, 1), (RGBA{255, 0, 255, 255}));
    const Ref<GLSLCompRecipe> entry = cached(key);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->variantsCount(), 1u);
    const Pixels split = renderOver(mixed, 4, 4, {0, 0, 4, 4});
    EXPECT_EQ(at(split, 4, 0, 1), (RGBA{255, 0, 255, 255}));
    EXPECT_EQ(at(split, 4, 3, 1), (RGBA{255, 0, 0, 255})) << "beside the squeezed layer the bottom stays";
    const Pixels none = renderOver(general, 4, 4, {0, 0, 4, 4});
    EXPECT_EQ(at(none, 4, 0, 1), (RGBA{0, 0, 255, 255}));
    // Both layers end at the middle, so no layer reaches this pixel and it stays fully
    // transparent.
    EXPECT_EQ(at(none, 4, 3, 1), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(cached(key), entry);
    EXPECT_EQ(entry->variantsCount(), 2u) << "the general program needs no variant";

    // Asking again for the strings drawn above gives separate programs for "aa" and "a.", while
    // the string of dots gives the entry's own program. The unchanged count at the end shows that
    // these calls built nothing new.
    const GLint both = entry->programForAlignedLayers(aligned->steps(), "aa");
    const GLint first = entry->programForAlignedLayers(mixed->steps(), "a.");
    EXPECT_NE(both, first);
    EXPECT_NE(both, entry->program());
    EXPECT_NE(first, entry->program());
    EXPECT_EQ(entry->programForAlignedLayers(general->steps(), ".."), entry->program());
    EXPECT_EQ(entry->programForAlignedLayers(aligned->steps(), "aa"), both) << "built once";
    EXPECT_EQ(entry->variantsCount(), 2u);

    // The variants go with their entry.
    auto clock = FakeClock::make();
    GLSLCompRecipe::setPurgeClock(clock);
    // Another shape that no other test here draws, so its entry is new and holds just the one
    // variant from the draw below.
    auto other = GLSLCompRecipe::initWithBuffer(red, "Darken.fs");
    other->addBuffer(blue, "Color Dodge.fs");
    other->addBuffer(blue, "Darken.fs");
    renderOver(other, 4, 4, {0, 0, 4, 4});
    const std::string otherKey = other->_calculateRepresentativeName();
    ASSERT_TRUE(cached(otherKey));
    EXPECT_EQ(cached(otherKey)->variantsCount(), 1u);
    clock->advance(16);
    GLSLCompRecipe::housekeeping();
    GLSLCompRecipe::setPurgeClock(nullptr);
    EXPECT_FALSE(cached(otherKey));
}

TEST_F(AlignedLayersTest, AVariantThatDoesNotBuildFallsBackToTheGeneralProgram) {
    // Legal GLSL 1.20, but "flat" is a keyword once texel fetching is enabled.
    const std::string text =
        "vec4 CompositeBottomAndTop(vec4 bottom, vec4 top) { float flat = 0.5; "
        "return mix(bottom, top, flat); }\n"
        "vec4 CompositeBottom(vec4 bottom) { return bottom; }\n"
        "vec4 CompositeTop(vec4 top) { return top; }\n";
    GLSLCompModeResources()->lockSetObject(GLSLCompMode::createWithFragString(text, "Flat.fs"), "Flat.fs");
    Ref<KXBuffer> red = solid(4, 4, {255, 0, 0, 255});
    Ref<KXBuffer> blue = solid(4, 4, {0, 0, 255, 255});
    logging::Capture log;
    for (int frame = 0; frame < 2; ++frame) {
        // The recipe is made anew for each frame, so the single log line shows that the failed
        // variant is remembered by the cached entry and not by the recipe.
        auto recipe = GLSLCompRecipe::initWithBuffer(red, "Over.fs");
        recipe->addBuffer(blue, "Flat.fs");
        ASSERT_EQ(recipe->_calculateAlignedLayers({4, 4}, {0, 0, 4, 4}), "aa");
        // Half red and half blue is 127.5 a channel, stored as 127 or 128. The pixel is right
        // although the variant failed, because the general program draws the same formula.
        EXPECT_TRUE(near(at(renderOver(recipe, 4, 4, {0, 0, 4, 4}), 4, 2, 2), {128, 0, 128, 255}, 1));
    }
    EXPECT_EQ(log.count("\t\terror compiling shader of type 1 in _loadShader:"), 1u) << "the variant, once";
    EXPECT_EQ(log.count("\t\terr: aligned layers aa drawn by the general program in programForAlignedLayers"), 1u);
}

}  // namespace

TEST_F(RecipeTest, ProgramsPurgedWhileTheirContextDrawsOnAreDeletedInIt) {
    // The canvas purges on its render thread between draws of its scene: the programs of the
    // shapes it drew before go while it draws another.
    auto clock = FakeClock::make();
    GLSLCompRecipe::setPurgeClock(clock);
    Ref<KXBuffer> red = solid(16, 16, {255, 0, 0, 255});
    Ref<KXBuffer> blue = solid(16, 16, {0, 0, 255, 255}, GL_TEXTURE_2D);
    std::atomic<int> purges{0};
    for (int round = 0; round < 8; ++round) {
        auto before = GLSLCompRecipe::initWithBuffer(red, "Addition.fs");
        // Odd rounds add a layer, so the shape to be purged changes from round to round. The
        // recipe drawn afterwards swaps its two targets in the same rhythm.
        if (round % 2) before->addBuffer(red, "Multiply.fs");
        render(before, 16, 16);
        auto now = GLSLCompRecipe::initWithBuffer(round % 2 ? blue : red, "Over.fs");
        now->addBuffer(round % 2 ? red : blue, "Addition.fs");
        render(now, 16, 16);
        // Moves past the purge age, so the shapes drawn so far are old enough to go when the hook
        // runs.
        clock->advance(GLSLCompRecipe::kPurgeAge + 1);
        // Purges at the worst moment, right before the draw of another shape, with that shape's
        // context in use.
        GLSLCompRecipe::setDrawHook([&] {
            purges += 1;
            GLSLCompRecipe::housekeeping();
        });
        render(now, 16, 16);
        // Taken out before the next render, so the hook runs once a round and the final count is
        // 8.
        GLSLCompRecipe::setDrawHook(nullptr);
        EXPECT_FALSE(cached(before->_calculateRepresentativeName())) << "purged";
        bool drawn = false;
        // Deleting the old programs must not disturb the scene: it has to draw on with its own
        // program. Red and blue add up to the same magenta in either order, so one expected pixel
        // serves all rounds.
        const Pixels out = render(now, 16, 16, false, &drawn);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(at(out, 16, 8, 8), (RGBA{255, 0, 255, 255}));
    }
    GLSLCompRecipe::setPurgeClock(nullptr);
    EXPECT_EQ(purges.load(), 8);
}
