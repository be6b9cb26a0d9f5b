// Pixel-format swizzles against CPU references, the blit copy node, the histogram scene and
// the recipe scene's render pass.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "GLKitTestSupport.h"
#include "kits/glkit/BufferCopyByFBOBlitNode.h"
#include "kits/glkit/GLKitCIGLScene.h"
#include "kits/glkit/ISFGLHistoScene.h"
#include "kits/glkit/ISFGLScene.h"
#include "kits/glkit/SwizzleNode.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {
using namespace glkittest;

// ---- CPU references of the swizzle modes

struct C {
    // Channels run from 0 to 1 like GL's normalised reads, though results may leave that range
    // until bytes() clamps them.
    double r, g, b, a;
};
C unit(RGBA p) { return {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0}; }
RGBA bytes(C c) {
    // The clamp comes before the cast, so out-of-range results saturate as they do in an 8-bit
    // target instead of wrapping: 1.2 gives 255, and 0.5 gives 127.5, which rounds to 128.
    auto q = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}
// Rec. 709 weights; they add up to 1, so a grey keeps its value.
double luma(C c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
C encode(C c) {  // (Y, Cb, Cr) in r, g, b
    const double y = luma(c);
    // Video range: Y spans 16 to 235, and chroma is centred on 128. The divisors are 2 * (1 -
    // 0.0722) and 2 * (1 - 0.2126), which bring b - y and r - y into -0.5 to 0.5. White gives
    // bytes 235, 128, 128. Alpha is left at 0 because the packing code reads only the other three.
    return {(16 + 219 * y) / 255, (128 + 224 * (c.b - y) / 1.8556) / 255, (128 + 224 * (c.r - y) / 1.5748) / 255, 0};
}
C decode(double yv, double cbv, double crv) {
    const double y = (yv * 255 - 16) / 219, cb = (cbv * 255 - 128) / 224, cr = (crv * 255 - 128) / 224;
    const double r = y + 1.5748 * cr, b = y + 1.8556 * cb;
    // Green has no chroma of its own, so it is solved from the luma equation once red and blue are
    // known. The result is opaque; a mode that carries alpha overwrites it afterwards.
    return {r, (y - 0.2126 * r - 0.0722 * b) / 0.7152, b, 1};
}
C hsv(C c) {
    const double mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b}), d = mx - mn;
    double h = 0;
    // A grey has no hue and would divide by zero here, so it keeps hue 0.
    if (d > 0) {
        if (mx == c.r)
            h = std::fmod((c.g - c.b) / d + 6.0, 6.0);
        else if (mx == c.g)
            h = (c.b - c.r) / d + 2;
        else
            h = (c.r - c.g) / d + 4;
        h /= 6;
    }
    return {h, mx > 0 ? d / mx : 0, mx, c.a};
}

using Image = std::function<C(int x, int y)>;  // clamped reads of the input

// The second input of mode 3: alpha in red, and other channels that must not leak through.
RGBA alphaPattern(int x, int y) { return {uint8_t(20 + 60 * x + 25 * y), uint8_t(250 - 40 * x), 7, 99}; }
using Reference = std::function<C(const Image& in, int x, int y, int inW, int inH, int outW, int outH)>;

// Indexed by swizzle mode, 0 to 16, and built once on first use. Each entry computes one output
// pixel from the input image and the input and output sizes, which only the packed modes with
// alpha need.
const std::vector<Reference>& references() {
    static const std::vector<Reference> refs = [] {
        std::vector<Reference> r(17);
        // Wraps a colour-only function for the modes whose output pixel depends on nothing but the
        // input pixel at the same place.
        auto per = [](std::function<C(C)> f) {
            return [f](const Image& in, int x, int y, int, int, int, int) { return f(in(x, y)); };
        };
        r[0] = r[1] = per([](C c) { return C{c.b, c.g, c.r, c.a}; });
        r[2] = per([](C c) {
            // Luma sits in alpha, and blue carries the factor by which the chroma was enlarged:
            // byte 0 means 1, byte 8 means 2, byte 24 means 4. Co and Cg are centred on byte 128,
            // so the offset comes off before the division.
            const double scale = c.b * (255.0 / 8.0) + 1, co = (c.r - 128.0 / 255) / scale,
                         cg = (c.g - 128.0 / 255) / scale;
            return C{c.a + co - cg, c.a + cg, c.a - co - cg, 1};
        });
        // The colour of mode 2, the alpha from the alpha image's red channel.
        r[3] = [](const Image& in, int x, int y, int, int, int, int) {
            const C c = in(x, y);
            const double scale = c.b * (255.0 / 8.0) + 1, co = (c.r - 128.0 / 255) / scale,
                         cg = (c.g - 128.0 / 255) / scale;
            // The alpha image has the input's size, so the same x and y address both.
            return C{c.a + co - cg, c.a + cg, c.a - co - cg, unit(alphaPattern(x, y)).r};
        };
        r[4] = per(hsv);
        r[5] = per([](C c) {
            const double k = 1 - std::max({c.r, c.g, c.b});
            // Black has k = 1, which would make every divisor zero, so it is answered separately
            // as pure key.
            return k >= 1 ? C{0, 0, 0, 1}
                          : C{(1 - c.r - k) / (1 - k), (1 - c.g - k) / (1 - k), (1 - c.b - k) / (1 - k), k};
        });
        r[6] = per([](C c) { return C{c.a, c.r, c.g, c.b}; });
        r[7] = per([](C c) { return C{c.g, c.r, c.a, c.b}; });
        r[8] = per([](C c) { return C{luma(c), luma(c), luma(c), c.a}; });
        r[9] = per([](C c) {
            // Undoes premultiplication. A colour larger than its alpha would exceed 1 and is
            // capped; zero alpha has no colour to recover and gives all zeros.
            return c.a > 0 ? C{std::min(1.0, c.r / c.a), std::min(1.0, c.g / c.a), std::min(1.0, c.b / c.a), c.a}
                           : C{0, 0, 0, 0};
        });
        r[10] = per([](C c) { return C{c.g, c.b, c.a, c.r}; });
        r[11] = per([](C c) { return C{c.g, c.b, c.a, 1}; });
        r[12] = per([](C c) { return c; });
        auto pack = [](const Image& in, int x, int y) {
            // Two neighbouring pixels become one texel: averaged Cb in red, the left Y in green,
            // averaged Cr in blue, the right Y in alpha. Output x = 1 reads input columns 2 and 3.
            const C a = encode(in(2 * x, y)), b = encode(in(2 * x + 1, y));
            return C{(a.g + b.g) / 2, a.r, (a.b + b.b) / 2, b.r};
        };
        r[13] = [pack](const Image& in, int x, int y, int, int, int, int) { return pack(in, x, y); };
        r[14] = [](const Image& in, int x, int y, int, int, int, int) {
            const C t = in(x / 2, y);
            // Both pixels of a pair take the same chroma; even columns use the luma in green, odd
            // ones that in alpha.
            return decode(x % 2 ? t.a : t.g, t.r, t.b);
        };
        r[15] = [](const Image& in, int x, int y, int inW, int, int outW, int outH) {
            const C t = in(x / 2, y);
            C c = decode(x % 2 ? t.a : t.g, t.r, t.b);
            // The alpha plane lies in the rows below the colour, starting at row outH, with four
            // alphas to a texel in reading order. For a 4x3 input and 8x2 output, pixel (5,1) is k
            // = 13, so texel 3 at (3,2), component 1, green.
            const int k = y * outW + x, texel = k / 4;
            const C alphas = in(texel % inW, outH + texel / inW);
            const double comps[4] = {alphas.r, alphas.g, alphas.b, alphas.a};
            c.a = comps[k % 4];
            return c;
        };
        r[16] = [pack](const Image& in, int x, int y, int inW, int inH, int outW, int) {
            // Rows below inH are packed colour; the rows from inH on hold the alphas.
            if (y < inH) return pack(in, x, y);
            double a[4];
            for (int i = 0; i < 4; ++i) {
                // Four consecutive input alphas fill each texel. For a 4x2 input the output is 2
                // wide, so the texel at (1,2) has k from 4 to 7 and holds the alphas of input row
                // 1. Indices past the last pixel are padding and read 0.
                const int k = ((y - inH) * outW + x) * 4 + i;
                a[i] = k < inW * inH ? in(k % inW, k / inW).a : 0;
            }
            return C{a[0], a[1], a[2], a[3]};
        };
        return r;
    }();
    return refs;
}

class SwizzleTest : public GLKitTest {
protected:
    void SetUp() override {
        // The base fixture goes first: it makes the pool and binds the context the tests use for
        // their textures.
        GLKitTest::SetUp();
        node = SwizzleNode::make();
        ASSERT_TRUE(node->isfScene());
    }
    // Differs in both directions so that a swapped channel or a shifted read shows up. At the
    // sizes used here, 4 wide and at most 3 high, nothing wraps, and alpha stays between 135 and
    // 255, clear of the zero case.
    static Pixels pattern(int w, int h) {
        Pixels p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.push_back({uint8_t(30 + 50 * x), uint8_t(200 - 60 * y), uint8_t((x * 97 + y * 31) % 256),
                             uint8_t(255 - 40 * ((x + y) % 4))});
        return p;
    }
    // Each mode's output, pixel by pixel, against its CPU reference.
    void expectModesMatchReferences(int64_t first, int64_t last);
    Ref<SwizzleNode> node;
};

void SwizzleTest::expectModesMatchReferences(int64_t first, int64_t last) {
    for (int64_t mode = first; mode <= last; ++mode) {
        // The mode that unpacks colour and alpha gives two thirds of its input's height, so it
        // needs a height divisible by three: 3 rows in, 2 out.
        const int inW = 4, inH = mode == SwizzleNode::kUYVAtoRGBA ? 3 : 2;
        const Pixels in = pattern(inW, inH);
        Ref<KXBuffer> input = texture(inW, inH, in);
        node->setSwizzleMode(mode);
        if (mode == SwizzleNode::kScaledCoCgYplusAtoRGBA) {
            Pixels alpha;
            for (int y = 0; y < inH; ++y)
                for (int x = 0; x < inW; ++x) alpha.push_back(alphaPattern(x, y));
            // This mode reads a second image, given straight to the node's scene by key. It is a
            // 2-D texture while the main input is a rectangle, so both targets are sampled in one
            // pass.
            node->isfScene()->setBufferForInputImageKey(texture(inW, inH, alpha, GL_TEXTURE_2D), "alphaImage");
        }
        Ref<KXBuffer> output = node->allocBufferBySwizzlingThisBuffer(input);
        ASSERT_TRUE(output) << "mode " << mode;
        const int outW = int(output->size().width), outH = int(output->size().height);
        const Pixels out = read(output);
        // Refers to this iteration's pixels by reference, so it must not outlive the loop body.
        const Image image = [&](int x, int y) {
            return unit(at(in, inW, std::clamp(x, 0, inW - 1), std::clamp(y, 0, inH - 1)));
        };
        for (int y = 0; y < outH; ++y)
            for (int x = 0; x < outW; ++x) {
                const RGBA want = bytes(references()[size_t(mode)](image, x, y, inW, inH, outW, outH));
                const RGBA got = at(out, outW, x, y);
                // A tolerance of 3 byte steps absorbs the difference between the shader's
                // arithmetic and the doubles used here.
                EXPECT_TRUE(near(got, want, 3)) << "mode " << mode << " (" << SwizzleNode::shaderNameForMode(mode)
                                                << ") at " << x << "," << y << ": " << got << " want " << want;
            }
    }
}

TEST_F(SwizzleTest, PerPixelModesMatchTheirReferences) { expectModesMatchReferences(0, 12); }

// In these modes the output differs in size from the input, so the loop runs over the output's
// pixels.
TEST_F(SwizzleTest, PackedModesMatchTheirReferences) { expectModesMatchReferences(13, 16); }

TEST_F(SwizzleTest, PackedRoundTrips) {
    // Pixel pairs share their colour, so 4:2:2 keeps it; alphas differ per pixel.
    Pixels in;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            in.push_back({uint8_t(40 + 100 * (x / 2)), uint8_t(90 + 60 * y), 150, uint8_t(60 * x + 30)});
    const struct {
        int64_t pack, unpack;
        bool alpha;
    } cases[] = {{SwizzleNode::kRGBtoCbY0CrY1, SwizzleNode::kCbY0CrY1toRGB, false},
                 {SwizzleNode::kRGBAtoUYVA, SwizzleNode::kUYVAtoRGBA, true}};
    for (const auto& tc : cases) {
        node->setSwizzleMode(tc.pack);
        Ref<KXBuffer> packed = node->allocBufferBySwizzlingThisBuffer(texture(4, 2, in));
        ASSERT_TRUE(packed);
        node->setSwizzleMode(tc.unpack);
        Ref<KXBuffer> back = node->allocBufferBySwizzlingThisBuffer(packed);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), (gfx::Size{4, 2}));
        const Pixels out = read(back);
        for (size_t i = 0; i < in.size(); ++i) {
            RGBA want = in[i];
            // The pair without alpha drops it when packing, and unpacking returns opaque pixels.
            if (!tc.alpha) want.a = 255;
            EXPECT_TRUE(near(out[i], want, 3))
                << "mode " << tc.pack << " pixel " << i << ": " << out[i] << " want " << want;
        }
    }
}

TEST_F(SwizzleTest, OutputSizes) {
    const struct {
        int64_t mode;
        gfx::Size in, out;
    } cases[] = {{0, {1920, 1080}, {1920, 1080}}, {12, {7, 5}, {7, 5}},
                 {13, {1921, 1080}, {961, 1080}}, {14, {960, 1080}, {1920, 1080}},
                 {15, {1920, 1080}, {3840, 720}}, {15, {640, 720}, {1280, 480}},
                 {16, {1920, 1080}, {960, 1620}}, {16, {1921, 1080}, {961, 1620}}};
    for (const auto& tc : cases) {
        node->setSwizzleMode(tc.mode);
        EXPECT_EQ(node->defaultOutputSizeGivenInputSize(tc.in), tc.out) << tc.mode;
    }
    // The copy size replaces the input size before the mode's own rule applies: 100x50 is then
    // halved in width by mode 13, giving 50x50.
    node->setSwizzleMode(13);
    node->setCopyAndResize(true);
    node->setCopySize({100, 50});
    EXPECT_EQ(node->defaultOutputSizeGivenInputSize({1920, 1080}), (gfx::Size{50, 50})) << "copySize drives the size";
    EXPECT_STREQ(SwizzleNode::shaderNameForMode(0), SwizzleNode::shaderNameForMode(1));
    // Mode 16 is the last; one past it has no shader name.
    EXPECT_EQ(SwizzleNode::shaderNameForMode(17), nullptr);
}

TEST_F(SwizzleTest, FlipResizeBlackFlagAndFailures) {
    const Pixels in = pattern(4, 2);
    Ref<KXBuffer> input = texture(4, 2, in);
    // The mode that leaves colours alone, so whatever changes below comes from the flags.
    node->setSwizzleMode(SwizzleNode::kRGBAtoRGBA);

    node->setCopyAndFlip(true);
    Pixels out = read(node->allocBufferBySwizzlingThisBuffer(input));
    // With two rows, output row 0 must be input row 1; nothing is recoloured, so the bytes match
    // exactly.
    EXPECT_EQ(at(out, 4, 1, 0), at(in, 4, 1, 1)) << "flipped on the way";
    node->setCopyAndFlip(false);

    node->setBlackFlag(true);
    out = read(node->allocBufferBySwizzlingThisBuffer(input));
    const RGBA p = at(in, 4, 1, 0);
    // The black flag gives the picture laid over black: colour multiplied by alpha, and an opaque
    // result.
    EXPECT_TRUE(near(at(out, 4, 1, 0),
                     bytes({p.r / 255.0 * p.a / 255.0, p.g / 255.0 * p.a / 255.0, p.b / 255.0 * p.a / 255.0, 1.0}), 2));
    node->setBlackFlag(false);

    node->setCopyAndResize(true);
    node->setCopySize({8, 4});
    Ref<KXBuffer> resized = node->allocBufferBySwizzlingThisBuffer(input);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), (gfx::Size{8, 4}));
    node->setCopyAndResize(false);

    // A caller's own output must have the size the node works out, here 4x2.
    Ref<KXBuffer> wrong = pool->allocBGRTexSized({3, 3});
    EXPECT_FALSE(node->allocBufferBySwizzlingThisBuffer(input, wrong)) << "an output of the wrong size";
    Ref<KXBuffer> empty = input->copy();
    // An empty source rectangle leaves nothing to draw, so the call returns null and logs it.
    empty->setSrcRect({0, 0, 0, 0});
    {
        logging::Capture log;
        EXPECT_FALSE(node->allocBufferBySwizzlingThisBuffer(empty));
        EXPECT_TRUE(log.contains("\t\terr: failed to swizzle! allocBufferBySwizzlingThisBuffer"));
    }
    {
        // Taken before the unknown mode is set, to compare with afterwards.
        const std::string loaded = node->isfScene()->filePath();
        logging::Capture log;
        node->setSwizzleMode(17);
        EXPECT_TRUE(log.contains("\t\terr: couldn't find swizzle ISF resource for mode 17 in _createSwizzleScene"));
        EXPECT_EQ(node->isfScene()->filePath(), loaded) << "the previous shader stays loaded";
    }
    // Comes last, since the node has no context from here on and can swizzle nothing more.
    node->prepareToBeDeleted();
    EXPECT_FALSE(node->CGLContextObj());
    EXPECT_FALSE(node->allocBufferBySwizzlingThisBuffer(input));
}

// ---- ISF includes

TEST_F(GLKitTest, ISFFilesTakeIncludesFromBesideThemAndRefuseBadOnes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(paths::homeFolder()) / "isf-includes";
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    const std::string header = "/*{ \"INPUTS\": [] }*/\n";
    write("Colour.glsl", "vec4 shared() { return vec4(1.0, 0.0, 0.0, 1.0); }");
    // The spaces before the include are deliberate: an indented line must be accepted too.
    write("Good.fs", header + "  #include \"Colour.glsl\"\nvoid main() { gl_FragColor = shared(); }\n");
    fs::create_directories(dir.parent_path() / "outside");
    // A readable, valid file, so the include that climbs out of the folder can only be refused for
    // its path and not because the file is absent.
    std::ofstream(dir.parent_path() / "outside" / "Colour.glsl") << "vec4 shared() { return vec4(0.0); }";

    auto scene = ISFGLScene::initWithSharedContext(ctx, GLScene::defaultPixelFormat(), {2, 2});
    ASSERT_TRUE(scene->useFile((dir / "Good.fs").string()));
    Ref<KXBuffer> out = pool->allocBGRTexSized({2, 2});
    ASSERT_TRUE(scene->renderToBuffer(out, {2, 2}));
    EXPECT_EQ(at(read(out), 2, 1, 1), (RGBA{255, 0, 0, 255})) << "the included function was compiled in";

    const struct {
        const char* line;
        const char* log;
    } bad[] = {
        {"#include \"Missing.glsl\"", "couldn't read include Missing.glsl"},
        {"#include \"../outside/Colour.glsl\"", "bad include line"},
        {"#include \".hidden\"", "bad include line"},
        {"#include <Colour.glsl>", "bad include line"},
        {"#include \"Colour.glsl\" trailing", "bad include line"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.line);
        // Without its include, shared() is undeclared and the shader could fail for that reason
        // alone; the log check below ties the refusal to the include line itself.
        write("Bad.fs", header + c.line + "\nvoid main() { gl_FragColor = shared(); }\n");
        logging::Capture log;
        EXPECT_FALSE(scene->useFile((dir / "Bad.fs").string()));
        EXPECT_TRUE(log.contains(c.log));
        EXPECT_EQ(scene->filePath(), (dir / "Good.fs").string()) << "the previous file stays loaded";
    }
}

// ---- IMG_THIS_PIXEL

// An image at the render's size is read texel for texel; whatever its target, crop and flip,
// each fragment gets the texel the normalised read gives it. Crops at an edge are read on their
// own ways: from the origin, and flipped ones that end at the texture's top row or below it.
TEST_F(GLKitTest, ThisPixelReadsTheFragmentsOwnTexelOfTheCroppedImage) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(paths::homeFolder()) / "this-pixel" / "ThisPixel.fs";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "/*{ \"INPUTS\": [ { \"NAME\": \"inputImage\", \"TYPE\": \"image\" } ] }*/\n"
                           "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage); }\n";
    auto scene = ISFGLScene::initWithSharedContext(ctx, GLScene::defaultPixelFormat(), {2, 2});
    ASSERT_TRUE(scene->useFile(file.string()));
    constexpr int kW = 5, kH = 4;
    Pixels in;
    // Red encodes the column and green the row, so a mismatch tells which texel was read instead.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) in.push_back({uint8_t(10 + 40 * x), uint8_t(20 + 50 * y), 77, 255});
    const struct {
        GLenum target;
        gfx::Rect crop;
        bool flipped;
    } cases[] = {
        {GL_TEXTURE_RECTANGLE, {0, 0, kW, kH}, false}, {GL_TEXTURE_RECTANGLE, {0, 0, kW, kH}, true},
        {GL_TEXTURE_2D, {0, 0, kW, kH}, false},        {GL_TEXTURE_2D, {0, 0, kW, kH}, true},
        {GL_TEXTURE_RECTANGLE, {1, 1, 3, 2}, false},   {GL_TEXTURE_RECTANGLE, {1, 1, 3, 2}, true},
        {GL_TEXTURE_2D, {2, 1, 3, 3}, false},          {GL_TEXTURE_2D, {2, 1, 3, 3}, true},
        {GL_TEXTURE_RECTANGLE, {0, 0, 3, 2}, false},   {GL_TEXTURE_2D, {0, 1, 5, 3}, false},
        {GL_TEXTURE_RECTANGLE, {0, 1, 5, 3}, true},    {GL_TEXTURE_2D, {0, 1, 5, 3}, true},
        {GL_TEXTURE_RECTANGLE, {0, 0, 5, 3}, true},    {GL_TEXTURE_2D, {0, 0, 4, 3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.target == GL_TEXTURE_2D ? "2-D " : "rectangle ") << c.crop.x() << ","
                                        << c.crop.y() << " " << c.crop.width() << "x" << c.crop.height()
                                        << (c.flipped ? " flipped" : ""));
        Ref<KXBuffer> image = texture(kW, kH, in, c.target);
        ASSERT_TRUE(image);
        image->setSrcRect(c.crop);
        image->setFlipped(c.flipped);
        scene->setFilterInputImageBuffer(image);
        const int w = int(c.crop.width()), h = int(c.crop.height());
        // The output takes the crop's size, so one fragment stands for one texel of the crop.
        Ref<KXBuffer> out = pool->allocBGRTexSized(c.crop.size);
        ASSERT_TRUE(scene->renderToBuffer(out, c.crop.size));
        const Pixels got = read(out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Flipping mirrors rows within the crop, not within the whole texture. For a crop
                // at y = 1 with height 2, output rows 0 and 1 read texture rows 2 and 1 when
                // flipped, 1 and 2 otherwise.
                const int row = int(c.crop.y()) + (c.flipped ? h - 1 - y : y);
                EXPECT_EQ(at(got, w, x, y), at(in, kW, int(c.crop.x()) + x, row)) << "at " << x << "," << y;
            }
    }
}

// ---- blit copy

TEST_F(GLKitTest, BlitCopiesTheSourceRectangle) {
    Pixels pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) pixels.push_back({uint8_t(x), uint8_t(y * 3), uint8_t(x ^ y), 255});
    Ref<KXBuffer> source = texture(128, 64, pixels);
    // The fractional origin is cut down, not rounded: the copy starts at column 10, as the pixel
    // checks below expect.
    source->setSrcRect({10.7, 0, 100, 50});
    source->setFlipped(true);
    auto node = BufferCopyByFBOBlitNode::initWithSharedContext(ctx, GLScene::defaultPixelFormat());
    ASSERT_TRUE(node);
    logging::Capture log;
    Ref<KXBuffer> copy = node->copyToNewBuffer(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(log.count("\t\tsrcRect is, (10.70,0.00) : 100.00x50.00"), 1u);
    EXPECT_EQ(copy->size(), (gfx::Size{100, 50}));
    // The flip is passed on as a flag and the rows stay in their stored order, so row y of the
    // copy is compared with row y of the source.
    EXPECT_TRUE(copy->flipped());
    const Pixels out = read(copy);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {50, 49}})
        EXPECT_EQ(at(out, 100, x, y), at(pixels, 128, 10 + x, y)) << x << "," << y;

    // Describes a texture without ever giving it a GL name, so the read framebuffer has nothing to
    // attach and the copy must return null.
    Ref<KXBuffer> unreadable = KXBuffer::initWithPool(pool);
    unreadable->descriptorPtr()->type = KXBufferType_Tex;
    unreadable->descriptorPtr()->target = GL_TEXTURE_RECTANGLE;
    unreadable->setSrcRect({0, 0, 4, 4});
    EXPECT_FALSE(node->copyToNewBuffer(unreadable)) << "nothing copied is no copy";
    EXPECT_TRUE(log.contains("err with blit read FBO (OpenGL Error 8CD7)")) << "no attachment";

    // A missing pixel format still yields a node, but one with no context that copies nothing; a
    // missing shared context yields no node at all.
    auto noContext = BufferCopyByFBOBlitNode::initWithSharedContext(ctx, nullptr);
    ASSERT_TRUE(noContext);
    EXPECT_FALSE(noContext->context());
    EXPECT_FALSE(noContext->copyToNewBuffer(source));
    EXPECT_FALSE(BufferCopyByFBOBlitNode::initWithSharedContext(nullptr, GLScene::defaultPixelFormat()));
    EXPECT_TRUE(log.contains("\t\terr: initWithSharedContext - BAIL"));
    node->render();
    EXPECT_TRUE(log.contains("\t\tERRR: should be overridden! render"));
}

// ---- histogram

TEST(ISFGLHistoSceneTest, VerticesOfARectangle) {
    // One vertex per pixel, row by row, so index 1 * 4 + 3 is column 3 of row 1. Positions count
    // from zero whatever the origin, while the texture coordinates add it: position (3,1) reads at
    // (4,3).
    const auto v = ISFGLHistoScene::verticesForRect({1, 2, 4, 2});
    ASSERT_EQ(v.size(), 8u);
    const auto& p = v[1 * 4 + 3];
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 0);
    EXPECT_FLOAT_EQ(p.s, 1 + 0.75f * 4);
    EXPECT_FLOAT_EQ(p.t, 2 + 0.5f * 2);
}

TEST_F(GLKitTest, HistogramCountsLumaBins) {
    auto scene = ISFGLHistoScene::initWithSharedContext(ctx, GLScene::defaultPixelFormat(), {256, 1});
    ASSERT_TRUE(scene);
    // One texel for each 8-bit luma value.
    Ref<KXBuffer> bins = pool->allocBGRTexSized({256, 1});
    // Rendering without an input succeeds and leaves opaque black, that is, empty bins.
    EXPECT_TRUE(scene->renderToBuffer(bins, {256, 1}));
    EXPECT_FALSE(scene->vbo()) << "no input image, no points";
    EXPECT_EQ(at(read(bins), 256, 0, 0), (RGBA{0, 0, 0, 255}));

    const RGBA black{0, 0, 0, 255}, white{255, 255, 255, 255}, grey{128, 128, 128, 255};
    Ref<KXBuffer> image = texture(4, 2, {black, white, grey, black, grey, white, grey, black});
    scene->setFilterInputImageBuffer(image);
    ASSERT_TRUE(scene->renderToBuffer(bins, {256, 1}));
    Pixels out = read(bins);
    // The red byte is the count itself: three black, three grey and two white pixels land in bins
    // 0, 128 and 255.
    EXPECT_EQ(at(out, 256, 0, 0).r, 3);
    EXPECT_EQ(at(out, 256, 128, 0).r, 3);
    EXPECT_EQ(at(out, 256, 255, 0).r, 2);
    EXPECT_EQ(at(out, 256, 64, 0).r, 0);

    Ref<KXBuffer> vbo = scene->vbo();
    ASSERT_TRUE(vbo);
    image->setSrcRect({0, 0, 4, 2});
    Ref<KXBuffer> moved = image->copy();
    moved->setSrcRect({0, 1, 4, 1});  // one row: a new size
    scene->setFilterInputImageBuffer(moved);
    ASSERT_TRUE(scene->renderToBuffer(bins, {256, 1}));
    EXPECT_NE(scene->vbo(), vbo) << "a new size, a new vertex buffer";
    vbo = scene->vbo();
    Ref<KXBuffer> shifted = image->copy();
    // Same size as the last rectangle but the other row, so the vertex buffer is reused while its
    // coordinates have to change.
    shifted->setSrcRect({0, 0, 4, 1});
    scene->setFilterInputImageBuffer(shifted);
    ASSERT_TRUE(scene->renderToBuffer(bins, {256, 1}));
    EXPECT_EQ(scene->vbo(), vbo) << "the same size keeps the buffer";
    EXPECT_EQ(vbo->srcRect(), (gfx::Rect{0, 0, 4, 1}));
    out = read(bins);
    // Row 0 is black, white, grey, black. Coordinates left over from row 1, which is grey, white,
    // grey, black, would swap the black and grey counts.
    EXPECT_EQ(at(out, 256, 0, 0).r, 2);
    EXPECT_EQ(at(out, 256, 128, 0).r, 1);
    EXPECT_EQ(at(out, 256, 255, 0).r, 1);
}

// ---- the recipe scene's pass

TEST_F(GLKitTest, RecipeScenePass) {
    auto scene = GLKitCIGLScene::initWithSharedContext(nullptr, {4, 4});
    ASSERT_TRUE(scene);
    Ref<KXBuffer> target = pool->allocBGRTexSized({4, 4});
    Ref<KXBuffer> layer = solid(4, 4, {10, 200, 30, 255});
    auto recipe = GLSLCompRecipe::initWithBuffer(layer, "");
    EXPECT_TRUE(scene->renderRecipeMSAA(recipe, 1, target->name(), true)) << "multisampled";
    EXPECT_TRUE(near(at(read(target), 4, 2, 2), {10, 200, 30, 255}, 1));
    EXPECT_FALSE(scene->renderRecipe(nullptr, 0, target->name())) << "no recipe, nothing drawn";
    scene->renderBlackFrame();

    // Set only after a pass has succeeded, so the failure below comes from the exception alone.
    scene->setRecipeExecutionHook([] { throw std::runtime_error("boom"); });
    {
        logging::Capture log;
        EXPECT_FALSE(scene->renderRecipe(recipe, 0, target->name()));
        EXPECT_TRUE(log.contains("\t\tERR: caught exception in renderRecipe"));
        EXPECT_TRUE(log.contains("\t\texception was boom"));
    }
    // The texture names used for a pass must be back at 0 even when it ends in an exception.
    EXPECT_EQ(scene->tex(), 0u);
    EXPECT_EQ(scene->colorMSAA(), 0u);
    bool locked = false;
    // Tried from another thread, because a lock still held by this one could let its own thread in
    // again. The join comes before locked is read, so a plain bool will do.
    std::thread([&] {
        if (scene->context()->tryLock()) {
            locked = true;
            scene->context()->unlock();
        }
    }).join();
    EXPECT_TRUE(locked) << "the context lock is given up after an exception";
    // With the hook gone, the last refusal can only come from the deletion.
    scene->setRecipeExecutionHook(nullptr);

    scene->prepareToBeDeleted();
    EXPECT_FALSE(scene->renderRecipe(recipe, 0, target->name())) << "a deleted scene renders nothing";
}

}  // namespace
