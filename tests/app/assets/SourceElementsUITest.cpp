// The text and image source elements placed on a panel, with a window system: the box shows the
// element's pop-up in a control that fills the content view and follows the box's size, shows
// the library's current sources as the list changes, and a pick on the control chooses in the
// element, which tells its delegate.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Paths.h"
#include "tests/app/assets/AssetsTestSupport.h"

namespace {
class Told : public Object, public TXTSrcElementDelegate, public IMGSrcElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<Told> make() { return makeObject<Told>(); }
    void txtSrcElementUsed(TXTSrcElement* element) override { names.push_back(name(element->selectedAsset())); }
    void imgSrcElementUsed(IMGSrcElement* element) override { names.push_back(name(element->selectedAsset())); }
    static std::string name(const Ref<AssetRefTXTIMG>& asset) { return asset ? asset->name().value_or("") : "-"; }
    std::vector<std::string> names;

protected:
    Told() = default;
};

struct PlacedSourceElementTest : ::testing::Test {
    void SetUp() override {
        VuoCache::configGlobalCacheWithSavePath(paths::userFolder());
        assettest::writeFile(paths::userFolder() + "/vuoTextSources/Crawl.vuo", assettest::vuoComposition(true));
        // The source the case adds, left by an earlier run of it.
        std::filesystem::remove(paths::userFolder() + "/vuoTextSources/Banner.vuo");
        library = assettest::scannedTXTIMG();
        library->waitForBuilds();
    }
    void TearDown() override {
        AssetMgrTXTIMG::tearDownMainInstance();
        VuoCache::resetGlobalCacheForTesting();
    }
    Ref<AssetMgrTXTIMG> library;
};

TEST_F(PlacedSourceElementTest, TheBoxShowsThePopUpFilledFollowingItsSizeAndTheLibrary) {
    Ref<TXTSrcElement> text = TXTSrcElement::make();
    Ref<IMGSrcElement> image = IMGSrcElement::make();
    Ref<Told> told = Told::make();
    text->setDelegate(told);
    image->setDelegate(told);
    for (const Ref<SourceElement>& element : std::vector<Ref<SourceElement>>{text, image}) {
        Ref<ElementBoxView> box = element->createView(gfx::Rect(0, 0, 200, 27));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->element(), element);
        Ref<PopUpButtonUIObjectControl> control = SourceElement::popUpControlIn(*box);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->popUp(), element->popUpButton());
        EXPECT_TRUE(control->preventClickInspect());
        EXPECT_EQ(control->frame(), box->contentView()->bounds());
        box->setFrame(gfx::Rect(0, 0, 320, 40));
        EXPECT_EQ(control->frame(), box->contentView()->bounds()) << "the control follows the box";
        EXPECT_EQ(control->frame().width(), 320);
    }
    Ref<ElementBoxView> textBox = text->createView(gfx::Rect(0, 0, 200, 27));
    Ref<ElementBoxView> imageBox = image->createView(gfx::Rect(0, 0, 200, 27));
    ASSERT_TRUE(textBox && imageBox);
    Ref<PopUpButtonUIObjectControl> textControl = SourceElement::popUpControlIn(*textBox);
    Ref<PopUpButtonUIObjectControl> imageControl = SourceElement::popUpControlIn(*imageBox);
    ASSERT_TRUE(textControl && imageControl);
    EXPECT_EQ(textControl->indexOfSelectedItem(), 0) << "the first text source";
    EXPECT_EQ(imageControl->indexOfSelectedItem(), -1) << "no image source to show";

    // A new source is listed in the placed pop-up; a pick on the control tells the delegate.
    assettest::writeFile(paths::userFolder() + "/vuoTextSources/Banner.vuo", assettest::vuoComposition(true));
    library->loadAssets();
    library->waitForBuilds();
    EXPECT_EQ(text->popUpButton()->menuItemCount(), 2);
    EXPECT_EQ(Told::name(text->selectedAsset()), "Crawl.vuo") << "the choice is kept by name";
    textControl->noteActivated(0);
    imageControl->noteActivated(0);
    EXPECT_EQ(told->names, (std::vector<std::string>{"Banner.vuo", "-"}));

    // A deleted element makes no view.
    text->prepareToBeDeleted();
    EXPECT_FALSE(text->createView(gfx::Rect(0, 0, 200, 27)));
}
}  // namespace
