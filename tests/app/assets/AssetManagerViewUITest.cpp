// The asset window's type pop-up: showing another kind empties the asset inspectors (a
// number-effect chain asset once stayed shown, its live chain running, after the switch).

#include <gtest/gtest.h>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "platform/foundation/Dispatch.h"

TEST(AssetManagerViewTest, AnotherKindEmptiesTheNumberEffectInspector) {
    Ref<AssetManagerView> view = AssetManagerView::initWithFrame(gfx::Rect(0, 0, 480, 360));
    view->typeButton()->selectItemAtIndex(1, true);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->shownType() == 1; }, 10));
    Ref<AssetRefNumFXChain> crop = AssetMgrNumFX::mainInstance()->assetWithName("Crop");
    ASSERT_TRUE(crop);
    AssetRefNumFXChain::inspectThisObject(crop);
    ASSERT_EQ(AssetRefNumFXChain::firstInspectedObject(), crop);

    view->typeButton()->selectItemAtIndex(3, true);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view->shownType() == 3; }, 10));
    EXPECT_FALSE(AssetRefNumFXChain::firstInspectedObject());
    EXPECT_FALSE(crop->inspected());
    EXPECT_FALSE(crop->tmpNumFXChain());

    AssetRefNumFXChain::uninspectAll();
    view->prepareToBeDeleted();
    AssetMgrVidFX::tearDownMainInstance();
    AssetMgrCompModes::tearDownMainInstance();
    AssetMgrNumFX::tearDownMainInstance();
    AssetMgrTXTIMG::tearDownMainInstance();
}
