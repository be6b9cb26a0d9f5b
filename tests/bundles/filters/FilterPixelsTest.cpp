// Every filter of the module renders a small fixture within a tolerance of a reference computed
// here from the filter's formula: one row with the values a new filter has, one with an edge
// setting.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "tests/bundles/filters/TintworksTestSupport.h"
#include "tests/platform/coreimage/CoreImageTestSupport.h"

using namespace citest;

namespace {

// References, render rectangles and row parameters are all written for this size. The KXZoom row
// uses (4, 3) because that is the middle of 8 x 6, LayerPosition's (5, 3) is one pixel right of
// it, and the new Crop_KX rectangle misses the image because it starts at y = 40. Changing W or H
// means reworking those rows too.
constexpr int W = 8, H = 6;
// Also stands for whatever lies outside an image, so a reference that samples past the edge and a
// filter that leaves a pixel empty are compared as the same four zeros.
const RGBA kClear{0, 0, 0, 0};

// Bilinear between texel centres, with transparent texels all round the image.
RGBA bilinear(const Pixels& p, double x, double y) {
    // The centre of texel i lies at i + 0.5, so half a pixel is taken off first. For x = 4.25, u
    // is 3.75, i0 is 3 and fu is 0.75: one quarter of texel 3 and three quarters of texel 4. For x
    // = 4.5 the result is texel 4 alone.
    const double u = x - 0.5, v = y - 0.5;
    // The floor matters left of the first centre. u = -0.25 must give i0 = -1 and fu = 0.75, which
    // blends in the clear texel outside; a bare int cast would give 0 and a negative weight.
    const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
    const double fu = u - i0, fv = v - j0;
    // The bounds are tested before p.at is reached, so i0 + 1 at the far edge and points far
    // outside, such as 50 in the level 0.01 row, never index the pixels.
    auto texel = [&](int i, int j) { return i < 0 || j < 0 || i >= p.width || j >= p.height ? kClear : p.at(i, j); };
    RGBA out{};
    // The four weights add up to 1 and alpha is blended like the colours. As the values are
    // premultiplied, mixing with a clear texel fades a pixel without changing its hue.
    for (int c = 0; c < 4; ++c)
        out[size_t(c)] = (1 - fu) * (1 - fv) * texel(i0, j0)[size_t(c)] + fu * (1 - fv) * texel(i0 + 1, j0)[size_t(c)] +
                         (1 - fu) * fv * texel(i0, j0 + 1)[size_t(c)] + fu * fv * texel(i0 + 1, j0 + 1)[size_t(c)];
    return out;
}

// Alpha is ignored, so the caller decides what is measured. The duotone references pass an
// unpremultiplied colour, while the mask references pass the premultiplied one, where a
// translucent mask pixel counts as darker and lets less through.
double lumaOf(const RGBA& c) { return luma(c[0], c[1], c[2]); }

// Second image for the two-image filters: a different pattern, partly transparent.
Pixels second() {
    // Each colour is a fraction of the alpha (at most 0.9, 0.3 and 7/8), so no channel exceeds it
    // and the pixels are valid premultiplied colours. Red changes with y and blue with x, which
    // makes a swapped axis visible.
    return generate(W, H, [](int x, int y) {
        const double a = q8(y < 2 ? 0.5 : 1.0);
        return RGBA{q8(0.9 * a * double(H - y) / H), q8(0.3 * a), q8(a * double(x) / W), a};
    });
}

// One rendering of one filter. The entries are filled by position, so a row that needs its own
// tolerance has to spell out twoImages and opaque before it.
struct Row {
    const char* filter;
    const char* label;
    // Set on the filter before rendering. Keys left out keep the value the filter was created
    // with, so an empty map tests exactly those values.
    std::map<std::string, CIValue> params;
    // The reference at pixel (x, y) from the input a and second image b; nullopt where the
    // formula sits on a step (8-bit input can land on either side).
    std::function<std::optional<RGBA>(const Pixels& a, const Pixels& b, int x, int y)> reference;
    bool twoImages = false;  // "inputBackgroundImage" (or "maskImage" for the masks) gets b
    bool opaque = false;     // the fixture without transparency
    // The largest difference allowed in a single channel, on the 0...1 scale. Rounding to 8 bits
    // grows when a colour is divided by a small alpha or multiplied by a contrast, and several
    // rows of that kind allow more.
    double tolerance = 2.5 / 255;
};

using Ref4 = std::optional<RGBA>;

// A premultiplied colour scaled by an opacity clamped to 0...1.
Ref4 maskedBy(RGBA c, double opacity) {
    // Alpha is scaled along with the colours, which keeps the result premultiplied. At opacity
    // 0.4, red 0.5 with alpha 1 becomes 0.2 with alpha 0.4.
    for (double& v : c) v *= std::clamp(opacity, 0.0, 1.0);
    return c;
}

// Colour filters work on the unpremultiplied colour and premultiply again.
Ref4 onColour(const RGBA& c, const std::function<RGBA(RGBA u)>& f) { return premultiply(clamp01(f(unpremultiply(c)))); }

// The table is built on the first call and kept for the process. Several rows of one filter are
// fine, but a row for a filter not yet listed also changes the number of distinct names that
// EveryFilterMatchesItsFormula expects.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"Bright", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"Bright",
         "+0.3",
         {{"bright", 0.3}},
         [](auto& a, auto&, int x, int y) {
             // The sum may pass 1 here because onColour clamps before it premultiplies: 0.9
             // becomes 1.2, then 1, and at alpha 0.5 the stored value is 0.5.
             return onColour(a.at(x, y), [](RGBA u) { return RGBA{u[0] + 0.3, u[1] + 0.3, u[2] + 0.3, u[3]}; });
         }},
        {"Contrast", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"Contrast",
         "-4",
         {{"contrast", -4.0}},
         [](auto& a, auto&, int x, int y) {
             // A negative contrast mirrors the colour about 0.5: 0.6 gives 0.1 * -4 + 0.5 = 0.1,
             // and 0.25 gives 1.5, clamped to 1. An input error is multiplied by four as well,
             // hence the wider tolerance of this row.
             return onColour(a.at(x, y), [](RGBA u) {
                 for (int c = 0; c < 3; ++c) u[size_t(c)] = (u[size_t(c)] - 0.5) * -4 + 0.5;
                 return u;
             });
         },
         false,
         false,
         5.0 / 255},
        {"KXColorControls", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"KXColorControls",
         "grey, contrast 2, brightness 0.1",
         {{"saturation", 0.0}, {"contrast", 2.0}, {"brightness", 0.1}},
         [](auto& a, auto&, int x, int y) {
             // Saturation 0 turns the colour into its luma first, then contrast and brightness
             // follow in that order. Luma 0.4 gives -0.1 * 2 + 0.5 + 0.1 = 0.4; adding the
             // brightness before the contrast would give 0.5.
             return onColour(a.at(x, y), [](RGBA u) {
                 const double l = luma(u[0], u[1], u[2]);
                 const double v = (l - 0.5) * 2 + 0.5 + 0.1;
                 return RGBA{v, v, v, u[3]};
             });
         },
         false,
         false,
         4.0 / 255},
        {"BWDuotone",
         "new",
         {},
         [](auto& a, auto&, int x, int y) -> Ref4 {
             // The luma is taken from the unpremultiplied colour, so a translucent bright pixel
             // still turns white instead of being pushed under the threshold by its alpha.
             const RGBA u = unpremultiply(a.at(x, y));
             const double l = lumaOf(u);
             // Within 0.02 of the threshold a rounding step could turn white into black, a
             // difference of 1 that no tolerance would cover, so such pixels are left out.
             if (std::abs(l - 0.5) < 0.02) return std::nullopt;
             return premultiply({l >= 0.5 ? 1.0 : 0.0, l >= 0.5 ? 1.0 : 0.0, l >= 0.5 ? 1.0 : 0.0, u[3]});
         }},
        {"BWDuotone",
         "range 0",
         {{"range", 0.0}},
         [](auto& a, auto&, int x, int y) {
             // Luma cannot fall below 0, and a luma equal to the range counts as bright, so all
             // pixels turn white and none needs skipping. Only the alpha still comes from the
             // input.
             return Ref4(premultiply({1, 1, 1, a.at(x, y)[3]}));
         }},
        {"TwoColorDuotone",
         "new",
         {},
         [](auto& a, auto&, int x, int y) -> Ref4 {
             // Unlike BWDuotone, the chosen colour brings its own alpha. With preserveAlpha off,
             // the result is opaque green or red even where the input is transparent.
             const double l = lumaOf(unpremultiply(a.at(x, y)));
             if (std::abs(l - 0.5) < 0.02) return std::nullopt;
             return l >= 0.5 ? RGBA{0, 1, 0, 1} : RGBA{1, 0, 0, 1};
         }},
        {"TwoColorDuotone",
         "preserve alpha, range 1, translucent low colour",
         {{"preserveAlpha", true}, {"range", 1.0}, {"lowColor", CIColor::colorWithRed(0, 0, 1, 0.2)}},
         [](auto& a, auto&, int x, int y) -> Ref4 {
             // With the range at 1 the low colour is expected everywhere. The input's alpha
             // replaces the 0.2 of lowColor, so at alpha 0.5 the result is blue 0.5 with alpha
             // 0.5.
             return premultiply({0, 0, 1, a.at(x, y)[3]});
         }},
        {"ChannelSlide", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"ChannelSlide",
         "offsets 0.5, 1.001, 0, 0.25",
         {{"rOffset", 0.5}, {"gOffset", 1.001}, {"aOffset", 0.25}},
         [](auto& a, auto&, int x, int y) -> Ref4 {
             RGBA u = unpremultiply(a.at(x, y));
             // In the order r, g, b, a, and to be kept equal to the parameters above. bOffset is
             // not set there, so it relies on a new filter starting at 0.
             const double offsets[4] = {0.5, 1.001, 0, 0.25};
             for (int c = 0; c < 4; ++c) {
                 // A sum above 1 wraps once: 0.7 + 0.5 gives 0.2, while exactly 1 would stay 1.
                 // Sums within 0.01 of 1 sit on that jump and drop the whole pixel, which includes
                 // a green of 0, as 0 + 1.001 is that close.
                 double v = u[size_t(c)] + offsets[c];
                 if (std::abs(v - 1.0) < 0.01) return std::nullopt;
                 u[size_t(c)] = std::clamp(v > 1 ? v - 1 : v, 0.0, 1.0);
             }
             // The alpha has been slid too, and the colour is premultiplied by the new one: an
             // opaque pixel ends with alpha 1.25 - 1 = 0.25.
             return premultiply(u);
         },
         false,
         false,
         4.0 / 255},
        {"Invert",
         "new",
         {},
         [](auto& a, auto&, int x, int y) {
             // Inverting the premultiplied value would break the pixel. Red 0.25 at alpha 0.5 is
             // really 0.5, inverts to 0.5 and is stored as 0.25 again, whereas 1 - 0.25 = 0.75
             // would exceed the alpha.
             return onColour(a.at(x, y), [](RGBA u) { return RGBA{1 - u[0], 1 - u[1], 1 - u[2], u[3]}; });
         }},
        {"FadeToBlack",
         "new",
         {},
         [](auto& a, auto&, int x, int y) {
             // Black needs no premultiplying, since zero times any alpha is zero; the shape of the
             // image survives in its alpha alone.
             return Ref4(RGBA{0, 0, 0, a.at(x, y)[3]});
         }},
        {"KXFilterAlpha", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"KXFilterAlpha",
         "0.4",
         {{"alphaNumber", 0.4}},
         [](auto& a, auto&, int x, int y) { return maskedBy(a.at(x, y), 0.4); }},
        {"KXFilterFullAlpha",
         "new",
         {},
         [](auto& a, auto&, int x, int y) {
             // The alpha is divided out before it is replaced: red 0.2 at alpha 0.5 becomes 0.4 at
             // alpha 1. Setting the alpha alone would leave translucent pixels too dark.
             RGBA u = unpremultiply(a.at(x, y));
             u[3] = 1;
             return Ref4(u);
         },
         false,
         false,
         4.0 / 255},
        {"UnPremultiply",
         "new",
         {},
         [](auto& a, auto&, int x, int y) { return Ref4(unpremultiply(a.at(x, y))); },
         false,
         false,
         4.0 / 255},
        {"AlphaMask",
         "new",
         {},
         [](auto& a, auto& b, int x, int y) { return maskedBy(a.at(x, y), lumaOf(b.at(x, y))); },
         true},
        {"AlphaMask",
         "contrast -2, offset 0.25",
         {{"contrast", -2.0}, {"offset", 0.25}},
         [](auto& a, auto& b, int x, int y) {
             // Contrast turns about 0.5 and the offset is added afterwards. A black mask pixel
             // gives 1 + 0.5 + 0.25 = 1.75, which maskedBy clamps to 1, and a white one gives
             // -0.25, clamped to 0, so this setting inverts the mask.
             return maskedBy(a.at(x, y), (lumaOf(b.at(x, y)) - 0.5) * -2 + 0.5 + 0.25);
         },
         true},
        {"LayerMask",
         "mask of the input's size",
         {},
         [](auto& a, auto& b, int x, int y) { return maskedBy(a.at(x, y), lumaOf(b.at(x, y))); },
         true},
        {"ChromaMask",
         "new (range 0: only the key itself)",
         {},
         [](auto& a, auto&, int x, int y) {
             // A new filter's key is black, and at range 0 only an exact match is removed. The
             // channels are not negative, so their sum is 0 only when all three are.
             const RGBA u = unpremultiply(a.at(x, y));
             return Ref4(u[0] + u[1] + u[2] == 0 ? kClear : a.at(x, y));
         }},
        {"ChromaMask",
         "key red, range 0.45",
         {{"keyColor", CIColor::colorWithRed(1, 0, 0, 0.3)}, {"range", 0.45}},
         [](auto& a, auto&, int x, int y) -> Ref4 {
             const RGBA u = unpremultiply(a.at(x, y));
             // Dividing by the square root of 3 makes the distance from black to white 1. Against
             // the red key, (0.5, 0, 0) lies at 0.289 and is cut, while black lies at 0.577 and
             // stays. The key's alpha of 0.3 plays no part.
             const double d = std::sqrt((u[0] - 1) * (u[0] - 1) + u[1] * u[1] + u[2] * u[2]) / std::sqrt(3.0);
             if (std::abs(d - 0.45) < 0.01) return std::nullopt;
             return d <= 0.45 ? kClear : a.at(x, y);
         }},
        {"AddModulus",
         "two images",
         {},
         [](auto& a, auto& b, int x, int y) -> Ref4 {
             const RGBA p = a.at(x, y), q = b.at(x, y);
             // The usual coverage of two layers: alphas of 0.5 and 0.5 give 0.75.
             const double alpha = p[3] + q[3] - p[3] * q[3];
             RGBA out{0, 0, 0, alpha};
             for (int c = 0; c < 3; ++c) {
                 double s = p[size_t(c)] + q[size_t(c)];
                 if (std::abs(s - 1) < 0.01) return std::nullopt;
                 // The premultiplied sum wraps once above 1, so 0.7 + 0.6 gives 0.3, and is then
                 // held to the alpha. Two values of 0.4 at alpha 0.5 add up to 0.8 but end at
                 // 0.75, as a premultiplied colour may not exceed its alpha.
                 out[size_t(c)] = std::min(s > 1 ? s - 1 : s, alpha);
             }
             return out;
         },
         true},
        {"Luma",
         "two images",
         {},
         [](auto& a, auto& b, int x, int y) {
             const RGBA p = a.at(x, y), q = b.at(x, y);
             // The input's own brightness is the mixing weight. It is measured on the
             // premultiplied colour, so a clear pixel gives k = 0 and shows the background
             // unchanged.
             const double k = std::clamp(lumaOf(p), 0.0, 1.0);
             RGBA out;
             for (int c = 0; c < 4; ++c) out[size_t(c)] = p[size_t(c)] * k + q[size_t(c)] * (1 - k);
             return Ref4(out);
         },
         true},
        {"SourceAtop_KX",
         "two images",
         {},
         [](auto& a, auto& b, int x, int y) {
             const RGBA p = a.at(x, y), q = b.at(x, y);
             // The alpha is the background's alone: the input shows only where the background has
             // coverage and adds none. An opaque red of 0.8 over a background of alpha 0.5
             // contributes 0.4.
             RGBA out{0, 0, 0, q[3]};
             for (int c = 0; c < 3; ++c) out[size_t(c)] = p[size_t(c)] * q[3] + q[size_t(c)] * (1 - p[3]);
             return Ref4(out);
         },
         true},
        {"Crop_KX",
         "new (0, 40, 320, 200): all of the top rows are cut",
         {},
         [](auto&, auto&, int, int) { return Ref4(kClear); }},
        {"Crop_KX",
         "(2, 1, 3, 4)",
         {{"center", CIVector::vectorWithXYZW(2, 1, 3, 4)}},
         [](auto& a, auto&, int x, int y) { return Ref4(x >= 2 && x < 5 && y >= 1 && y < 5 ? a.at(x, y) : kClear); }},
        {"FlipH", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(W - 1 - x, y)); }},
        {"FlipV", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, H - 1 - y)); }},
        {"KXZoom", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"KXZoom",
         "level 2 about (4, 3)",
         {{"level", 2.0}, {"center", CIVector::vectorWithXY(4, 3)}},
         [](auto& a, auto&, int x, int y) { return Ref4(bilinear(a, 4 + (x + 0.5 - 4) / 2, 3 + (y + 0.5 - 3) / 2)); },
         false,
         true,
         3.0 / 255},
        {"KXZoom",
         "level 0.01: nearly all outside",
         {{"level", 0.01}, {"center", CIVector::vectorWithXY(0, 0)}},
         [](auto& a, auto&, int x, int y) { return Ref4(bilinear(a, (x + 0.5) / 0.01, (y + 0.5) / 0.01)); }},
        {"XYZoom", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"XYZoom",
         "2 across, 0.5 up, about the corner",
         {{"levelX", 2.0}, {"levelY", 0.5}, {"center", CIVector::vectorWithXY(0, 0)}},
         [](auto& a, auto&, int x, int y) { return Ref4(bilinear(a, (x + 0.5) / 2, (y + 0.5) / 0.5)); },
         false,
         true,
         3.0 / 255},
        {"LayerPosition", "new (150, 150) moves it all out", {}, [](auto&, auto&, int, int) { return Ref4(kClear); }},
        {"LayerPosition",
         "middle to (5, 3): one pixel right",
         {{"center", CIVector::vectorWithXY(5, 3)}},
         [](auto& a, auto&, int x, int y) { return Ref4(x >= 1 ? a.at(x - 1, y) : kClear); }},
        {"FrameHoldManual", "new", {}, [](auto& a, auto&, int x, int y) { return Ref4(a.at(x, y)); }},
        {"FrameHoldManual",
         "offset (3, 2) wraps round",
         {{"offset", CIVector::vectorWithXY(3, 2)}},
         [](auto& a, auto&, int x, int y) { return Ref4(a.at((x + 3) % W, (y + 2) % H)); }},
    };
    return table;
}

class FilterPixelsTest : public CITest {
protected:
    // Loading the module does not register Crop_KX, which needs its class initialised. Without
    // that step filterWithName returns null for it and the tests that use it fail. A fatal failure
    // here keeps the test body from running.
    void SetUp() override {
        CITest::SetUp();
        ASSERT_TRUE(twtest::loadModule());
        twtest::initializeClass(twtest::loadModule(), "Crop_KX");
    }
};

// Each row gets a new filter, so no parameter carries over from the row before. The images are set
// first, then the parameters, and the rendered pixels are compared with the row's reference
// channel by channel.
TEST_F(FilterPixelsTest, EveryFilterMatchesItsFormula) {
    // Being a set, it counts a filter once however many rows it has. The check after the loop
    // therefore notices a filter whose rows were all removed.
    std::set<std::string> covered;
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.filter) + ": " + row.label);
        auto filter = CIFilter::filterWithName(row.filter);
        ASSERT_TRUE(filter);
        const Pixels a = fixture(W, H, row.opaque), b = second();
        filter->setValue(image(a), kCIInputImageKey);
        if (row.twoImages) {
            // The masks describe a maskImage input in their attributes and the compositing filters
            // do not, so the attributes decide which key receives the second image.
            const bool mask = filter->inputKeys().size() > 1 && filter->attributes().has("maskImage");
            filter->setValue(image(b), mask ? "maskImage" : kCIInputBackgroundImageKey);
        }
        // setValue returns false for a key or kind of value it refuses, so a misspelled parameter
        // stops the test here instead of quietly rendering the created values.
        for (const auto& [key, value] : row.params) ASSERT_TRUE(filter->setValue(value, key)) << key;
        auto out = filter->outputImage();
        ASSERT_TRUE(out);
        // The rectangle is fixed and not taken from the output, so parts that a crop or a move has
        // emptied are read and compared as well.
        const Pixels got = read(out, {0, 0, W, H});
        ASSERT_EQ(got.px.size(), size_t(W * H));
        double most = 0;
        int compared = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                auto expected = row.reference(a, b, x, y);
                // Skipped pixels are not counted, and more than half of the 48 must remain.
                // Without that check a reference that returned nullopt everywhere would pass.
                if (!expected) continue;
                ++compared;
                for (int c = 0; c < 4; ++c)
                    most = std::max(most, std::abs(got.at(x, y)[size_t(c)] - (*expected)[size_t(c)]));
            }
        EXPECT_GT(compared, W * H / 2);
        EXPECT_LE(most, row.tolerance) << "largest difference " << most * 255 << "/255";
        covered.insert(row.filter);
    }
    // Strobe and the feedback filters have their own tests (their output depends on history).
    EXPECT_EQ(covered.size(), 27u - 3u);
}

// The input lies at (100, 50), so a filter that assumes an origin of (0, 0) shows up. The output's
// extent must equal the input's even when the content moves, as with LayerPosition's created
// centre of (150, 150).
TEST_F(FilterPixelsTest, GeometryKeepsTheInputsDomain) {
    const Pixels a = fixture();
    auto input = image(a)->imageByApplyingTransform(gfx::AffineTransform::translation(100, 50));
    for (const char* name : {"FlipH", "FlipV", "KXZoom", "XYZoom", "LayerPosition", "FrameHoldManual", "Crop_KX"}) {
        auto filter = CIFilter::filterWithName(name);
        ASSERT_TRUE(filter) << name;
        filter->setValue(input, kCIInputImageKey);
        // At the created level of 1 a zoom changes nothing and the extent would match anyway; at 5
        // the enlarged content reaches past the input and has to be cut back.
        if (std::string(name) == "KXZoom") filter->setValue(5.0, "level");
        EXPECT_EQ(filter->outputImage()->extent(), input->extent()) << name;
    }
    // Flips work within the extent wherever it lies.
    auto flip = CIFilter::filterWithName("FlipH");
    flip->setValue(input, kCIInputImageKey);
    // Both sides count from the corner of their own rectangle, so column 0 of the result, at x =
    // 100, must show column 7 of the fixture.
    EXPECT_LT(difference(read(flip->outputImage(), {100, 50, W, H}),
                         generate(W, H, [&](int x, int y) { return a.at(W - 1 - x, y); })),
              1.5 / 255);
}

// Which image is missing matters: without its input a filter gives nothing, but a mask or a
// background can stand in for itself or be absent with different results.
TEST_F(FilterPixelsTest, MissingImagesGiveTheFallbacks) {
    auto img = image(fixture());
    for (const char* name : {"Bright", "FlipH", "KXFilterAlpha", "AlphaMask", "ChromaMask"}) {
        auto filter = CIFilter::filterWithName(name);
        EXPECT_EQ(filter->outputImage(), nullptr) << name;
    }
    // The alpha mask without a mask gives its input.
    auto mask = CIFilter::filterWithName("AlphaMask");
    mask->setValue(img, kCIInputImageKey);
    // Compares the images themselves and not their pixels: the input has to come back as it is,
    // without another rendering step around it.
    EXPECT_EQ(mask->outputImage(), img);
    // The two inputs are not treated alike. The background alone is passed through, while an input
    // without a background gives no image at all.
    for (const char* name : {"AddModulus", "Luma", "SourceAtop_KX"}) {
        auto only = CIFilter::filterWithName(name);
        only->setValue(img, kCIInputBackgroundImageKey);
        EXPECT_EQ(only->outputImage(), img) << name;
        auto noBackground = CIFilter::filterWithName(name);
        noBackground->setValue(img, kCIInputImageKey);
        EXPECT_EQ(noBackground->outputImage(), nullptr) << name;
        // With both, the output covers the union of the two.
        auto both = CIFilter::filterWithName(name);
        both->setValue(img, kCIInputImageKey);
        // The background now spans 20 to 28 across and 10 to 16 up, apart from the input at 0 to 8
        // and 0 to 6. The union is one rectangle of 28 x 16 that includes the gap between them.
        both->setValue(img->imageByApplyingTransform(gfx::AffineTransform::translation(20, 10)),
                       kCIInputBackgroundImageKey);
        EXPECT_EQ(both->outputImage()->extent(), gfx::Rect(0, 0, 28, 16)) << name;
    }
}

TEST_F(FilterPixelsTest, LayerMaskStretchesTheMaskOverTheInput) {
    const Pixels a = fixture(W, H, true);
    // A 4 x 3 mask: white on the left half, black on the right.
    const Pixels small = generate(4, 3, [](int x, int) { return x < 2 ? RGBA{1, 1, 1, 1} : RGBA{0, 0, 0, 1}; });
    // The mask is stretched by two in both directions, so its white columns 0 and 1 cover columns
    // 0 to 3 of the input.
    const auto leftHalf = [&](int x, int y) { return x < 4 ? a.at(x, y) : kClear; };
    struct Case {
        const char* label;
        gfx::AffineTransform inputMove, maskMove;
    };
    // The same pixels are expected from all four cases: only the sizes of the two images count,
    // not where either lies.
    const Case cases[] = {
        {"both at the origin", {}, {}},
        {"input at (100, 50)", gfx::AffineTransform::translation(100, 50), {}},
        {"mask at (-30, 7)", {}, gfx::AffineTransform::translation(-30, 7)},
        {"both moved", gfx::AffineTransform::translation(100, 50), gfx::AffineTransform::translation(-30, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto input = image(a)->imageByApplyingTransform(c.inputMove);
        auto filter = CIFilter::filterWithName("LayerMask");
        filter->setValue(input, kCIInputImageKey);
        filter->setValue(image(small)->imageByApplyingTransform(c.maskMove), "maskImage");
        auto out = filter->outputImage();
        ASSERT_TRUE(out);
        // Reading over the input's own extent brings the result back to indices from 0, so one
        // reference serves the moved and the unmoved cases.
        const gfx::Rect at = input->extent();
        const Pixels got = read(out, at);
        // The mask's edge falls between columns 3 and 4, and the stretched mask fades out over
        // the outer half of its edge pixels: compare away from both.
        double most = 0;
        // Column 2 has its centre at 2.5, which falls on 1.25 in the mask, between two white
        // centres. Column 3 falls on 1.75 and already mixes in a quarter of black, and column 0 on
        // 0.25, where the mask fades into the clear surroundings.
        for (int y = 1; y < H - 1; ++y)
            for (int x : {1, 2, 5, 6})
                for (int ch = 0; ch < 4; ++ch)
                    most = std::max(most, std::abs(got.at(x, y)[size_t(ch)] - leftHalf(x, y)[size_t(ch)]));
        EXPECT_LE(most, 2.0 / 255);
    }
    // The alpha mask takes the same mask where it lies, unstretched.
    auto alpha = CIFilter::filterWithName("AlphaMask");
    alpha->setValue(image(a), kCIInputImageKey);
    alpha->setValue(image(small), "maskImage");
    const Pixels got = read(alpha->outputImage(), {0, 0, W, H});
    // Only mask columns 0 and 1 of rows 0 to 2 are white. Its black half and the area it does not
    // cover both have luma 0 and clear the input.
    EXPECT_LT(difference(got, generate(W, H, [&](int x, int y) { return x < 2 && y < 3 ? a.at(x, y) : kClear; })),
              2.0 / 255);
    // A mask without finite bounds leaves the input as it is.
    auto layer = CIFilter::filterWithName("LayerMask");
    auto input = image(a);
    layer->setValue(input, kCIInputImageKey);
    // A plain colour extends without limit, so there is no size to scale from. The mask is black
    // and would clear everything if it were applied, so getting the input back shows that it was
    // left out.
    layer->setValue(CIImage::imageWithColor(CIColor::colorWithRed(0, 0, 0, 1)), "maskImage");
    EXPECT_EQ(layer->outputImage(), input);
}

}  // namespace
