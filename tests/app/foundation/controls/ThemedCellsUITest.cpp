// Themed cells: check-box and radio geometry and marks, colours inside and outside tables, the
// disabled veil; the search field's glass, triangle and text colours; colour-well swatches.

#include <gtest/gtest.h>

#include "app/foundation/controls/KXColorWellCell.h"
#include "app/foundation/controls/KXNSButtonCell.h"
#include "app/foundation/controls/KXNSSearchFieldCell.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;
using themetest::at;
using themetest::bytes;
using themetest::near;
using ui::Color;

namespace {
const Color kBg{0.2, 0.4, 0.2, 1}, kLabel{1, 0, 0, 1}, kFill{0, 0, 0.6, 1}, kText{1, 1, 0, 1};

Ref<themetest::Pane> themedPane() {
    auto pane = themetest::Pane::make(Rect(0, 0, 120, 30));
    pane->background = kBg;
    pane->label = TextAttribs{std::nullopt, kLabel};
    pane->table = TableAttribs{kFill, Color::greenColor(), std::nullopt, TextAttribs{std::nullopt, kText}};
    return pane;
}

// The cell drawn into a transparent image of the frame's size (unflipped), for a view.
Ref<ui::Image> render(const Ref<KXCell>& cell, const Rect& frame, ui::View* view) {
    auto image = ui::Image::make(int(frame.width()), int(frame.height()));
    auto ctx = gfx::Context::forImage(image);
    cell->drawWithFrame(frame, view, *ctx);
    ctx->flush();
    return image;
}

bool blank(const ui::Image& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (themetest::rgba(image, x, y)[3] != 0) return false;
    return true;
}
}  // namespace

TEST(KXNSButtonCell, BoxGeometryFollowsSizeTableAndImagePosition) {
    auto cell = KXNSButtonCell::initTextCell("Enable");
    const Rect frame(0, 0, 100, 18);
    struct Case {
        int size;
        bool inTable;
        int position;
        gfx::Size box;
        double tick, inset;
    };
    const Case cases[] = {
        {KXCell::kRegularControlSize, false, KXNSButtonCell::kImageLeft, {13, 12}, 2, 4},
        {KXCell::kSmallControlSize, false, KXNSButtonCell::kImageLeft, {11, 10}, 2, 3.5},
        {KXCell::kMiniControlSize, false, KXNSButtonCell::kImageLeft, {10, 9}, 1.5, 3},
    };
    for (const Case& c : cases) {
        cell->setControlSize(c.size);
        auto g = cell->checkGeometry(frame, c.inTable);
        EXPECT_EQ(g.box.size, c.box) << c.size;
        EXPECT_EQ(g.tickWidth, c.tick) << c.size;
        EXPECT_EQ(g.dotInset, c.inset) << c.size;
    }
    cell->setControlSize(KXCell::kRegularControlSize);
    auto plain = cell->checkGeometry(frame, false), table = cell->checkGeometry(frame, true);
    EXPECT_EQ(table.box.y(), plain.box.y() - 3);  // moved up in tables
    cell->setImagePosition(KXNSButtonCell::kImageRight);
    auto right = cell->checkGeometry(frame, false);
    EXPECT_EQ(right.box.maxX(), cell->imageRectForBounds(frame).midX() + 6.5 + 1 - 2);
}

TEST(KXNSButtonCell, MarksAndColoursInsideAndOutsideTables) {
    auto pane = themedPane();
    auto cell = KXNSButtonCell::initTextCell("");
    const Rect frame(0, 0, 40, 18);

    // Outside a table: background and label colours; a mixed check box and radio show a dash.
    for (int style : {2, 0}) {
        cell->setBezelStyle(style);
        cell->setState(-1);
        auto image = render(cell, frame, pane.get());
        EXPECT_EQ(cell->bgColor(), kBg);
        EXPECT_EQ(cell->frameColor(), kLabel);
        auto g = cell->checkGeometry(frame, false);
        EXPECT_TRUE(near(at(*image, g.box.midX(), g.box.midY()), bytes(kLabel), 40)) << style;
    }

    // In a table: the table fill and the table text colour.
    auto table = KXNSTableView::initWithFrame(Rect(0, 0, 120, 30));
    pane->addSubview(table);
    cell->setControlView(table.get());
    cell->redrawNotification();
    EXPECT_EQ(cell->bgColor(), kFill);
    EXPECT_EQ(cell->frameColor(), kText);
    EXPECT_EQ(cell->titleAttribs()->color, kText);

    // A disabled cell is veiled only when it knows its background.
    auto bare = KXNSButtonCell::initTextCell("");
    bare->setEnabled(false);
    bare->setImagePosition(KXNSButtonCell::kNoImage);  // and draws nothing else
    EXPECT_TRUE(blank(*render(bare, frame, nullptr)));
    cell->setEnabled(false);
    cell->setImagePosition(KXNSButtonCell::kNoImage);
    cell->setBezelStyle(2);
    auto veiled = render(cell, frame, pane.get());
    auto p = at(*veiled, 30, 9);
    EXPECT_NEAR(p[3], int(0.65 * 255), 3);

    auto copy = std::static_pointer_cast<KXNSButtonCell>(cell->copyWithZone());
    EXPECT_TRUE(copy->needsColors());  // its own colours, fetched at its first draw
    EXPECT_FALSE(copy->bgColor());
}

TEST(KXNSSearchFieldCell, GlassTriangleAndCancelMarkInTheTheme) {
    auto pane = themedPane();
    const Rect frame(0, 0, 120, 22);
    auto cell = KXNSSearchFieldCell::make();
    auto without = render(cell, frame, pane.get());
    EXPECT_FALSE(cell->needsColors());
    EXPECT_EQ(cell->fillColor(), kFill);
    Color text, background;
    cell->getTextColor(&text, &background);
    EXPECT_EQ(text, kText);
    EXPECT_EQ(background, Color::clearColor());

    Rect g = cell->glassRect(frame);
    Rect c = cell->cancelRect(frame);
    EXPECT_TRUE(near(at(*without, c.midX(), c.y() + 1.5), bytes(Color::greenColor()), 60));  // the cancel disc
    auto yellowBeside = [&](const ui::Image& image) {
        for (int x = int(g.maxX()); x < int(g.maxX()) + 7; ++x)
            for (int y = int(g.y()) + 6; y < int(g.y()) + 11; ++y)
                if (near(at(image, x, y), bytes(kText), 60)) return true;
        return false;
    };
    EXPECT_FALSE(yellowBeside(*without));  // no search menu: no triangle
    cell->setSearchMenuTemplate(ui::Menu::initWithTitle("Recent"));
    EXPECT_TRUE(yellowBeside(*render(cell, frame, pane.get())));
}

TEST(KXColorWellCell, SwatchesFillTheRowOrACentredSquare) {
    auto cell = KXColorWellCell::make();
    cell->setObjectValue(keyedarchive::colorValue(Color::redColor()));
    const Rect frame(0, 0, 40, 20);
    auto row = render(cell, frame, nullptr);
    EXPECT_TRUE(near(at(*row, 20, 10), bytes(Color::redColor())));
    EXPECT_EQ(themetest::rgba(*row, 20, 0)[3], 0);  // one point left on the far y edge (a flipped table's bottom)
    EXPECT_TRUE(near(at(*row, 0, 10), bytes(Color::blackColor())));  // framed in black by default

    cell->setSquared(true);
    cell->setFrameColor(Color::blueColor());
    cell->setActionMode(1);
    EXPECT_EQ(cell->swatchRect(frame), Rect(10.5, 0, 19, 19));
    auto square = render(cell, frame, nullptr);
    EXPECT_EQ(themetest::rgba(*square, 5, 10)[3], 0);
    EXPECT_TRUE(near(at(*square, 20, 0), bytes(Color::blueColor()), 60));   // its frame
    EXPECT_TRUE(near(at(*square, 17, 9), bytes(Color::blackColor()), 60));  // the play triangle

    auto copy = std::static_pointer_cast<KXColorWellCell>(cell->copyWithZone());
    EXPECT_TRUE(copy->squared());
    EXPECT_EQ(copy->frameColor(), Color::blueColor());
    EXPECT_EQ(copy->shownColor(), Color::redColor());
}
