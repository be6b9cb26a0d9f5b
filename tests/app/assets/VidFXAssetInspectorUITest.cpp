// "Video FX & Chain Asset Inspector" with a window system: an inspected asset owns a temporary
// chain made from it, through which the preview renders; Save keeps the chain's edits, Close
// and Revert drop them, and Save As files them as a new chain while the source keeps what it
// had.

#include <gtest/gtest.h>

#include <functional>

#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/VidFXAssetInspectorPanel.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
struct VidFXInspectorTest : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        library = assettest::scannedVidFXLibrary();
        panel = VidFXAssetInspectorPanel::install();
        trails = library->assetWithName("RGB Trails 2.0");
        ASSERT_TRUE(trails);
    }
    void TearDown() override {
        AssetRefVidFXChain::uninspectAll();
        AssetMgrVidFX::tearDownMainInstance();
    }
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
    EXPECT_FALSE(panel->previewBuffer());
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
        saved->setAssetSnapDict(oneEffect);
        AssetRefVidFXChain::inspectThisObject(saved);
        Ref<VidFXChain> chain = saved->tmpVidFXChain();
        ASSERT_TRUE(chain);
        ASSERT_EQ(chain->itemArray()->lockCount(), 1u);
        chain->removeObject(chain->itemArray()->lockFirstObject());  // the edit
        (panel.get()->*c.button)(nullptr);
        AssetRefVidFXChain::uninspectAll();
        EXPECT_EQ(items(saved->assetSnapDict()), c.stored);
    }

    // Save As: a new chain with the edit, the source as it was.
    saved->setAssetSnapDict(oneEffect);
    AssetRefVidFXChain::inspectThisObject(saved);
    Ref<VidFXChain> chain = saved->tmpVidFXChain();
    chain->removeObject(chain->itemArray()->lockFirstObject());
    panel->saveAsButtonUsed(nullptr);
    Ref<AssetRefVidFXChain> copy = panel->firstAsset();
    ASSERT_TRUE(copy && copy != saved);
    EXPECT_TRUE(copy->deletable());
    EXPECT_EQ(copy->fxDescription(), "mine");
    EXPECT_EQ(items(saved->assetSnapDict()), 1u) << "the source keeps what it had";
    AssetRefVidFXChain::uninspectAll();
    EXPECT_EQ(items(copy->assetSnapDict()), 0u) << "the copy holds the edit";
}
}  // namespace
