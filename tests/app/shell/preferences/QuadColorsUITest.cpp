// The "Composition Quads" part of the colour section: its editor shows the quad overlay colours,
// a well edits the published dictionary the editors and outputs draw with, and the set saved
// and reverted carries them.

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/render/quads/CompositeeQuad.h"
#include "app/render/quads/CompositeeQuadColorManager.h"
#include "app/shell/preferences/J5ColorPrefsController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ColorWell.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"

namespace {

// Drives the colour section the way a user would: picks the quad part in the pop-up, sets a well,
// sends its action, then reads the dictionary that CompositeeQuad publishes. That dictionary is
// reached through static calls and outlives a test, so the default colours are merged in both
// before and after each case. One test follows a single edit from the well to the published colour
// and the redraw notification; the other follows a colour through save, a further change and
// revert.
class QuadColorsTest : public PrefsFixture {
public:
    void SetUp() override {
        PrefsFixture::SetUp();
        CompositeeQuad::mergeStoredCompQuadColors(CompositeeQuad::defaultCompQuadColorDict());
    }
    void TearDown() override {
        CompositeeQuad::mergeStoredCompQuadColors(CompositeeQuad::defaultCompQuadColorDict());
        PrefsFixture::TearDown();
    }
    Ref<J5ColorPrefsController> colors() { return pane<J5ColorPrefsController>(kColors); }
    // Shows the part and returns the editor the section holds.
    Ref<ColorEditorView> showQuadColors() {
        Ref<J5ColorPrefsController> c = colors();
        EXPECT_TRUE(c->popUpButton->selectItemWithTitle("Composition Quads"));
        c->popUpButton->sendAction();
        // Null comes back both when the holder has no single subview and when that subview is not
        // a ColorEditorView, so callers assert the result before using it.
        if (c->holderView->subviews().size() != 1) return nullptr;
        return std::dynamic_pointer_cast<ColorEditorView>(c->holderView->subviews().front());
    }
    static ui::Color published(const char* key) {
        // The decoded colour is dereferenced unchecked, so the key must name an entry that holds a
        // colour.
        return *keyedarchive::colorFromValue((*CompositeeQuad::compQuadColorDict())[key]);
    }
};

TEST_F(QuadColorsTest, TheEditorShowsTheSixQuadColoursAndAWellPublishesItsColour) {
    Ref<ColorEditorView> editor = showQuadColors();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor, CompositeeQuadColorManager::_compQuadColorManager()->view());
    for (const auto& [outlet, key] : CompositeeQuadColorManager::wellKeys()) {
        Ref<ui::ColorWell> well = editor->well(outlet);
        ASSERT_TRUE(well) << outlet;
        EXPECT_EQ(well->color(), published(key.c_str())) << outlet;
    }

    int redraws = 0;
    // The callback holds a reference to the local counter, so it has to be removed before the test
    // returns. The checks in between are EXPECTs, which carry on after a failure and still reach
    // the removal.
    auto token = NotificationCenter::defaultCenter().addObserver(KXRedrawCompQuadNotification, nullptr,
                                                                 [&](const Notification&) { ++redraws; });
    // Holding this pointer keeps the dictionary from before the edit alive for the comparisons
    // below.
    const std::shared_ptr<const Value> before = CompositeeQuad::compQuadColorDict();
    const ui::Color blue = ui::Color::deviceRGB(0, 0, 1, 1);
    // Outlet and key are named differently: this well edits "outputInspVertexColor", while
    // "inspVertexColor" must keep its colour.
    Ref<ui::ColorWell> well = editor->well("glInspVertexColorWell");
    well->setColor(blue);
    well->sendAction();
    EXPECT_EQ(published("outputInspVertexColor"), blue);
    EXPECT_EQ(published("inspVertexColor"), *keyedarchive::colorFromValue((*before)["inspVertexColor"]))
        << "only the well's own key";
    EXPECT_NE((*before)["outputInspVertexColor"], (*CompositeeQuad::compQuadColorDict())["outputInspVertexColor"])
        << "a reader's copy never changes under it";
    EXPECT_EQ(redraws, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(QuadColorsTest, SaveStoresTheQuadColoursAndRevertBringsThemBack) {
    Ref<ColorEditorView> editor = showQuadColors();
    ASSERT_TRUE(editor);
    const ui::Color green = ui::Color::deviceRGB(0, 1, 0, 1);
    Ref<ui::ColorWell> well = editor->well("vertexColorWell");
    well->setColor(green);
    well->sendAction();
    colors()->saveColorsUsed(nullptr);
    auto stored = keyedarchive::unarchiveStored(afterRestart("colors"));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["compQuadColorDict"]["vertexColor"], keyedarchive::colorValue(green));

    // Magenta replaces the saved green without going through the well. Otherwise the published
    // colour would still be green and the check after the revert would pass even if the revert did
    // nothing.
    CompositeeQuad::setCompQuadColor("vertexColor", keyedarchive::colorValue(ui::Color::deviceRGB(1, 0, 1, 1)));
    colors()->revertColorsUsed(nullptr);
    EXPECT_EQ(published("vertexColor"), green);
    EXPECT_EQ(editor->well("vertexColorWell")->color(), green) << "the shown part shows the reverted colours";
}
}  // namespace
