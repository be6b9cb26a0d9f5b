// The text and image source elements and their pop-up fillers: what a new element shows, the
// refills when the library's list changes (keeping a choice that still exists), the caution
// arrow by warning mode, who is told of a choice and when, snapshots, descriptions and the
// conversion of older image-style names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "app/effects/core/CIQCWarningView.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
namespace fs = std::filesystem;

// The cases run against the main text and image source library, filled by scanning two Vuo
// compositions that the fixture writes into the user folder. Elements fill their pop-ups from that
// shared library, so a case changes the library's assets and then posts the list-changed
// notification to make existing pop-ups refill. Choices reach the test through Listener, which
// records the element's selected asset at each callback. Warning mode, library and cache are
// shared by the whole process, so the fixture puts them back after each case.
void writeTextSource(const std::string& name) {
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/" + name, assettest::vuoComposition(true));
}

// Counts what each element tells; answers both callbacks.
class Listener : public Object, public TXTSrcElementDelegate, public IMGSrcElementDelegate {
    // Lets the factory reach the protected constructor, which make() relies on.
    friend struct ::ObjectFactory;

public:
    static Ref<Listener> make() { return makeObject<Listener>(); }
    void txtSrcElementUsed(TXTSrcElement* element) override { told.push_back(element->selectedAsset()); }
    void imgSrcElementUsed(IMGSrcElement* element) override { told.push_back(element->selectedAsset()); }
    // One entry per callback, null when the choice has no asset, so the size counts the calls and
    // the entry tells what was chosen at that moment.
    std::vector<Ref<AssetRefTXTIMG>> told;

protected:
    Listener() = default;
};

struct SourceElementsTest : ::testing::Test {
    // The cache is set up and both files are in place before the library is first asked for,
    // because its scan has to find them. Crawl.vuo is written before Banner.vuo, so the order the
    // cases expect cannot come from the order of writing.
    void SetUp() override {
        VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
        writeTextSource("Crawl.vuo");
        writeTextSource("Banner.vuo");
        library = assettest::scannedTXTIMG();
        library->waitForBuilds();
    }
    void TearDown() override {
        CIQCWarningView::setWarningType(kCIQCWarningNormal);
        AssetMgrTXTIMG::tearDownMainInstance();
        VuoCache::resetGlobalCacheForTesting();
    }
    // An image source listed as a scan would list one, and the pop-ups told.
    Ref<AssetRefTXTIMG> addImageSource(const std::string& name) {
        Ref<AssetRefTXTIMG> asset = AssetRefTXTIMG::createWithType(AssetRefTXTIMG::kCompositionSceneType);
        // Text sources can have the same composition-scene type, so this flag is what makes the
        // asset an image source.
        asset->setIsIMG(true);
        asset->setName(name);
        library->rawAssets()->lockAddObject(asset);
        // Posted once the asset is named and listed, since the refill reads the list. Callers look
        // at the pop-ups straight after this returns, so the refill has to happen within the post.
        NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
        return asset;
    }
    Ref<AssetMgrTXTIMG> library;
};

TEST_F(SourceElementsTest, NewElementsShowTheFirstSourceAndRefillKeepingTheirChoice) {
    Ref<TXTSrcElement> text = TXTSrcElement::make();
    EXPECT_EQ(text->popUpButton()->allItemNames(), (std::vector<std::string>{"Banner.vuo", "Crawl.vuo"}));
    EXPECT_EQ(text->selectedAsset(), library->assetWithName("Banner.vuo"));

    // No image source: nothing chosen, and bang chooses "<Direct Playback>", telling the
    // delegate with no asset.
    Ref<IMGSrcElement> image = IMGSrcElement::make();
    EXPECT_EQ(image->popUpButton()->allItemNames(), (std::vector<std::string>{"<Direct Playback>"}));
    EXPECT_FALSE(image->popUpButton()->selectedItem());
    Ref<Listener> listener = Listener::make();
    image->setDelegate(listener);
    image->bang();
    EXPECT_EQ(image->popUpButton()->titleOfSelectedItem(), "<Direct Playback>");
    ASSERT_EQ(listener->told.size(), 1u);
    EXPECT_FALSE(listener->told[0]);

    // The list changes: a new image source is listed, a disabled text source leaves, the chosen
    // one that stays keeps its place.
    Ref<AssetRefTXTIMG> frame = addImageSource("Frame.qtz");
    EXPECT_EQ(image->popUpButton()->allItemNames(), (std::vector<std::string>{"<Direct Playback>", "Frame.qtz"}));
    EXPECT_EQ(IMGSrcElement::make()->selectedAsset(), frame) << "a new image element shows the first image source";
    // Moves the choice off Banner.vuo, which is about to leave. Crawl.vuo then goes from index 1
    // to index 0, so a choice kept by index instead of by name would be lost.
    text->pubSelectSourceNamed("Crawl.vuo", false);
    library->assetWithName("Banner.vuo")->setEnabled(false);
    NotificationCenter::defaultCenter().post(kTXTIMGListChangedNotification);
    EXPECT_EQ(text->popUpButton()->allItemNames(), (std::vector<std::string>{"Crawl.vuo"}));
    EXPECT_EQ(text->selectedAsset(), library->assetWithName("Crawl.vuo"));
    text->prepareToBeDeleted();
    image->prepareToBeDeleted();
}

TEST_F(SourceElementsTest, TheCautionArrowFollowsTheWarningModeAndTheChoice) {
    addImageSource("Frame.qtz");
    Ref<IMGSrcElement> image = IMGSrcElement::make();
    struct Case {
        uint64_t mode;
        const char* choice;
        const char* arrow;
    };
    // The second row differs from the first in the choice and the third in the mode, so the arrow
    // is shown to need both caution mode and a chosen source.
    const Case cases[] = {
        {kCIQCWarningCaution, "Frame.qtz", SourceElement::kCautionImage},
        {kCIQCWarningCaution, "<Direct Playback>", ""},
        {kCIQCWarningNormal, "Frame.qtz", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " in mode " + std::to_string(c.mode));
        CIQCWarningView::setWarningType(c.mode);
        image->pubSelectSourceNamed(c.choice, false);
        EXPECT_EQ(image->popUpButton()->customArrowImage(), c.arrow);
    }
    image->prepareToBeDeleted();
}

TEST_F(SourceElementsTest, WhoIsToldOfAChoiceAndWhatSnapshotsKeep) {
    Ref<TXTSrcElement> text = TXTSrcElement::make();
    Ref<Listener> listener = Listener::make();
    text->setDelegate(listener);
    struct Step {
        const char* what;
        std::function<void()> run;
        // Running total of callbacks since the first step, not the number this step makes.
        size_t told;
        const char* chosen;
    };
    // A second element makes the snapshot, so neither the choice in the tested element nor the
    // listener's count is touched. It also shows that a snapshot from one element loads into
    // another.
    Ref<TXTSrcElement> other = TXTSrcElement::make();
    other->pubSelectSourceNamed("Crawl.vuo", false);
    const Value crawl = other->createSnapshot();
    // The steps share one element and depend on their order. The totals run 0, 1, 1, 1, 2, 2:
    // passing false changes the choice without a callback, while loadSnapshot without a second
    // argument tells the delegate. The last step loads an empty dictionary, so Crawl.vuo stays
    // chosen and nobody is told.
    const Step steps[] = {
        {"quiet choice", [&] { text->pubSelectSourceNamed("Crawl.vuo", false); }, 0, "Crawl.vuo"},
        {"choice with output", [&] { text->pubSelectSourceNamed("Banner.vuo", true); }, 1, "Banner.vuo"},
        {"quiet snapshot", [&] { text->loadSnapshot(crawl, false); }, 1, "Crawl.vuo"},
        {"a name not listed", [&] { text->pubSelectSourceNamed("Banner.vuo", false); }, 1, "Banner.vuo"},
        {"snapshot", [&] { text->loadSnapshot(crawl); }, 2, "Crawl.vuo"},
        {"a snapshot without PUB keeps the choice", [&] { text->loadSnapshot(Value::dictionary()); }, 2, "Crawl.vuo"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EQ(listener->told.size(), s.told);
        EXPECT_EQ(text->popUpButton()->titleOfSelectedItem(), s.chosen);
    }
    ASSERT_TRUE(crawl["PUB"].isDictionary());

    // A delegate without the callback leaves none, even after one was kept.
    text->setDelegate(library);
    // Output is on here, as in the second step, which did raise the count. A total still at 2
    // therefore shows that the earlier listener was let go when the delegate was replaced.
    text->pubSelectSourceNamed("Banner.vuo", true);
    EXPECT_EQ(listener->told.size(), 2u);

    text->setKey("style");
    text->setUIItemDescription("Layer 1");
    EXPECT_EQ(text->uiItemDescription(), "Layer 1 -> TXT Src UI 'style'");
    text->prepareToBeDeleted();
    // A deleted element gives a null snapshot, not an empty dictionary, so the two states can be
    // told apart.
    EXPECT_TRUE(text->createSnapshot().isNull());
    other->prepareToBeDeleted();
}

TEST_F(SourceElementsTest, OldImageStyleNamesConvertAndForeignButtonsAreRefused) {
    // No name gives a null value instead of a snapshot with an empty choice.
    EXPECT_TRUE(IMGSrcElement::_convertB7MenuItemName(std::nullopt).isNull());
    const Value converted = IMGSrcElement::_convertB7MenuItemName("Frame.qtz");
    ASSERT_TRUE(converted.isDictionary());
    EXPECT_EQ(converted.keys(), (std::vector<std::string>{"PUB"}));
    EXPECT_EQ(converted["PUB"]["selectedItemName"].toString(), "Frame.qtz");
    // The old name goes into selectedItemName alone; the receiver's source is this fixed text even
    // though a name was given.
    EXPECT_EQ(converted["PUB"]["indexReceiver"]["src"].toString(), "/<No Src Chosen>");

    Ref<TXTButtonController> controller = TXTButtonController::make();
    Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
    controller->setPopUpButton(popUp);
    // No element is involved: attaching a pop-up to the controller is enough to fill it, without
    // waiting for a list change.
    EXPECT_EQ(popUp->allItemNames(), (std::vector<std::string>{"Banner.vuo", "Crawl.vuo"}));
    controller->setPopUpButton(library);  // no pop-up: refused, the pop-up stays
    EXPECT_EQ(controller->popUpButton(), popUp);
    // Null is accepted and detaches the pop-up, unlike an object of the wrong kind, which leaves
    // it attached.
    controller->setPopUpButton(nullptr);
    EXPECT_FALSE(controller->popUpButton());
    controller->prepareToBeDeleted();
}
}  // namespace
