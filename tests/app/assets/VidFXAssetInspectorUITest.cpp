// "Video FX & Chain Asset Inspector" with a window system: an inspected asset owns a temporary
// chain made from it, through which the preview renders; Save keeps the chain's edits, Close
// and Revert drop them, and Save As files them as a new chain while the source keeps what it
// had. A single effect's view, video or number effect, can be neither removed nor collapsed.

#include <gtest/gtest.h>

#include <functional>

#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/VidFXAssetInspectorPanel.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/foundation/chains/FXObjectView.h"
#include "app/uiviews/numfx/NumFXObjectView.h"
#include "platform/uitoolbox/KXSprite.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
// The cases drive the panel through the inspected state that the asset classes keep: inspecting an
// asset gives it a temporary chain, the panel takes that asset as its first, and the buttons
// decide what becomes of the chain. Outcomes are mostly read as the number of effects in the
// asset's stored snapshot. The built-in effect "RGB Trails 2.0" serves as the source of chains and
// snapshots throughout. Inspection outlives a single call, so cases end it explicitly before they
// inspect the next asset or compare what is stored.
struct VidFXInspectorTest : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        library = assettest::scannedVidFXLibrary();
        panel = VidFXAssetInspectorPanel::install();
        trails = library->assetWithName("RGB Trails 2.0");
        // A fatal failure in SetUp keeps the test body from running, so the cases use trails
        // without checking it again.
        ASSERT_TRUE(trails);
    }
    void TearDown() override {
        // Inspection ends before the library goes, so no asset of this case is still shown when
        // the next one builds its own library.
        AssetRefVidFXChain::uninspectAll();
        AssetMgrVidFX::tearDownMainInstance();
    }
    // Gives 0 for a snapshot without an item array as well as for an empty one, so an asset that
    // never stored a chain and one saved empty count the same.
    size_t items(const Value& snap) { return snap["itemArray"].isArray() ? snap["itemArray"].asArray().size() : 0; }
    Ref<AssetMgrVidFX> library;
    Ref<VidFXAssetInspectorPanel> panel;
    Ref<AssetRefVidFXChain> trails;
};

TEST_F(VidFXInspectorTest, AnEffectOpensAChainThatThePreviewRendersThroughAndSaveKeeps) {
    AssetRefVidFXChain::inspectThisObject(trails);
    ASSERT_EQ(panel->firstAsset(), trails);
    Ref<VidFXChain> chain = trails->tmpVidFXChain();
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->itemArray()->lockCount(), 1u);
    panel->refresh();
    EXPECT_EQ(panel->selectedItemName->stringValue(), "RGB Trails 2.0");
    EXPECT_FALSE(panel->selectedItemName->isEditable());
    EXPECT_TRUE(panel->pathField->isHidden()) << "a built-in effect has no file";
    Ref<KXBuffer> frame = panel->previewBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(),
              gfx::Size(VidFXAssetInspectorPanel::kPreviewWidth, VidFXAssetInspectorPanel::kPreviewHeight));

    // Close drops what the chain made; Save keeps its one-item snapshot.
    panel->closeButtonUsed(nullptr);
    EXPECT_FALSE(trails->tmpVidFXChain());
    EXPECT_EQ(items(trails->assetSnapDict()), 0u);
    // The preview renders through the temporary chain, so once Close has dropped it there is no
    // frame.
    EXPECT_FALSE(panel->previewBuffer());
    // Close ended the first chain, so this inspection makes a new one. Saving it unedited raises
    // the stored count from 0 to 1 and ends the inspection too.
    AssetRefVidFXChain::inspectThisObject(trails);
    panel->saveButtonUsed(nullptr);
    EXPECT_FALSE(panel->firstAsset());
    EXPECT_EQ(items(trails->assetSnapDict()), 1u);
}

// Inspecting an effect empties the inspectors of the other asset kinds (a number-effect chain
// once stayed shown beside it).
TEST_F(VidFXInspectorTest, AnEffectIsTheOnlyAssetShown) {
    const struct {
        const char* kind;
        std::function<void()> inspect;
        // Returns the base type so that assets of unrelated kinds fit one table; null means
        // nothing of that kind is inspected.
        std::function<Ref<Object>()> shown;
    } kinds[] = {
        {"number-effect chain", [] { AssetRefNumFXChain::inspectThisObject(AssetRefNumFXChain::create()); },
         [] { return Ref<Object>(AssetRefNumFXChain::firstInspectedObject()); }},
        {"text source",
         [] { AssetRefTXTIMG::inspectThisObject(AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kVuoType)); },
         [] { return Ref<Object>(AssetRefTXTIMG::firstInspectedObject()); }},
    };
    for (const auto& k : kinds) {
        k.inspect();
        // Proves the other kind really was shown, without which the null expected below would say
        // nothing.
        ASSERT_TRUE(k.shown()) << k.kind;
        AssetRefVidFXChain::inspectThisObject(trails);
        EXPECT_FALSE(k.shown()) << k.kind;
        EXPECT_EQ(panel->firstAsset(), trails) << k.kind;
        AssetRefVidFXChain::uninspectAll();
    }
}

TEST_F(VidFXInspectorTest, EditsOfASavedChainAreDroppedByCloseAndRevertAndCopiedBySaveAs) {
    Ref<AssetRefVidFXChain> saved = library->_createNewChain();
    ASSERT_TRUE(saved);
    AssetRefVidFXChain::inspectThisObject(trails);
    // Taken while trails is inspected, because its temporary chain exists just for that time. The
    // snapshot then serves as a one-effect starting state for the saved chain.
    const Value oneEffect = trails->tmpVidFXChain()->createSnapshot();
    AssetRefVidFXChain::uninspectAll();
    saved->setAssetSnapDict(oneEffect);
    saved->setFxDescription("mine");

    struct Case {
        const char* what;
        void (VidFXAssetInspectorPanel::*button)(Object*);
        size_t stored;  // effects the saved chain holds afterwards
    };
    for (const Case& c : {Case{"close", &VidFXAssetInspectorPanel::closeButtonUsed, 1},
                          Case{"revert", &VidFXAssetInspectorPanel::revertButtonUsed, 1},
                          Case{"save", &VidFXAssetInspectorPanel::saveButtonUsed, 0}}) {
        SCOPED_TRACE(c.what);
        // Each round starts from one stored effect again, whatever the round before it left
        // behind.
        saved->setAssetSnapDict(oneEffect);
        AssetRefVidFXChain::inspectThisObject(saved);
        Ref<VidFXChain> chain = saved->tmpVidFXChain();
        ASSERT_TRUE(chain);
        ASSERT_EQ(chain->itemArray()->lockCount(), 1u);
        // Takes the temporary chain from one effect to none. A stored count of 1 afterwards means
        // the edit was dropped, and 0 means it was kept.
        chain->removeObject(chain->itemArray()->lockFirstObject());  // the edit
        (panel.get()->*c.button)(nullptr);
        // Ends the inspection whichever button was used, so the stored count is read in the same
        // state in each round.
        AssetRefVidFXChain::uninspectAll();
        EXPECT_EQ(items(saved->assetSnapDict()), c.stored);
    }

    // Save As: a new chain with the edit, the source as it was.
    saved->setAssetSnapDict(oneEffect);
    AssetRefVidFXChain::inspectThisObject(saved);
    Ref<VidFXChain> chain = saved->tmpVidFXChain();
    chain->removeObject(chain->itemArray()->lockFirstObject());
    panel->saveAsButtonUsed(nullptr);
    // Save As moves the panel on to the new chain, so its first asset is now the copy and no
    // longer the source.
    Ref<AssetRefVidFXChain> copy = panel->firstAsset();
    ASSERT_TRUE(copy && copy != saved);
    EXPECT_TRUE(copy->deletable());
    EXPECT_EQ(copy->fxDescription(), "mine");
    EXPECT_EQ(items(saved->assetSnapDict()), 1u) << "the source keeps what it had";
    AssetRefVidFXChain::uninspectAll();
    EXPECT_EQ(items(copy->assetSnapDict()), 0u) << "the copy holds the edit";
}

// While an asset is inspected, the first effect of a single-effect asset hides its cross and its
// collapse toggle; a saved chain's first effect keeps both.
TEST_F(VidFXInspectorTest, OnlyASingleEffectsViewHidesItsCrossAndCollapseToggle) {
    // Installed before the number-effect chains are inspected, since the loop below asks their
    // effects for views.
    NumFXObjectView::install();
    Ref<AssetRefVidFXChain> savedVid = library->_createNewChain();
    ASSERT_TRUE(savedVid);
    AssetRefVidFXChain::inspectThisObject(trails);
    // The saved chain holds the same effect as the built-in asset, so the two video rows differ in
    // the kind of asset alone. The two number rows do the same with Multiply.
    savedVid->setAssetSnapDict(trails->tmpVidFXChain()->createSnapshot());
    AssetRefVidFXChain::uninspectAll();
    Ref<AssetRefNumFXChain> singleNum = AssetRefNumFXChain::createWithType(AssetRefNumFXChain::kSingleEffectType);
    singleNum->setResourceName(std::string("Multiply"));
    Ref<AssetRefNumFXChain> savedNum = AssetRefNumFXChain::create();
    // The smallest snapshot the case needs: one item that names its class and leaves out
    // everything else.
    savedNum->setAssetSnapDict(
        Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "Multiply"}})})}}));

    // The comma in each inspect function fixes the order: the asset is inspected first and its
    // temporary chain read second, as the chain does not exist before that. The number rows switch
    // the asset's own inspected flag, so their uninspect clears that same flag.
    const struct {
        const char* what;
        std::function<Ref<ObjectChain>()> inspect;
        std::function<void()> uninspect;
        bool hidden;
    } cases[] = {
        {"a built-in video effect",
         [&] { return (AssetRefVidFXChain::inspectThisObject(trails), Ref<ObjectChain>(trails->tmpVidFXChain())); },
         [] { AssetRefVidFXChain::uninspectAll(); }, true},
        {"a saved video-effect chain",
         [&] { return (AssetRefVidFXChain::inspectThisObject(savedVid), Ref<ObjectChain>(savedVid->tmpVidFXChain())); },
         [] { AssetRefVidFXChain::uninspectAll(); }, false},
        {"a number effect",
         [&] { return (singleNum->setInspected(true), Ref<ObjectChain>(singleNum->tmpNumFXChain())); },
         [&] { singleNum->setInspected(false); }, true},
        {"a saved number-effect chain",
         [&] { return (savedNum->setInspected(true), Ref<ObjectChain>(savedNum->tmpNumFXChain())); },
         [&] { savedNum->setInspected(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<ObjectChain> chain = c.inspect();
        ASSERT_TRUE(chain);
        // With one effect in each chain, a difference in the hidden controls cannot come from the
        // chain's length.
        ASSERT_EQ(chain->count(), 1);
        // Video and number effects share this view base, which lets one check read the cross and
        // the toggle of both.
        auto view = std::dynamic_pointer_cast<FXObjectView>(chain->firstObjectInChain()->objectView());
        ASSERT_TRUE(view && view->deleteSprite() && view->expandToggleSprite());
        EXPECT_EQ(view->deleteSprite()->hidden(), c.hidden);
        EXPECT_EQ(view->expandToggleSprite()->hidden(), c.hidden);
        c.uninspect();
    }
    // These makers are static and would outlast the case, so they are emptied for the cases that
    // follow.
    NumFXObject::sliderModelMaker.reset();
    NumFXObject::enableButtonMaker.reset();
}
}  // namespace
