// Static labels: bitmap sizes, orientation and colours of the drawn texture, squeezing, and
// when the texture is dropped; the colour and point helpers.

#include <gtest/gtest.h>

#include <cmath>

#include "kits/glkit/text/GLKitColorAdditions.h"
#include "kits/glkit/text/GLKitValueAdditions.h"
#include "kits/glkit/text/KXGLStaticTextLabel.h"
#include "platform/bufferpool/KXBuffer.h"
#include "tests/kits/glkit/text/TextTestSupport.h"

namespace {

using gltexttest::TextTest;

class StaticTextLabelTest : public TextTest {
protected:
    void draw(const Ref<KXGLStaticTextLabel>& label, int maxWidth = -1, double multiplier = 1.0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnable(GL_TEXTURE_RECTANGLE);
        label->drawAtPoint({0, 0}, ctx, maxWidth, multiplier);
        glDisable(GL_TEXTURE_RECTANGLE);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // The rightmost column (+1) and top row (+1) that are not black.
    std::pair<int, int> drawnExtent(const glkittest::Pixels& p) {
        int w = 0, h = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const glkittest::RGBA c = px(p, x, y);
                if (c.r || c.g || c.b) {
                    w = std::max(w, x + 1);
                    h = std::max(h, y + 1);
                }
            }
        return {w, h};
    }
};

TEST_F(StaticTextLabelTest, BitmapAndLabelSizesFollowTheBackingMultiplier) {
    for (double m : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(m);
        Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Size 42");
        label->setFont(ui::Font("DejaVu Sans", 12));
        label->setLocalToBackingBoundsMultiplier(m);
        const gfx::Size before = label->labelSize();
        EXPECT_EQ(before.width, std::ceil(before.width));
        const KXTextBitmap bitmap = label->_allocBitmapRep();
        EXPECT_LE(bitmap.width, int(std::ceil(before.width * m)));
        EXPECT_GE(bitmap.width, int(std::ceil((before.width - 1) * m)));
        target(128, 64);
        draw(label);
        EXPECT_EQ(label->labelSize(), (gfx::Size{double(bitmap.width), double(bitmap.height)}));
    }
    Ref<KXGLStaticTextLabel> empty = KXGLStaticTextLabel::initWithString("");
    EXPECT_EQ(empty->labelSize(), (gfx::Size{2, 2}));
    target(8, 8);
    draw(empty);
    EXPECT_FALSE(empty->buffer());
}

TEST_F(StaticTextLabelTest, DrawsUprightWithBackgroundFrameAndTextColours) {
    Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("__");
    label->setFont(ui::Font("DejaVu Sans", 20));
    label->setTextColor(1, 0, 0, 1);
    label->setBGColor(0, 0, 1, 1);
    label->setStrokeColor(0, 1, 0, 1);
    label->setPadding({3, 3});
    target(96, 64);
    draw(label);
    const glkittest::Pixels p = readTarget();
    const gfx::Size size = label->labelSize();
    EXPECT_EQ(drawnExtent(p), (std::pair<int, int>{int(size.width), int(size.height)}));
    EXPECT_EQ(px(p, 0, 0), (glkittest::RGBA{0, 255, 0, 255})) << "frame";
    EXPECT_EQ(px(p, int(size.width) / 2, int(size.height) - 2), (glkittest::RGBA{0, 0, 255, 255})) << "background";
    int inkLow = 0, inkHigh = 0;
    for (int y = 1; y < int(size.height) - 1; ++y)
        for (int x = 1; x < int(size.width) - 1; ++x)
            if (px(p, x, y).r > 200) (y < size.height / 2 ? inkLow : inkHigh)++;
    EXPECT_GT(inkLow, 4) << "an underscore sits low in an upright label";
    EXPECT_EQ(inkHigh, 0);
}

TEST_F(StaticTextLabelTest, WidthLimitSqueezesTheWholeTextureAndNegativeMeansNone) {
    struct Case {
        int maxWidth;
        double multiplier;
        int expectWidth;  // 0: the texture's
    } cases[] = {{-1, 1.0, 0}, {20, 1.0, 20}, {10, 2.0, 20}, {1000, 1.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxWidth);
        Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Squeeze me");
        label->setFont(ui::Font("DejaVu Sans", 12));
        label->setBGColor(1, 1, 1, 1);
        target(200, 64);
        draw(label, c.maxWidth, c.multiplier);
        const gfx::Size size = label->labelSize();
        const auto [w, h] = drawnExtent(readTarget());
        EXPECT_EQ(w, c.expectWidth ? c.expectWidth : int(size.width * c.multiplier));
        EXPECT_EQ(h, int(size.height * c.multiplier));
    }
}

TEST_F(StaticTextLabelTest, ColoursAndChangesThatDropTheTexture) {
    Ref<KXGLStaticTextLabel> label = KXGLStaticTextLabel::initWithString("Ink");
    label->setTextColor(0.2, 0.4, 0.6, 1);
    label->setTextColor(1, 1, 1, 0);
    EXPECT_FALSE(label->textColor()) << "alpha 0 removes the colour";
    label->setTextColor(1.5, -1, 0.5, 3);
    EXPECT_EQ(label->textColor(), ui::Color::deviceRGB(1, 0, 0.5, 1));

    label->setFontAttributes(KXFontAttributes{ui::Font("DejaVu Sans", 14),
                                              KXSpacedColor(KXColorSpace::DeviceGray, {0.5, 1}), std::nullopt});
    EXPECT_EQ(label->textColor(), ui::Color::deviceRGB(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(label->font(), ui::Font("DejaVu Sans", 14));
    label->setFontAttributes(KXFontAttributes{std::nullopt, KXSpacedColor(KXColorSpace::DeviceCMYK, {0, 0, 1, 0}),
                                              std::nullopt});
    EXPECT_EQ(label->textColor(), ui::Color::deviceRGB(1, 1, 0, 1));

    target(64, 32);
    draw(label);
    ASSERT_TRUE(label->buffer());
    label->setString("Ink");
    EXPECT_TRUE(label->buffer()) << "an equal string keeps the texture";
    label->setPadding({4, 4});
    EXPECT_TRUE(label->buffer()) << "padding shows at the next render";
    label->setString("Other");
    EXPECT_FALSE(label->buffer());
    draw(label);
    label->setLocalToBackingBoundsMultiplier(2);
    EXPECT_FALSE(label->buffer());
}

TEST(GLKitAdditionsTest, ColoursAndPointsFromArrays) {
    struct ColourCase {
        Value array;
        std::optional<ui::Color> expect;
    } colours[] = {
        {Value::array({0.5, 0.25, 0}), ui::Color::deviceRGB(0.5, 0.25, 0, 1)},
        {Value::array({0.1, 0.2, 0.3, 0.4}), ui::Color::deviceRGB(0.1, 0.2, 0.3, 0.4)},
        {Value::array({"x", 0, 0, 0.5}), ui::Color::deviceRGB(1, 0, 0, 0.5)},
        {Value::array({1, 2}), std::nullopt},
        {Value::array({1, 2, 3, 4, 5}), std::nullopt},
        {Value("0 0 0"), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const ColourCase& c : colours) EXPECT_EQ(glkitcolor::devColorFromValArray(c.array), c.expect);

    double rgba[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceGray, {0.5, 1}), nullptr));
    EXPECT_FALSE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceRGB, {0.5}), rgba));
    EXPECT_EQ(rgba[0], -1) << "nothing written on failure";
    EXPECT_TRUE(glkitcolor::getDevRGBComponents(KXSpacedColor(KXColorSpace::DeviceGray, {0.25, 0.5}), rgba));
    EXPECT_EQ((std::vector<double>(rgba, rgba + 4)), (std::vector<double>{0.25, 0.25, 0.25, 0.5}));

    struct PointCase {
        Value array;
        std::optional<gfx::Point> expect;
    } points[] = {
        {Value::array({1.5, -2}), gfx::Point{1.5, -2}},
        {Value::array({1, "a"}), std::nullopt},
        {Value::array({1, 2, 3}), std::nullopt},
        {Value::array({}), std::nullopt},
        {Value(), std::nullopt},
    };
    for (const PointCase& c : points) EXPECT_EQ(glkitvalue::pointValueFromValArray(c.array), c.expect);
}

}  // namespace
