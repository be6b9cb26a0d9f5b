// The asset window's type pop-up: showing another kind empties the asset inspectors (a
// number-effect chain asset once stayed shown, its live chain running, after the switch). An
// asset row's tool tip is its asset's description, in every kind's panel. A kind shown again
// keeps no row selected that the switch uninspected.

#include <gtest/gtest.h>

#include "app/assets/AssetManagerView.h"
#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
// The asset window's four libraries go with the case, for the next case to scan afresh.
void tearDownLibraries() {
    AssetMgrVidFX::tearDownMainInstance();
    AssetMgrCompModes::tearDownMainInstance();
    AssetMgrNumFX::tearDownMainInstance();
    AssetMgrTXTIMG::tearDownMainInstance();
}
}  // namespace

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
    tearDownLibraries();
}

// A kind shown again shows no row selected whose asset the switch uninspected: a click on that
// row changed no selection, so it inspected nothing.
TEST(AssetManagerViewTest, AKindShownAgainKeepsNoRowItsSwitchUninspected) {
    Ref<AssetManagerView> view = AssetManagerView::initWithFrame(gfx::Rect(0, 0, 480, 360));
    const auto show = [&](int type) {
        view->typeButton()->selectItemAtIndex(type, true);
        return dispatch::runMainQueueUntil([&] { return view->shownType() == type; }, 10);
    };
    ASSERT_TRUE(show(1));
    Ref<AssetMgrNumFX> numbers = AssetMgrNumFX::mainInstance();
    numbers->selectCategoryRow(1);
    Ref<AssetRefNumFXChain> crop = numbers->assetWithName("Crop");
    ASSERT_TRUE(crop);
    const long row = numbers->filteredAssets()->lockIndexOfIdenticalPtr(crop);
    ASSERT_NE(row, kNotFound);
    numbers->selectAssetRow(row);
    view->reload();
    ASSERT_EQ(view->assetTable()->selectedRowIndexes(), std::set<long>{row});
    ASSERT_EQ(AssetRefNumFXChain::firstInspectedObject(), crop);

    ASSERT_TRUE(show(3));
    ASSERT_TRUE(show(1));
    EXPECT_FALSE(AssetRefNumFXChain::firstInspectedObject());
    EXPECT_EQ(numbers->selectedAssetRow(), kNotFound);
    EXPECT_TRUE(view->assetTable()->selectedRowIndexes().empty()) << "a row stays selected that nothing inspects";

    AssetRefNumFXChain::uninspectAll();
    view->prepareToBeDeleted();
    tearDownLibraries();
}

namespace {
// The asset table's tip at each row of the shown kind's "Everything" row, beside the description
// of the asset the row lists; the first asset is given one of its own first.
template <class Library>
void expectDescriptionsAsTips(AssetManagerView& view, int type, const Ref<Library>& library) {
    SCOPED_TRACE(AssetManagerView::typeTitles()[size_t(type)]);
    view.typeButton()->selectItemAtIndex(type, true);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return view.shownType() == type; }, 10));
    library->selectCategoryRow(0);
    view.reload();
    ASSERT_GT(library->filteredAssets()->lockCount(), 0u);
    library->filteredAssets()->lockObjectAtIndex(0)->setFxDescription("Described " + std::to_string(type));
    const Ref<ui::TableView>& table = view.assetTable();
    ASSERT_EQ(table->numberOfRows(), long(library->filteredAssets()->lockCount()));
    for (long row = 0; row < table->numberOfRows(); ++row) {
        const gfx::Rect r = table->rectOfRow(row);
        const std::string description = library->filteredAssets()->lockObjectAtIndex(row)->fxDescription().value_or("");
        EXPECT_EQ(table->toolTipAt({r.midX(), r.midY()}), description) << "row " << row;
    }
    EXPECT_EQ(table->toolTipAt({4, table->rectOfRow(0).midY()}), "Described " + std::to_string(type));
    const Ref<ui::TableView>& categories = view.categoryTable();
    for (long row = 0; row < categories->numberOfRows(); ++row)
        EXPECT_EQ(categories->toolTipAt({4, categories->rectOfRow(row).midY()}), "") << "category row " << row;
}
}  // namespace

TEST(AssetManagerViewTest, AnAssetRowsToolTipIsItsDescription) {
    Ref<AssetManagerView> view = AssetManagerView::initWithFrame(gfx::Rect(0, 0, 480, 360));
    expectDescriptionsAsTips(*view, 0, assettest::scannedCompModes());
    expectDescriptionsAsTips(*view, 1, AssetMgrNumFX::mainInstance());
    // No text source is found here: the test makes one.
    Ref<AssetMgrTXTIMG> sources = assettest::scannedTXTIMG();
    Ref<AssetRefTXTIMG> source = AssetRefTXTIMG::createWithType(13);
    source->setName("Made Source");
    sources->rawAssets()->lockAddObject(source);
    expectDescriptionsAsTips(*view, 2, sources);
    expectDescriptionsAsTips(*view, 3, assettest::scannedVidFXLibrary());

    view->prepareToBeDeleted();
    tearDownLibraries();
}
