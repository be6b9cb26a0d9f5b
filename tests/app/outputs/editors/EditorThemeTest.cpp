// The corner-pin editor views take their colours from the nearest format supplier: the
// background, the border, the canvas area and (in the group view) the mouse-over label.

#include <gtest/gtest.h>

#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/outputs/editors/LayerGroupSpriteView.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"
#include "tests/app/outputs/editors/EditorTestSupport.h"

using themetest::at;
using themetest::bytes;

namespace {
// A 160 x 120 canvas in a 320 x 240 view: scale 1, canvas point (x, y) at view (x + 80, y + 60).
const gfx::Rect kView{0, 0, 320, 240};
const gfx::Size kCanvas{160, 120};
const ui::Color kBackground = ui::Color::deviceRGB(0.1, 0.2, 0.5, 1), kFill = ui::Color::deviceRGB(0, 0.8, 0, 1),
                kFrame = ui::Color::deviceRGB(0.9, 0, 0, 1), kText = ui::Color::deviceRGB(1, 0, 1, 1);

Ref<themetest::Pane> themedPane() {
    Ref<themetest::Pane> pane = themetest::Pane::make(kView);
    pane->background = kBackground;
    pane->table = TableAttribs{kFill, kFrame, std::nullopt, std::nullopt};
    pane->label = TextAttribs{std::nullopt, kText};
    return pane;
}

// Background, border and canvas pixels of a view, before and after it is themed.
void expectThemed(const Ref<KXSpriteView>& view, const Ref<themetest::Pane>& pane) {
    Ref<ui::Image> plain = view->grab();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(themetest::near(at(*plain, 200, 150), bytes(ui::Color::white(0.667)), 4)) << "light grey unthemed";

    pane->addSubview(view);
    views::formatSupplierMayHaveChanged(view.get());
    Ref<ui::Image> themed = view->grab();
    ASSERT_TRUE(themed);
    EXPECT_TRUE(themetest::near(at(*themed, 30, 30), bytes(kBackground), 4)) << "the clear colour";
    EXPECT_TRUE(themetest::near(at(*themed, 0, 120), bytes(kFrame), 4)) << "the border";
    EXPECT_TRUE(themetest::near(at(*themed, 200, 150), bytes(kFill), 4)) << "the canvas";
}
}  // namespace

TEST(EditorThemeTest, TheQuadEditorTakesItsSuppliersColours) {
    CompositeeQuadVertex::uninspectAll();
    Ref<CompositeeQuad> quad = CompositeeQuad::create();
    quad->setRect({10, 10, 20, 20});
    Ref<CompositeeQuadSpriteView> view = CompositeeQuadSpriteView::initWithFrame(kView);
    view->setCompQuad(quad);
    view->setLastCanvasSize(kCanvas);
    expectThemed(view, themedPane());
    view->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}

TEST(EditorThemeTest, TheGroupEditorTakesItsSuppliersColoursAndLabelText) {
    CompositeeQuadVertex::uninspectAll();
    auto group = std::make_shared<editortest::FakeGroup>();
    group->add("A", {10, 10, 20, 20});
    Ref<LayerGroupSpriteView> view = LayerGroupSpriteView::initWithFrame(kView);
    view->setTarget(group);
    view->setLastGroupSize(kCanvas);
    Ref<themetest::Pane> pane = themedPane();
    expectThemed(view, pane);

    // Over A's bottom-left handle: the name is written in the supplier's label colour.
    auto labelPixels = [&] {
        Ref<ui::Image> image = view->grab();
        int n = 0;
        for (int y = 72; y < 100; ++y)
            for (int x = 92; x < 200; ++x) n += themetest::near(at(*image, x, y), bytes(kText), 60);
        return n;
    };
    view->mouseMoved(ui::Event::mouseEvent(ui::EventType::MouseMoved, {90, 70}));
    ASSERT_EQ(view->groupManager()->mouseoverText(), "A BL");
    EXPECT_GT(labelPixels(), 5);
    pane->label.reset();
    views::formatSupplierMayHaveChanged(view.get());
    EXPECT_EQ(labelPixels(), 0) << "no label without text attributes";
    view->prepareToBeDeleted();
}
