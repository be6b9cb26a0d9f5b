// Themed text labels (label and table colours, black nudged, nil strings, keys) and the
// text-image cell (image geometry, flipped drawing, tinting, clicks, copies).

#include <gtest/gtest.h>

#include "app/foundation/controls/KXNSTextLabel.h"
#include "app/foundation/controls/KXTextImageCell.h"
#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using gfx::Rect;
using ui::Color;

namespace {
Ref<ui::Image> solid(int w, int h, const Color& c) {
    auto image = ui::Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->setColorAt(x, y, c);
    return image;
}

// A flipped view that draws one cell over its bounds.
class CellHost : public ui::View {
public:
    // The cell is assigned after construction, and drawRect uses it without a check, so hosts
    // should be made here with a cell that isn't null.
    static Ref<CellHost> make(const Ref<KXCell>& cell, const Rect& frame) {
        auto v = makeObject<CellHost>(frame);
        v->cell = cell;
        return v;
    }
    // Flipped means y grows downwards from the top, the opposite of window points. The cell tests
    // depend on this difference.
    bool isFlipped() const override { return true; }
    // Draws over the whole bounds, ignoring the dirty rectangle, so the cell's geometry depends
    // only on the host's size.
    void drawRect(const Rect&, gfx::Context& ctx) override { cell->drawWithFrame(bounds(), this, ctx); }
    Ref<KXCell> cell;

protected:
    using ui::View::View;
    // The inherited constructors are protected; the friendship opens them to ObjectFactory.
    friend struct ::ObjectFactory;
};

// Derives from Object because the image action hands its target over as an Object&.
struct Clicks : Object {
    std::vector<gfx::Point> at;
};

// Stops at the first match; an image without pixels gives false.
bool anyPixel(const ui::Image& image, const std::function<bool(const themetest::RGBA&)>& pred) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pred(themetest::rgba(image, x, y))) return true;
    return false;
}
}  // namespace

TEST(KXNSTextLabel, TextColourFontAndStringRules) {
    auto label = KXNSTextLabel::initWithFrame(Rect(0, 0, 100, 20));
    struct Case {
        Color given, set;
    };
    // Black gets a red part of 0.01, and half-transparent black comes out as the same opaque
    // colour, so alpha doesn't exempt it. A dark grey of 0.1 passes unchanged.
    for (const Case& c :
         {Case{Color::blackColor(), Color::deviceRGB(0.01, 0, 0, 1)},
          Case{Color{0, 0, 0, 0.5}, Color::deviceRGB(0.01, 0, 0, 1)}, Case{Color::white(0.1), Color::white(0.1)}}) {
        label->setTextColor(c.given);
        EXPECT_EQ(label->textColor(), c.set);
    }
    // nullopt is ignored, so the grey from the last row stays.
    label->setTextColor(std::nullopt);
    EXPECT_EQ(label->textColor(), Color::white(0.1));
    label->setStringValue("Gain");
    EXPECT_EQ(label->description(), "<KXNSTextLabel \"Gain\">");
    label->setStringValue(std::nullopt);
    EXPECT_EQ(label->stringValue(), "");

    std::vector<bool> keys;
    // One hook sees both directions of a key: true is recorded for down, false for up. It captures
    // the local keys by reference, so it is reset before the test ends.
    appservices::keyPressed.install([&](const ui::Event& e) { keys.push_back(e.type == ui::EventType::KeyDown); });
    label->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::Return, "\r"));
    label->keyUp(ui::Event::keyEvent(ui::EventType::KeyUp, ui::keycode::Return, "\r"));
    appservices::keyPressed.reset();
    EXPECT_EQ(keys, (std::vector<bool>{true, false}));
}

TEST(KXNSTextLabel, LabelsTakeTheirSuppliersColours) {
    auto pane = themetest::Pane::make(Rect(0, 0, 200, 40));
    pane->background = Color::whiteColor();
    const Color labelColor{0, 0.5, 0, 1}, tableColor{0, 0, 1, 1};
    const ui::Font big("DejaVu Sans", 16, true);
    pane->label = TextAttribs{big, labelColor};
    // Only the text attributes of the table are given. Table blue differs from label green, so a
    // label that asked for the wrong set would show it.
    pane->table = TableAttribs{std::nullopt, std::nullopt, std::nullopt, TextAttribs{std::nullopt, tableColor}};
    auto label = KXNSTextLabel::initWithFrame(Rect(0, 0, 100, 20));
    auto cellLabel = KXNSTableViewTextLabel::initWithFrame(Rect(100, 0, 100, 20));
    label->setStringValue("WWWW");
    cellLabel->setStringValue("WWWW");

    label->redrawNotification();  // no supplier yet: stays pending
    EXPECT_TRUE(label->needsColors());
    pane->addSubview(label);
    pane->addSubview(cellLabel);
    // Drawing the pane draws both labels, and that runs their pending colour pass now that they
    // have a supplier.
    auto image = pane->grab();
    EXPECT_FALSE(label->needsColors());
    EXPECT_EQ(label->textColor(), labelColor);
    EXPECT_EQ(label->font(), big);
    EXPECT_EQ(cellLabel->textColor(), tableColor);
    auto inColour = [](const Color& c) {
        // The returned predicate holds its own copy of the colour, so it doesn't depend on the
        // reference passed in.
        return [c](const themetest::RGBA& p) { return themetest::near(p, themetest::bytes(c), 40); };
    };
    EXPECT_TRUE(anyPixel(*label->grab(), inColour(labelColor)));
    EXPECT_TRUE(anyPixel(*cellLabel->grab(), inColour(tableColor)));

    pane->label->color = Color::redColor();
    // Changing the pane's attributes alone tells the label nothing; the notification does. The new
    // colour is checked straight afterwards, with no draw or queue run between.
    NotificationCenter::defaultCenter().post("KXRedrawLabelsNotification");
    EXPECT_EQ(label->textColor(), Color::redColor());
}

TEST(KXTextImageCell, ImageSitsAgainstTheRightEdgeFittedToTheFrame) {
    auto cell = KXTextImageCell::create();
    // The two factories differ in their starting text: create() gives "asdf", make() an empty
    // string.
    EXPECT_EQ(cell->stringValue(), "asdf");
    EXPECT_EQ(KXTextImageCell::make()->stringValue(), "");
    // Without an image there is nothing to place, so the destination is an empty rectangle.
    EXPECT_EQ(cell->imageDstRectForCellFrame(Rect(0, 0, 200, 16)), Rect());
    struct Case {
        int w, h;
        Rect frame, dst;
    };
    // The image is scaled to fit and pushed right. 32 x 32 in a height of 16 halves to 16 x 16, at
    // x = 200 - 16 = 184. 80 x 10 in a width of 40 halves to 40 x 5, at x = 40 - 40 = 0.
    for (const Case& c : {Case{32, 32, Rect(0, 0, 200, 16), Rect(184, 0, 16, 16)},
                          Case{80, 10, Rect(0, 0, 40, 20), Rect(0, 0, 40, 5)}}) {
        cell->setImage(solid(c.w, c.h, Color::redColor()));
        EXPECT_EQ(cell->imageSrcRect(), Rect(0, 0, c.w, c.h));
        EXPECT_EQ(cell->imageDstRectForCellFrame(c.frame), c.dst);
    }
    cell->setImage(nullptr);  // keeps the source rectangle
    EXPECT_EQ(cell->imageSrcRect(), Rect(0, 0, 80, 10));
}

TEST(KXTextImageCell, FlippedViewsMirrorTheImageButClicksUseTheUnmirroredRect) {
    auto cell = KXTextImageCell::make();
    cell->setImage(solid(80, 10, Color::redColor()));
    EXPECT_FALSE(cell->tintedImage());  // no text colour yet: the plain image
    auto host = CellHost::make(cell, Rect(0, 0, 40, 20));
    auto image = host->grab();
    ASSERT_TRUE(image);
    // The destination is 40 x 5 at y 0, but mirrored over the height of 20 it covers y 15 to 20.
    // So y 17 is red, and y 2 keeps alpha 0.
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, 20, 17), themetest::bytes(Color::redColor())));
    EXPECT_EQ(themetest::rgba(*image, 20, 2)[3], 0);

    cell->setTextColor(Color::blueColor());  // tints the image
    ASSERT_TRUE(cell->tintedImage());
    image = host->grab();
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, 20, 17), themetest::bytes(Color::blueColor())));
    // The text colour stays blue; only the drawing goes back to the plain red image.
    cell->setTintsImages(false);
    image = host->grab();
    EXPECT_TRUE(themetest::near(themetest::rgba(*image, 20, 17), themetest::bytes(Color::redColor())));

    auto clicks = makeObject<Clicks>();
    cell->setImageTarget(clicks);
    // The cast to Clicks holds because the target set just above is one.
    cell->setImageAction(
        [](Object& target, const ui::Event& e) { static_cast<Clicks&>(target).at.push_back(e.locationInWindow); });
    // Window points (y up): 17 is y 3 of the flipped view, inside (0, 0, 40, 5); 2 is y 18.
    for (double y : {2.0, 17.0})
        cell->trackMouse(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {20, y}), host->bounds(), host.get(),
                         true);
    EXPECT_TRUE(clicks->at.empty());  // queued: the target runs after tracking returned
    // Runs the queued actions. The press at y 2 fell outside the rectangle and queued nothing, so
    // one point is recorded.
    dispatch::drainMainQueue();
    EXPECT_EQ(clicks->at, (std::vector<gfx::Point>{{20, 17}}));

    auto copy = std::static_pointer_cast<KXTextImageCell>(cell->copyWithZone());
    // Refs compare by pointer: the copy shares the image, the tinted image and the target with the
    // original instead of duplicating them.
    EXPECT_EQ(copy->image(), cell->image());
    EXPECT_EQ(copy->tintedImage(), cell->tintedImage());
    EXPECT_EQ(copy->imageSrcRect(), cell->imageSrcRect());
    EXPECT_EQ(copy->imageTarget(), cell->imageTarget());
    EXPECT_EQ(copy->textColor(), Color::blueColor());
    EXPECT_FALSE(copy->tintsImages());
    EXPECT_TRUE(copy->isEditable());
}
