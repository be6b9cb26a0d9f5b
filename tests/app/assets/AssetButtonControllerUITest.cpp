// The asset pop-up controllers: a video-effect pop-up (the chain inspector's "Add Asset") filled
// from the library and refilled when its list changes, its choice appending the asset's effects
// to the inspected chain; a number-effect pop-up keeping its choice across a refill; objects that
// are no pop-up refused.

#include <gtest/gtest.h>

#include "app/assets/AssetButtonController.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/effects/views/VidFXChainInspector.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Log.h"
#include "platform/ui/PopUpButton.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
// The item of that title in a group's submenu of the model's menu.
Ref<KXMenuItemRep> itemIn(PopUpButtonUIObject& popUp, const std::string& group, const std::string& title) {
    Ref<KXMenuRep> menu = popUp.buttonMenuRep();
    if (!menu) return nullptr;
    for (const Ref<KXMenuItemRep>& item : menu->itemArray()->lockCreateArrayCopy())
        if (item->title() == group && item->submenu())
            for (const Ref<KXMenuItemRep>& member : item->submenu()->itemArray()->lockCreateArrayCopy())
                if (member->title() == title) return member;
    return nullptr;
}

struct AssetButtonControllerTest : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void TearDown() override {
        AssetMgrVidFX::tearDownMainInstance();
        AssetMgrNumFX::tearDownMainInstance();
    }
};

TEST_F(AssetButtonControllerTest, TheChainInspectorsAddAssetPopUpListsTheLibraryAndAppendsAChosenChain) {
    Ref<AssetMgrVidFX> library = assettest::scannedVidFXLibrary();
    auto inspector = std::dynamic_pointer_cast<VidFXChainInspector>(VidFXChain::classInspector());
    ASSERT_TRUE(inspector && inspector->assetFXPopUpButton());
    const Ref<KXPopUpButton>& button = inspector->assetFXPopUpButton();
    Ref<VidFXButtonController> controller = VidFXButtonController::make();

    // Only pop-ups are taken.
    {
        logging::Capture log;
        controller->setPopUpButton(ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 10, 10)));
        EXPECT_TRUE(log.contains("tried to connect button to non-KX button -[VidFXButtonController setPopUpButton:]"));
        EXPECT_FALSE(controller->popUpButton());
    }
    controller->setPopUpButton(button);
    ASSERT_EQ(controller->popUpButton(), button);
    Ref<PopUpButtonUIObject> model = button->popUp();
    ASSERT_TRUE(model);
    EXPECT_TRUE(itemIn(*model, "LUT", "LUT Mixer")) << "filled at once";

    // A chain saved into the library is listed after the list-changed notification.
    Ref<AssetRefVidFXChain> saved = library->_createNewChain();
    ASSERT_TRUE(saved);
    saved->setAssetSnapDict(
        Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "VRAMDelay"}}),
                                                       Value::dictionary({{"className", "VidFXObjectCrop"}})})}}));
    const std::string name = saved->name().value_or("");
    library->populateAssetsInCat();
    NotificationCenter::defaultCenter().post(kVidFXListChangedNotification);
    auto savedItem = [&] { return model->buttonMenuRep()->hierItemWithTitle(name); };
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return bool(savedItem()); }, 20));

    // Choosing it appends its effects to the inspected chain, in order, and clears the choice.
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    VidFXChain::inspectThisObject(chain);
    model->selectItem(savedItem(), true);
    ASSERT_EQ(chain->count(), 2);
    EXPECT_EQ(chain->firstObjectInChain()->className(), "VRAMDelay");
    EXPECT_EQ(chain->lastObjectInChain()->className(), "VidFXObjectCrop");
    EXPECT_FALSE(model->selectedItem());
    // Without an inspected chain a choice does nothing.
    VidFXChain::uninspectAll();
    model->selectItem(itemIn(*model, "LUT", "LUT"), true);
    EXPECT_EQ(chain->count(), 2);

    controller->setPopUpButton(nullptr);
    EXPECT_FALSE(controller->popUpButton());
    controller->prepareToBeDeleted();
    chain->prepareToBeDeleted();
}

TEST_F(AssetButtonControllerTest, ANumberEffectPopUpKeepsItsChoiceAcrossARefill) {
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    Ref<NumFXButtonController> controller = NumFXButtonController::make();
    controller->setPopUpButton(ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 10, 10)));
    EXPECT_FALSE(controller->popUpButton()) << "refused";
    controller->setPopUpButton(popUp);
    ASSERT_TRUE(itemIn(*popUp, "FX", "Smooth"));
    popUp->selectItem(itemIn(*popUp, "FX", "Smooth"), false);
    Ref<AssetRefNumFXChain> chain = library->_createNewChain();
    ASSERT_TRUE(chain);
    NotificationCenter::defaultCenter().post(kNumFXListChangedNotification);
    ASSERT_TRUE(
        dispatch::runMainQueueUntil([&] { return bool(itemIn(*popUp, "Chains", chain->name().value_or(""))); }, 20));
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Smooth");
    EXPECT_EQ(popUp->selectedItem(), itemIn(*popUp, "FX", "Smooth")) << "the item of the new menu";
    controller->prepareToBeDeleted();
}
}  // namespace
