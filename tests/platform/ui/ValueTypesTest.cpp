// Colours, fonts and images: conversions and bad input.

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "tests/support/TestEnvironment.h"

using namespace ui;

// Takes colours, fonts, images and attributed strings through their conversions and back, and
// checks that bad input is clamped or gives an empty result. Tables hold the cases where one rule
// covers many values. The tests for font metrics and images fetch the shared application first.
// The attributed string test works on one string throughout, so each step depends on the runs the
// steps before it left.
TEST(ColorTest, HSBRoundTripsAndClamps) {
    struct Case {
        Color rgb;
        double h, s, b;
    };
    // Hue is a fraction of a full turn: green is 120/360 = 1/3 and magenta 300/360 = 5/6. A grey
    // has no hue, so both hue and saturation are expected to be 0.
    const Case cases[] = {
        {Color::redColor(), 0, 1, 1},
        {Color::deviceRGB(0, 1, 0), 1.0 / 3, 1, 1},
        {Color::deviceRGB(0, 0, 0.5), 2.0 / 3, 1, 0.5},
        {Color::deviceRGB(1, 0, 1), 5.0 / 6, 1, 1},
        {Color::white(0.25), 0, 0, 0.25},
    };
    for (const Case& c : cases) {
        double h, s, b;
        c.rgb.getHSB(&h, &s, &b);
        EXPECT_NEAR(h, c.h, 1e-9);
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_NEAR(b, c.b, 1e-9);
        Color back = Color::fromHSB(h, s, b);
        EXPECT_NEAR(back.red, c.rgb.red, 1e-9);
        EXPECT_NEAR(back.green, c.rgb.green, 1e-9);
        EXPECT_NEAR(back.blue, c.rgb.blue, 1e-9);
    }
    EXPECT_EQ(Color::fromHSB(1.0, 1, 1), Color::redColor());  // hue wraps
    // Every channel is clamped to 0..1, alpha included: 2 becomes 1, -1 becomes 0 and an alpha of
    // 9 becomes 1.
    EXPECT_EQ(Color::deviceRGB(2, -1, 0.5, 9), Color::deviceRGB(1, 0, 0.5, 1));
    // NaN compares false with everything, so a clamp made of plain comparisons may let it through;
    // it has to come out as 0.
    EXPECT_EQ(Color::deviceRGB(std::nan(""), 0, 0).red, 0);
    // Red is in the highest byte and alpha in the lowest: 255, 128, 0, 255 packs to FF 80 00 FF.
    EXPECT_EQ(Color::fromRGBA8(255, 128, 0, 255).rgba8(), 0xFF8000FFu);
    EXPECT_EQ(Color::blackColor().blended(0.5, Color::whiteColor()), Color::white(0.5));
    EXPECT_EQ(Color::named("controlTextColor"), Color::blackColor());
    EXPECT_FALSE(Color::named("noSuchColor"));
}

TEST(ColorTest, PlainValuesConvertBothWaysExactly) {
    // Channels such as 0.1 do not fit 8 bits (0.1 * 255 = 25.5), so a conversion that went through
    // bytes would fail the comparisons.
    const Color colours[] = {Color::deviceRGB(0.1, 0.2, 0.3, 0.4), Color::fromRGBA8(1, 2, 3, 4), Color::clearColor(),
                             Color::fromHSB(0.7, 0.3, 0.9, 0.5)};
    for (const Color& c : colours) {
        const gfx::ColorValue v = c.colorValue();
        EXPECT_EQ((gfx::ColorValue{c.red, c.green, c.blue, c.alpha}), v);
        EXPECT_EQ(Color::fromColorValue(v), c);
        EXPECT_EQ(v.rgba8(), c.rgba8());
    }
}

TEST(FontTest, PlainValuesConvertBothWaysExactly) {
    // Fractional sizes, bold with italic, and a size changed by withSize: each must survive the
    // trip unrounded.
    const Font fonts[] = {Font::systemFont(12), Font::boldSystemFont(9.5), Font("DejaVu Serif", 30, true, true),
                          Font::monospacedFont(11).withSize(7.25)};
    for (const Font& f : fonts) {
        const gfx::FontDescription d = f.fontDescription();
        EXPECT_EQ((gfx::FontDescription{f.familyName(), f.pointSize(), f.bold(), f.italic()}), d);
        EXPECT_EQ(d.fontName(), f.fontName());
        EXPECT_EQ(Font(d), f);
    }
    EXPECT_EQ(Font::systemFont(12).fontDescription(), gfx::FontDescription::systemFont(12));
    EXPECT_EQ(Font().fontDescription(), gfx::FontDescription());
}

TEST(FontTest, NamesMetricsAndFamilies) {
    Application::sharedApplication();
    auto families = Font::availableFamilies();
    ASSERT_FALSE(families.empty());
    struct Case {
        std::string name;
        bool found, bold, italic;
    };
    // The style follows the family after a hyphen or a space, and "Oblique" counts as italic. An
    // unknown style such as "Wobbly" fails the whole lookup instead of falling back to the plain
    // family. The rows need DejaVu Sans to be installed.
    const Case cases[] = {
        {"DejaVu Sans", true, false, false},
        {"DejaVu Sans-Bold", true, true, false},
        {"DejaVu Sans Bold Oblique", true, true, true},
        {"DejaVu Sans-Wobbly", false, false, false},
        {"No Such Family", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        auto f = Font::fontWithName(c.name, 12);
        EXPECT_EQ(f.has_value(), c.found) << c.name;
        if (!f) continue;
        EXPECT_EQ(f->familyName(), "DejaVu Sans") << c.name;
        EXPECT_EQ(f->bold(), c.bold) << c.name;
        EXPECT_EQ(f->italic(), c.italic) << c.name;
    }
    Font f = Font::systemFont(20);
    EXPECT_GT(f.ascender(), 10);
    // The descender is negative, so ascender minus descender is the full height of the text.
    EXPECT_LT(f.descender(), 0);
    EXPECT_GT(f.lineHeight(), f.ascender() - f.descender() - 1);
    // Points are pixels: text of a 20-point font is roughly 20 high, and doubles with the size.
    EXPECT_NEAR(f.ascender() - f.descender(), 23, 4);
    EXPECT_GT(f.widthOfString("WWWW"), f.widthOfString("iiii"));
    EXPECT_NEAR(Font::systemFont(40).widthOfString("Hello"), 2 * f.widthOfString("Hello"), 2);
    EXPECT_EQ(f.widthOfString(""), 0);
}

TEST(ImageTest, FilesAndBadInput) {
    Application::sharedApplication();
    Ref<Image> img = Image::make(3, 2);
    // The last pixel of a 3 by 2 image, half transparent: it shows whether alpha survives the PNG,
    // and swapped coordinates (1, 2) would fall outside the image.
    img->setColorAt(2, 1, Color::deviceRGB(0, 0, 1, 0.5));
    std::string path = testenv::makeTempFolder("img") + "/t.png";
    ASSERT_TRUE(img->writeToFile(path));
    Ref<Image> back = Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels(), img->pixels());
    Ref<Image> decoded = Image::imageWithData(img->pngData());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgbaAt(2, 1), img->rgbaAt(2, 1));

    logging::Capture log;
    EXPECT_FALSE(Image::imageWithContentsOfFile(path + ".missing"));
    EXPECT_TRUE(log.contains("err: cannot read image"));
    EXPECT_FALSE(Image::imageWithData({1, 2, 3}));
    EXPECT_FALSE(Image::make(0, 5));
    // A width of 1,048,576 is refused even at a height of 1.
    EXPECT_FALSE(Image::make(1 << 20, 1));
    // Two RGBA pixels take 2 * 4 = 8 bytes, so a stride of 4 covers only one of them.
    uint8_t row[8] = {};
    EXPECT_FALSE(Image::makeWithRGBA(2, 1, row, 4));  // stride shorter than a row
    EXPECT_FALSE(Image::makeWithRGBA(2, 1, nullptr));
    EXPECT_EQ(img->rgbaAt(-1, 0), 0u);
    EXPECT_EQ(img->scaledTo(6, 4)->width(), 6);
}

TEST(ImageTest, JPEGQualityTradesSizeForFidelity) {
    Application::sharedApplication();
    // Grey noise compresses badly, so quality shows in both size and error.
    Ref<Image> noise = Image::make(64, 64);
    // The fixed seed gives the same noise on every run, so the sizes and errors compared below do
    // not vary by chance.
    uint32_t seed = 1;
    std::vector<uint8_t>& px = noise->mutablePixels();
    for (size_t i = 0; i < px.size(); i += 4) {
        // The top byte is used because the low bits of such a generator repeat quickly. The first
        // step gives 1103527590, whose top byte is 65. Writing one value to three channels makes
        // it grey.
        px[i] = px[i + 1] = px[i + 2] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        px[i + 3] = 255;
    }
    // Mean difference per byte from the noise. Alpha is skipped in the sum but counted in the
    // divisor, which does not matter as the results are only compared with each other. Data that
    // does not decode gives -1, below any real mean.
    auto error = [&](const std::vector<uint8_t>& jpeg) {
        Ref<Image> back = Image::imageWithData(jpeg);
        if (!back) return -1.0;
        double sum = 0;
        for (size_t i = 0; i < back->pixels().size(); ++i)
            if (i % 4 != 3) sum += std::abs(int(back->pixels()[i]) - int(noise->pixels()[i]));
        return sum / double(back->pixels().size());
    };
    const std::vector<uint8_t> low = noise->jpegData(0.1), high = noise->jpegData(1.0);
    // Guards the two reads below; JPEG data opens with the bytes FF D8.
    ASSERT_GE(low.size(), 2u);
    EXPECT_EQ(low[0], 0xFF);
    EXPECT_EQ(low[1], 0xD8);
    EXPECT_LT(low.size() * 2, high.size());
    EXPECT_LT(error(high), error(low) / 2);
    EXPECT_GE(error(low), 0);
    EXPECT_EQ(noise->jpegData(7).size(), high.size()) << "clamped to the best";
    // NaN has no nearest valid quality, so it gives no data, unlike the 7 above.
    EXPECT_TRUE(noise->jpegData(NAN).empty());
    // Transparent pixels come out over black.
    Ref<Image> clear = Image::make(8, 8);
    Ref<Image> back = Image::imageWithData(clear->jpegData(0.9));
    ASSERT_TRUE(back);
    // The shift drops the lowest byte, alpha. The limit leaves room for JPEG loss near black:
    // 0x020202 passes, white does not.
    EXPECT_LT(back->rgbaAt(4, 4) >> 8, 0x080808u);
}

TEST(AttributedStringTest, RunsSplitMergeAndCountUTF16) {
    TextAttributes bold;
    bold.font = Font::boldSystemFont(12);
    Ref<AttributedString> s = AttributedString::initWithString("a\xF0\x9F\x8E\xB5 tune", bold);  // a, U+1F3B5, " tune"
    EXPECT_EQ(s->length(), 8u);  // the note takes two units
    EXPECT_EQ(s->string(), "a\xF0\x9F\x8E\xB5 tune");
    // Ranges are start and length in UTF-16 units: 1 for the "a", 2 for the note and 1 for the
    // space put "tune" at 4.
    EXPECT_EQ(s->rangeOfString("tune"), (TextRange{4, 4}));
    EXPECT_FALSE(s->rangeOfString(""));

    TextAttributes red;
    red.foregroundColor = Color{1, 0, 0, 1};
    ASSERT_TRUE(s->addAttributes(red, {4, 100}));  // clipped to the end
    TextRange run;
    // The run handed back is the whole stretch of equal attributes around the index: asking at 5
    // gives a start of 4.
    TextAttributes a = s->attributesAtIndex(5, &run);
    EXPECT_EQ(run, (TextRange{4, 4}));
    EXPECT_EQ(a.font, bold.font) << "added, not replaced";
    EXPECT_EQ(a.foregroundColor, red.foregroundColor);
    s->attributesAtIndex(0, &run);
    EXPECT_EQ(run, (TextRange{0, 4}));

    // Taken while "tune" is still red, so the change to the original below would show in a copy
    // that shared its runs.
    Ref<AttributedString> copy = s->copy();
    // setAttributes replaces where addAttributes merges, so the red goes and both halves are equal
    // again.
    ASSERT_TRUE(s->setAttributes(bold, {4, 4}));  // back as before: one run again
    s->attributesAtIndex(0, &run);
    EXPECT_EQ(run, (TextRange{0, 8}));
    EXPECT_EQ(copy->attributesAtIndex(5).foregroundColor, red.foregroundColor) << "copies are independent";

    // A start of 9 is past the length of 8 and fails; a start of exactly 8 is accepted as an empty
    // range.
    EXPECT_FALSE(s->addAttributes(red, {9, 1}));
    EXPECT_TRUE(s->addAttributes(red, {8, 5}));  // at the end: nothing to change
    EXPECT_EQ(s->attributesAtIndex(8, &run), TextAttributes{});
    EXPECT_EQ(run, (TextRange{8, 0}));
    // The new character sits at index 8 with its own attributes, and the red must not spread back
    // to index 7.
    s->appendString("!", red);
    EXPECT_EQ(s->attributesAtIndex(8).foregroundColor, red.foregroundColor);
    EXPECT_EQ(s->attributesAtIndex(7).foregroundColor, std::nullopt);
}
