/*
 * Checks a string object that carries its own font and colour, measures itself and draws itself.
 * The first test follows the measured size through changes of text and attributes; the second
 * draws on one thread while another edits the same object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/foundation/containers/KXSafeString.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"

namespace {

TEST(KXSafeString, SizeFollowsTextAndFont) {
    auto empty = KXSafeString::createWithString("");
    EXPECT_EQ(empty->string(), "");
    EXPECT_EQ(empty->textSize().width, 0);
    EXPECT_GT(empty->textSize().height, 0);

    auto s = KXSafeString::createWithString("Layer 1");
    TextAttribs attribs = s->fontAttribs();
    ASSERT_TRUE(attribs.font && attribs.color);
    EXPECT_EQ(attribs.font->pointSize(), 9.0);
    EXPECT_EQ(*attribs.color, ui::Color::redColor());
    gfx::Size small = s->textSize();
    EXPECT_GT(small.width, 0);
    EXPECT_EQ(small.width, std::ceil(small.width));  // whole points

    // Colour has no influence on the size, unlike the font and the text changed next.
    s->setForegroundColor(ui::Color::blueColor());
    EXPECT_EQ(s->textSize(), small);
    s->setFont(attribs.font->withSize(18));
    gfx::Size large = s->textSize();
    EXPECT_GT(large.width, small.width);
    EXPECT_GT(large.height, small.height);
    s->setString("Layer 1 and more");
    EXPECT_GT(s->textSize().width, large.width);
    // The colour is left out of these attributes, so the blue set earlier stays while the font
    // returns to 9 points.
    s->setFontAttributes(TextAttribs{attribs.font, std::nullopt});
    EXPECT_EQ(s->fontAttribs().color, ui::Color::blueColor());  // only the given attributes change
    EXPECT_LT(s->textSize().height, large.height);
}

// The loose limits accept the blended pixels at glyph edges, so no pixel has to be pure red.
bool hasReddishPixel(const ui::Image& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            ui::Color c = image.colorAt(x, y);
            if (c.alpha > 0.3 && c.red > 0.5 && c.green < 0.3 && c.blue < 0.3) return true;
        }
    return false;
}

TEST(KXSafeString, DrawsOnARenderThreadWhileTheMainThreadEdits) {
    auto s = KXSafeString::createWithString("drawn");
    s->setFont(ui::Font::boldSystemFont(20));
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    Ref<ui::Image> last;
    std::thread render([&] {
        // Draws at least one frame even if the edits finish before this thread gets going;
        // otherwise last could still be null at the end.
        while (!stop.load() || frames.load() == 0) {
            auto image = ui::Image::make(120, 40);
            {
                // The inner block ends the context before the image is kept as the latest frame.
                auto context = gfx::Context::forImage(image);
                s->drawAtPoint(gfx::Point{4, 6}, *context);
            }
            last = image;
            ++frames;
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Text and font change in two separate calls, so a frame may fall between them and mix old
        // and new. The test asks only that drawing goes on and leaves visible text.
        s->setString(i % 2 ? "drawn" : "DRAWN");
        s->setFont(ui::Font::boldSystemFont(i % 2 ? 20 : 22));
        s->textSize();
    }
    stop = true;
    // last is a plain reference written by the render thread, so it may be read only after this
    // join.
    render.join();
    ASSERT_TRUE(last);
    // No colour was set in this test, so the red comes from the default attributes.
    EXPECT_TRUE(hasReddishPixel(*last));
}

}  // namespace
