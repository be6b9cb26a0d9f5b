// The controls of the colour items as drop targets and drag source: a data-source drag is taken
// only when it names the colour receiver (not a base class, not another kind) and its drop
// loads the first receiver; the swatch draws its colour, its alpha over white and black, and
// the drop highlight; a wheel with drag-source snapshots offers them and refuses its own drag.

#include <gtest/gtest.h>

#include "app/control/inspectors/DragPayloads.h"
#include "app/elements/color/ColorUIControl.h"
#include "app/elements/color/ColorWheelControl.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/gfx/Context.h"

namespace {
// Puts the dictionary, archived, on a uniquely named pasteboard under the data-source type, so one
// drag cannot see what another left behind. The mask allows every operation, so a refusal comes
// from the control's own answer and not from the source's limits.
ui::DraggingInfo dragOf(const Value& dict) {
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({dragpayloads::kDataSourceDragType});
    pb->setData(*keyedarchive::archive(dict), dragpayloads::kDataSourceDragType);
    return ui::DraggingInfo{pb, {5, 5}, ui::kDragOperationEvery, true, nullptr};
}

// The tests read "src" back from the receiver a drop makes, which proves that the snapshot was
// loaded and not just that a receiver was added.
const Value kSnap = Value::dictionary({{"src", "/colors/tint"}, {"wantsEnbl", true}});
}  // namespace

TEST(ColorControls, DropsNameTheColourReceiver) {
    struct Case {
        const char* key;
        unsigned answer;
    };
    const Case cases[] = {{"ColorNodeReceiver", ui::kDragOperationCopy},
                          {"KXNodeReceiver", ui::kDragOperationNone},
                          {"FloatNodeReceiver", ui::kDragOperationNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // New items for each case, so the receiver counts below start from nothing and show this
        // drop alone.
        Ref<ColorUI> swatch = ColorUI::make();
        Ref<ColorWheel> wheel = ColorWheel::make();
        Ref<ColorUIControl> s = ColorUIControl::initWithFrame(gfx::Rect(0, 0, 40, 40), swatch);
        Ref<ColorWheelControl> w = ColorWheelControl::initWithFrame(gfx::Rect(0, 0, 60, 60), wheel);
        const ui::DraggingInfo info = dragOf(Value::dictionary({{c.key, kSnap}}));
        EXPECT_EQ(s->draggingEntered(info), c.answer);
        EXPECT_EQ(w->draggingEntered(info), c.answer);
        // Has to be read between entering and concluding: it is the state that entering leaves on
        // the swatch.
        EXPECT_EQ(s->targetOfDataSourceDrop(), c.answer == ui::kDragOperationCopy);
        // Concluded even where entering was refused, so the zero counts show that a refused
        // payload adds no receiver at this step either.
        s->concludeDragOperation(info);
        w->concludeDragOperation(info);
        const size_t made = c.answer == ui::kDragOperationCopy ? 1 : 0;
        EXPECT_EQ(swatch->receiverArray()->lockCount(), made);
        EXPECT_EQ(wheel->receiverArray()->lockCount(), made);
        if (made) {
            EXPECT_EQ(swatch->receiverArray()->lockFirstObject()->srcString(), "/colors/tint");
            EXPECT_EQ(wheel->receiverArray()->lockFirstObject()->srcString(), "/colors/tint");
        }
        swatch->prepareToBeDeleted();
        wheel->prepareToBeDeleted();
    }
}

TEST(ColorControls, TheSwatchDrawsItsColourOverWhiteAndBlack) {
    // Draws into a 40 by 40 image and flushes before reading it. The shift drops the low alpha
    // byte, leaving 0xRRGGBB to compare.
    auto pixel = [](const ColorUI::RGBA& c, bool drop, int x, int y) {
        Ref<ui::Image> image = ui::Image::make(40, 40);
        auto ctx = gfx::Context::forImage(image);
        ColorUIControl::drawSwatch(*ctx, gfx::Rect(0, 0, 40, 40), c, std::nullopt, drop, false);
        ctx->flush();
        return image->rgbaAt(x, y) >> 8;
    };
    // Compares blue, green and red separately, each within 3 levels, so rounding in the blend
    // passes: 0x80 accepts 0x7D to 0x83.
    auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3) return false;
        return true;
    };
    // (x, y) from the top left: the lower right, the left edge's middle, the top edge's middle.
    struct Case {
        ColorUI::RGBA colour;
        uint32_t lowerRight, left, top;
    };
    // At alpha 0.5 red over white keeps 255 in red and gets 0.5 * 255, about 0x80, in green and
    // blue: 0xFF8080. Over black only red remains, halved: 0x800000. The lower right ignores
    // alpha, so it stays 0xFF0000 in each case.
    const Case cases[] = {{{1, 0, 0, 0.5}, 0xFF0000, 0xFF8080, 0x800000},
                          {{1, 0, 0, 0}, 0xFF0000, 0xFFFFFF, 0x000000},
                          {{1, 0, 0, 1}, 0xFF0000, 0xFF0000, 0xFF0000}};
    for (const Case& c : cases) {
        EXPECT_TRUE(near(pixel(c.colour, false, 36, 36), c.lowerRight)) << std::hex << pixel(c.colour, false, 36, 36);
        EXPECT_TRUE(near(pixel(c.colour, false, 2, 20), c.left)) << std::hex << pixel(c.colour, false, 2, 20);
        EXPECT_TRUE(near(pixel(c.colour, false, 20, 2), c.top)) << std::hex << pixel(c.colour, false, 20, 2);
    }
    // Sampled where the colour is opaque: blue has no red of its own, so the red in 0xFF00FF can
    // only come from the highlight.
    EXPECT_TRUE(near(pixel({0, 0, 1, 1}, true, 36, 36), 0xFF00FF)) << "a data-source drag adds red";
}

TEST(ColorControls, AWheelWithSnapshotsIsADragSourceAndRefusesItsOwnDrag) {
    Ref<ColorWheel> wheel = ColorWheel::make();
    Ref<ColorWheelControl> w = ColorWheelControl::initWithFrame(gfx::Rect(0, 0, 60, 60), wheel);
    EXPECT_TRUE(w->dataSourceDragData().empty()) << "a plain wheel offers nothing";
    wheel->setDSDragSourceSnapshot(kSnap, "ColorNodeReceiver");
    const Value::Data data = w->dataSourceDragData();
    auto decoded = dragpayloads::decodeDataSource(data);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->className, "ColorNodeReceiver");
    // The payload is one that a wheel accepts in the first test, so this flag alone accounts for
    // the refusal.
    wheel->setActingAsDSDragSource(true);
    EXPECT_EQ(w->draggingEntered(dragOf(Value::dictionary({{"ColorNodeReceiver", kSnap}}))), ui::kDragOperationNone);
    wheel->prepareToBeDeleted();
}
