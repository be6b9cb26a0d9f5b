// The LUT effects' views in a layer's chain: their LUT pop-ups list the LUT folders' files,
// choose the effect's LUTs, follow a reload of the folders (files another program writes, a
// broken one marked) and keep the choice; the mixer's slider sets the mix. A choice makes a
// repeated frame go through the effect again.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/effects/luts/KXLUT.h"
#include "app/effects/luts/KXLUTMaskMixer.h"
#include "app/effects/views/KXLUTObjectView.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/foundation/Log.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace fxtest;

// A 3-D table of edge 2 written by Python: the identity, or its inverse.
bool writeWithPython(const std::string& path, bool invert) {
    // Red changes fastest and blue slowest, the row order of a .cube file, and edge 2 gives 2 * 2
    // * 2 = 8 rows. With the inverse, the first row, for black, is 1 1 1 and the last, for white,
    // is 0 0 0.
    const std::string script =
        "import sys\n"
        "inv = sys.argv[2] == '1'\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    f.write('TITLE \"py\"\\nLUT_3D_SIZE 2\\n')\n"
        "    for b in (0, 1):\n"
        "        for g in (0, 1):\n"
        "            for r in (0, 1):\n"
        "                v = [1 - x if inv else x for x in (r, g, b)]\n"
        "                f.write('%.6f %.6f %.6f\\n' % tuple(v))\n";
    // The script goes into a folder of its own, so a scan of the LUT folder does not meet it.
    const std::string file = testenv::makeTempFolder("lutpy") + "/write.py";
    // The temporary stream closes the file at the end of this statement, before Python opens it.
    std::ofstream(file) << script;
    const std::string command = "python3 '" + file + "' '" + path + "' " + (invert ? "1" : "0");
    // False when the shell cannot find python3 or the script fails. The callers assert on it, so a
    // missing table is reported here and not as a wrong menu later.
    return std::system(command.c_str()) == 0;
}

// Each test gets a folder holding invert.cube, an empty effect chain, and a scroll view that shows
// the chain.
class LUTViewsUITest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        dir = testenv::makeTempFolder("luts");
        ASSERT_TRUE(writeWithPython(dir + "/invert.cube", true)) << "python3 failed";
        // Loaded after the file is written and before an effect is made, so that new effects list
        // "invert" from the start.
        KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
        chain = VidFXChainManager::mainManager()->createVidFXChain();
        scroll = VidFXScrollView::initWithFrame(gfx::Rect(0, 0, 300, 600));
        scroll->setChainDocumentView(ObjectChainView::createForChain(chain));
    }
    void TearDown() override {
        chain->prepareToBeDeleted();
        // The loaded LUTs are static state. Loading from no folders empties the list, so the next
        // test does not see this one's files.
        KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{});
        CanvasTest::TearDown();
    }
    // Makes an effect by class name, puts it in the chain and returns its view. The result is null
    // if the effect cannot be made or its view is not a LUT view. The chain keeps the effect, so
    // the views of earlier calls remain in use.
    Ref<KXLUTObjectView> add(const char* className) {
        Ref<VidFXObject> fx =
            VidFXChainManager::mainManager()->allocEffectFromSnap(Value::dictionary({{"className", className}}));
        if (!fx) return nullptr;
        chain->addObject(fx);
        return std::dynamic_pointer_cast<KXLUTObjectView>(fx->objectView());
    }
    std::string dir;
    Ref<VidFXChain> chain;
    Ref<VidFXScrollView> scroll;
};

TEST_F(LUTViewsUITest, EachLUTEffectShowsItsRowsAndIsTallEnoughForThem) {
    // For each class, the number of LUT pop-ups and whether it has a mix slider and a parameter
    // panel.
    const struct {
        const char* className;
        int popUps;
        bool slider, panel;
    } cases[] = {{"KXLUT", 1, false, false}, {"KXLUTMixer", 2, true, false}, {"KXLUTMaskMixer", 2, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        Ref<KXLUTObjectView> view = add(c.className);
        ASSERT_TRUE(view);
        // Only the mask mixer is waited for, since its panel appears through the main queue. For
        // the others the condition is true at once.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !c.panel || view->parameterView(); }, 20));
        view->updateSprites();
        for (int slot = 0; slot < 2; ++slot) {
            const Ref<KXPopUpButton> popUp = view->lutPopUp(slot);
            // Slots without a LUT must give null: KXLUT has a pop-up in slot 0 and none in slot 1.
            ASSERT_EQ(bool(popUp), slot < c.popUps);
            if (!popUp) continue;
            EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Identity", "invert"}));
            EXPECT_EQ(popUp->indexOfSelectedItem(), 0) << "a new effect starts with the identity";
            EXPECT_EQ(popUp->superview(), view.get());
            auto fx = std::dynamic_pointer_cast<KXLUTEffect>(view->object());
            ASSERT_TRUE(fx);
            EXPECT_EQ(popUp->myObject(), fx->lutPopUp(slot)) << "the control shows the effect's own model";
            EXPECT_FALSE(popUp->preventClickInspect());
            EXPECT_GE(popUp->frame().minY(), 0);
            // Y grows upwards here, so a row lies under another when its maxY is below the other's
            // minY. The first check keeps the row inside the view's bottom edge.
            EXPECT_LT(popUp->frame().maxY(), view->wetDrySlider()->frame().minY()) << "under the mix row";
        }
        EXPECT_EQ(bool(view->mixSlider()), c.slider);
        if (auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(view->object())) {
            EXPECT_EQ(view->mixSlider()->myObject(), mixer->mixSlider());
        }
        EXPECT_EQ(bool(view->parameterView()), c.panel);
        if (Ref<UIBuilderView> parameters = view->parameterView()) {
            const Ref<KXPopUpButton> last = view->lutPopUp(c.popUps - 1);
            // Compared with the lowest pop-up, the one in the last slot, so the panel clears the
            // rows above as well.
            EXPECT_LE(parameters->frame().maxY(), last->frame().minY()) << "the panel under the LUT rows";
        }
    }
}

TEST_F(LUTViewsUITest, ThePopUpsChooseFollowAReloadAndMarkABrokenFile) {
    Ref<KXLUTObjectView> view = add("KXLUTMixer");
    ASSERT_TRUE(view);
    auto fx = std::dynamic_pointer_cast<KXLUTMixer>(view->object());
    ASSERT_TRUE(fx);
    const uint64_t before = fx->settingsGeneration();
    // Item 0 is the identity and item 1 is invert.cube, chosen here for the second slot. The first
    // slot must not change.
    view->lutPopUp(1)->noteActivated(1);
    ASSERT_TRUE(fx->lut(1));
    EXPECT_EQ(fx->lut(1)->path(), dir + "/invert.cube");
    EXPECT_EQ(fx->lut(0)->path(), std::nullopt) << "A stays the identity";
    EXPECT_NE(fx->settingsGeneration(), before) << "a repeated frame shows the new LUT";
    const uint64_t chosen = fx->settingsGeneration();
    view->mixSlider()->setDoubleValue(0.25, true);
    EXPECT_DOUBLE_EQ(fx->mix(), 0.25);
    EXPECT_NE(fx->settingsGeneration(), chosen);

    // Another program adds a file and breaks none: the pop-ups list it and keep the choice.
    ASSERT_TRUE(writeWithPython(dir + "/added.cube", false));
    // A table of size 2 needs eight rows and this one has a single row, so the loader refuses it
    // but still lists it with the failure mark.
    std::ofstream(dir + "/broken.cube") << "LUT_3D_SIZE 2\n0 0 0\n";
    logging::Capture log;
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    EXPECT_EQ(log.count(".cube refused"), 1u);
    // Four items are the identity and three files. Both pop-ups are waited for because they are
    // refilled on the main queue, after the load returns.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return view->lutPopUp(0)->allItemNames().size() == 4 && view->lutPopUp(1)->allItemNames().size() == 4; },
        20));
    // The files follow the identity in name order, so "invert" moves from index 1 to index 3. The
    // choice must therefore be kept by file and not by index.
    const std::vector<std::string> titles{"Identity", "added", std::string("broken") + kLUTFailedMark, "invert"};
    EXPECT_EQ(view->lutPopUp(0)->allItemNames(), titles);
    EXPECT_EQ(view->lutPopUp(1)->allItemNames(), titles);
    EXPECT_EQ(view->lutPopUp(1)->titleOfSelectedItem(), "invert");
    EXPECT_EQ(view->lutPopUp(0)->titleOfSelectedItem(), "Identity");
    ASSERT_TRUE(fx->lut(1));
    EXPECT_EQ(fx->lut(1)->path(), dir + "/invert.cube");
    EXPECT_TRUE(fx->lut(1)->usable());

    // The chosen file removed: its LUT stays in use, and the pop-up shows nothing chosen.
    std::filesystem::remove(dir + "/invert.cube");
    KXCubeLUT::loadLUTsFromDisk(std::vector<std::string>{dir});
    // Three items remain: the identity, added and the marked broken file.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->lutPopUp(1)->allItemNames().size() == 3; }, 20));
    EXPECT_EQ(view->lutPopUp(1)->indexOfSelectedItem(), -1);
    ASSERT_TRUE(fx->lut(1));
    EXPECT_EQ(fx->lut(1)->path(), dir + "/invert.cube");
    // The same index now means another file, since added.cube has taken the place after the
    // identity. Choosing it replaces the LUT that was still held from the removed file.
    view->lutPopUp(1)->noteActivated(1);
    EXPECT_EQ(fx->lut(1)->path(), dir + "/added.cube");
}
}  // namespace
