// "TXT/Img Src Asset Inspector" with a window system: a Vuo text source runs in the
// inspector's holder with its controls shown and feeds the preview; Save stores the controls'
// values, Save As copies the stored ones into an editable copy, Revert and a show after Close
// load the composition again, and a composition-scene source in the disabled warning mode shows
// the warning panel and keeps its stored values on Save.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetRefTXTIMGInspector.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "app/elements/file/FileElement.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
struct TXTIMGInspectorTest : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
        assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
        library = assettest::scannedTXTIMG();
        library->waitForBuilds();
        inspector = AssetRefTXTIMGInspector::install();
        ASSERT_TRUE(inspector->scrollView);
    }
    void TearDown() override {
        AssetRefTXTIMG::uninspectAll();
        CIQCWarningView::setWarningType(kCIQCWarningNormal);
        AssetMgrTXTIMG::tearDownMainInstance();
        VuoCache::resetGlobalCacheForTesting();
    }
    void show(const Ref<AssetRefTXTIMG>& asset) {
        AssetRefTXTIMG::inspectThisObject(asset);
        inspector->refresh();
    }
    Ref<AssetMgrTXTIMG> library;
    Ref<AssetRefTXTIMGInspector> inspector;
};

TEST_F(TXTIMGInspectorTest, AVuoSourceRunsWithItsControlsAndSavesOrCopiesItsValues) {
    Ref<AssetRefTXTIMG> crawl = library->assetWithName("Crawl.vuo");
    ASSERT_TRUE(crawl);
    show(crawl);
    EXPECT_TRUE(crawl->inspected());
    EXPECT_EQ(AssetRefTXTIMG::firstInspectedObject(), crawl);
    Ref<VuoCompHolder> holder = inspector->vuoHolder();
    ASSERT_TRUE(holder && holder->uiBuilder());
    EXPECT_TRUE(std::dynamic_pointer_cast<UIBuilderView>(inspector->scrollView->documentView()));
    EXPECT_FALSE(inspector->selectedItemName->isEditable()) << "a scanned source keeps its name";
    Ref<KXBuffer> frame = inspector->previewBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), gfx::Size(1280, 720));
    EXPECT_TRUE(inspector->sampleTextHandedOver());
    // The sample text is what the composition's text-file input gets.
    const auto inputs = holder->scene()->runnerInputValues();
    const auto sample = inputs.find("txtFilePath");
    ASSERT_NE(sample, inputs.end()) << "no text reached the composition";
    EXPECT_EQ(std::get<std::string>(sample->second), AssetRefTXTIMGInspector::sampleText());

    inspector->saveButtonUsed(nullptr);
    EXPECT_FALSE(crawl->inspected());
    EXPECT_EQ(crawl->assetSnapDict(), holder->uiBuilder()->createSnapshot());

    // Save As copies the stored values, not the controls', into an editable copy shown at once.
    crawl->setAssetSnapDict(Value::dictionary({{"stored", 1}}));
    show(crawl);
    inspector->saveAsButtonUsed(nullptr);
    Ref<AssetRefTXTIMG> copy = inspector->firstAsset();
    ASSERT_TRUE(copy && copy != crawl);
    EXPECT_EQ(copy->name(), "Crawl.vuo.copy");
    EXPECT_TRUE(copy->deletable());
    EXPECT_EQ(copy->assetSnapDict()["stored"].toInt(), 1);
    EXPECT_NE(copy->uniqueID(), crawl->uniqueID());
    EXPECT_FALSE(crawl->inspected());
    inspector->refresh();
    EXPECT_TRUE(inspector->selectedItemName->isEditable());
    inspector->closeButtonUsed(nullptr);
    EXPECT_FALSE(inspector->firstAsset());
}

// A source without stored values: Revert, and a show after Close, load its composition again
// from the same file, so its text input starts over instead of keeping the unit stepped to.
TEST_F(TXTIMGInspectorTest, RevertAndAShowAfterCloseDropTheControlsUnsavedState) {
    Ref<AssetRefTXTIMG> crawl = library->assetWithName("Crawl.vuo");
    ASSERT_TRUE(crawl);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Revert", [&] { inspector->revertButtonUsed(nullptr); }},
        {"Close, then show",
         [&] {
             inspector->closeButtonUsed(nullptr);
             AssetRefTXTIMG::inspectThisObject(crawl);
         }},
    };
    for (const auto& [name, again] : cases) {
        SCOPED_TRACE(name);
        show(crawl);
        Ref<VuoCompHolder> holder = inspector->vuoHolder();
        ASSERT_TRUE(holder && holder->fileElement());
        Ref<FileElement> stepped = holder->fileElement();
        const std::optional<std::string> first = stepped->currentString();
        stepped->setContentsFromString("alpha beta gamma");
        stepped->parseFwdButtonUsed();
        ASSERT_EQ(stepped->currentString(), "beta");
        again();
        inspector->refresh();
        ASSERT_EQ(inspector->firstAsset(), crawl);
        ASSERT_TRUE(inspector->vuoHolder() && inspector->vuoHolder()->fileElement());
        EXPECT_NE(inspector->vuoHolder()->fileElement(), stepped);
        EXPECT_EQ(inspector->vuoHolder()->fileElement()->currentString(), first);
        AssetRefTXTIMG::uninspectAll();
    }
}

TEST_F(TXTIMGInspectorTest, WithoutControlsSaveKeepsTheStoredValues) {
    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    Ref<AssetRefTXTIMG> scene = AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kCompositionSceneType);
    scene->setName("Old.qtz");
    scene->setAssetSnapDict(Value::dictionary({{"kept", 7}}));
    library->rawAssets()->lockAddObject(scene);
    show(scene);
    auto warning = std::dynamic_pointer_cast<CIQCWarningView>(inspector->scrollView->documentView());
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->frame().size, gfx::Size(100, 35));
    EXPECT_FALSE(inspector->previewBuffer());
    inspector->saveButtonUsed(nullptr);
    EXPECT_EQ(scene->assetSnapDict()["kept"].toInt(), 7);
    EXPECT_FALSE(scene->inspected());
}

TEST_F(TXTIMGInspectorTest, AnImageSourceShowsItsPictureUnchangedAndAMissingOneNothing) {
    // Without a source maker the picture is the stand-in checkerboard.
    ASSERT_FALSE(inspector->imageSource());
    struct Case {
        const char* name;
        bool missing;
    } cases[] = {{"Sepia.qtz.copy", false}, {"Halftone.qtz", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<AssetRefTXTIMG> image = AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kCompositionSceneType);
        image->setIsIMG(true);
        image->setName(c.name);
        image->setMissing(c.missing);
        library->rawAssets()->lockAddObject(image);
        show(image);
        Ref<KXBuffer> frame = inspector->previewBuffer();
        if (c.missing) {
            EXPECT_FALSE(frame);
            continue;
        }
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size(), gfx::Size(1280, 720));
        EXPECT_EQ(inspector->previewBuffer(), frame) << "the same picture on every pass";
    }
}
}  // namespace
