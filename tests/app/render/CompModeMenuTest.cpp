// The composition tab's pop-up filled from the composition-mode library: a mode chosen from its
// submenus changes "Main Output", the caution arrow of image-filter and composition-scene modes,
// the selection shown inside the submenus without firing, and older snapshots that name a mode
// by a flat title.

#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/render/compositing/Compositee.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
using namespace rendertest;

constexpr RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

// Chooses the item of that title from the pop-up model, as a click does.
void choose(CompositeeController& cc, const std::string& title) {
    Ref<KXMenuItemRep> item = cc.compModePopUpButton()->itemWithTitle(title);
    ASSERT_TRUE(item) << title;
    cc.compModePopUpButton()->selectItem(item, true);
}

TEST_F(CanvasTest, AModeChosenFromTheMenuChangesMainOutput) {
    assettest::scannedCompModes();  // the pop-ups list every mode once the folders are read
    struct Case {
        const char* title;
        bool glCompFlag;
        int64_t compMode;
        RGBA expected;  // green over red
    };
    const Case cases[] = {
        {"Multiply.fs", false, kCompModeGLSL, kBlack},
        {"Addition", false, kCompModeCoreImage, {255, 255, 0, 255}},
        {"Screen.fs", false, kCompModeGLSL, {255, 255, 0, 255}},
        {"OpenGL- Over", true, kCompModeGLSL, kGreen},  // the blend pair takes over, compMode stays
    };
    Ref<Layer> bottom = colorLayer("Bottom", {64, 48}, kRed);
    Ref<Layer> top = colorLayer("Top", {64, 48}, kGreen);
    c->insertLayers({top, bottom}, 0, nullptr);
    const Ref<CompositeeController>& cc = top->compController();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        choose(*cc, test.title);
        EXPECT_EQ(cc->compositee()->glCompFlag(), test.glCompFlag);
        EXPECT_EQ(cc->compositee()->compMode(), test.compMode);
        EXPECT_EQ(cc->compModeTitle(), test.title);
        EXPECT_EQ(bottom->compController()->compositee()->glCompFlag(), test.glCompFlag) << "siblings follow";
        Picture out = renderMainOutput();
        ASSERT_EQ(out.width, 64);
        EXPECT_TRUE(near(out.at(32, 24), test.expected)) << out.at(32, 24);
    }
}

TEST(CompModeMenuArrow, ImageFilterAndSceneModesShowTheCautionArrowOnlyWithTheCautionWarning) {
    // A composition-scene asset, as a library with a scene runtime would list it.
    Ref<AssetMgrCompModes> library = assettest::scannedCompModes();
    Ref<AssetRefCompMode> scene = AssetRefCompMode::createWithType(AssetRefCompMode::kCompositionSceneType);
    scene->setName("Scene.qtz");
    scene->setResourceName("/nowhere/Scene.qtz");
    library->rawAssets()->lockAddObject(scene);
    NotificationCenter::defaultCenter().post(kCompModeListChangedNotification);

    struct Case {
        uint64_t warningType;
        const char* title;
        const char* arrow;
        int64_t compMode;
    };
    const Case cases[] = {
        // Without the caution warning each of the two modes clears the arrow the other showed.
        {kCIQCWarningCaution, "Addition", "caution", kCompModeCoreImage},
        {kCIQCWarningNormal, "Scene.qtz", "", kCompModeQuartzComposer},
        {kCIQCWarningCaution, "Multiply.fs", "", kCompModeGLSL},
        {kCIQCWarningCaution, "Scene.qtz", "caution", kCompModeQuartzComposer},
        {kCIQCWarningNormal, "Addition", "", kCompModeCoreImage},
        {kCIQCWarningCaution, "Scene.qtz", "caution", kCompModeQuartzComposer},
        {kCIQCWarningCaution, "OpenGL- Add", "", kCompModeQuartzComposer},  // cleared; the blend pair takes over
    };
    Ref<CompositeeController> cc = CompositeeController::initWithLayer(nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.title << " with warning type " << test.warningType);
        CIQCWarningView::setWarningType(test.warningType);
        choose(*cc, test.title);
        EXPECT_EQ(cc->compModePopUpButton()->customArrowImage(), test.arrow);
        EXPECT_EQ(cc->compositee()->compMode(), test.compMode);
        EXPECT_EQ(cc->compModeTitle(), test.title);
    }
    cc->prepareToBeDeleted();
    CIQCWarningView::setWarningType(kCIQCWarningNormal);
}

TEST(CompModeMenuMirror, AFlagFromASiblingShowsTheModeInsideItsSubmenuWithoutFiring) {
    assettest::scannedCompModes();  // the pop-ups list every mode once the folders are read
    Ref<CompositeeController> cc = CompositeeController::initWithLayer(nullptr);
    const Ref<PopUpButtonUIObject>& popUp = cc->compModePopUpButton();
    ASSERT_TRUE(cc->selectCompModeNamed("Multiply.fs"));
    cc->setGlCompFlag(true);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "OpenGL- Add");
    EXPECT_EQ(cc->compositee()->compMode(), kCompModeGLSL) << "nothing fired";
    cc->setGlCompFlag(false);
    EXPECT_EQ(popUp->selectedItem(), popUp->itemWithTitle(std::string("Multiply.fs")));
    EXPECT_EQ(cc->compositee()->glslCompName(), "Multiply.fs");
    cc->prepareToBeDeleted();
}

TEST(CompModeMenuSnapshots, OlderSnapshotsNamingAFlatTitleLoad) {
    assettest::scannedCompModes();  // the pop-ups list every mode once the folders are read
    struct Case {
        const char* title;
        bool glCompFlag;
        int64_t compMode;
    };
    const Case cases[] = {
        {"OpenGL- Over", true, kCompModeGLSL},
        {"Addition", false, kCompModeCoreImage},
        {"Soft Light.fs", false, kCompModeGLSL},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // What the flat pop-up stored: a list of titles, one chosen.
        Ref<PopUpButtonUIObject> flat = PopUpButtonUIObject::make();
        flat->addItemsWithTitles({"OpenGL- Add", "OpenGL- Over", "Addition", "Multiply.fs", "Soft Light.fs"});
        flat->selectItemWithTitle(std::string(test.title), false);
        const Value stored = flat->createSnapshot();
        ASSERT_TRUE(stored.isDictionary());

        Ref<CompositeeController> fromPreset = CompositeeController::initWithLayer(nullptr);
        fromPreset->loadSnapshot(Value::dictionary({{"compMode", stored}}));
        Ref<CompositeeController> fromFile = CompositeeController::initWithLayer(nullptr);
        fromFile->setValueForAttributeKey(stored, "compCompositionModeControl");
        for (const Ref<CompositeeController>& cc : {fromPreset, fromFile}) {
            EXPECT_EQ(cc->compositee()->glCompFlag(), test.glCompFlag);
            if (!test.glCompFlag) {
                EXPECT_EQ(cc->compositee()->compMode(), test.compMode);
            }
            EXPECT_EQ(cc->compModeTitle(), test.title);
            EXPECT_EQ(cc->compModePopUpButton()->titleOfSelectedItem(), test.title);
            cc->prepareToBeDeleted();
        }
    }
}
}  // namespace
