// Effects of the filter module's filters, loaded the way the application loads the module.
#include "app/effects/coreimage/CIFXObject.h"
#include "tests/app/effects/EffectsTestSupport.h"
#include "tests/bundles/filters/TintworksTestSupport.h"

namespace {
using namespace fxtest;

class TintworksEffectsTest : public CanvasTest {
protected:
    static void SetUpTestSuite() {
        // The static local loads the module once per process, even if the suite is set up again.
        static void* module = twtest::loadModule();
        (void)module;
    }
};

TEST_F(TintworksEffectsTest, RemovedFeedbackEffectsLeaveNothingBehind) {
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    Ref<KXBuffer> input = solidBuffer({32, 24}, {200, 100, 50, 255});
    for (const char* name : {"MotionBlur", "RGB_Trails"}) {
        VidFXAssetRef asset;
        asset.type = VidFXAssetRef::kCoreImage;
        asset.resourceName = name;
        // Weak references keep nothing alive, so afterwards they tell whether an effect, its
        // holder or its filter is still owned by someone.
        std::vector<WeakRef<Object>> gone;
        for (int i = 0; i < 100; ++i) {
            auto made = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset);
            ASSERT_TRUE(made && made->size() == 1) << name;
            auto effect = std::dynamic_pointer_cast<CIFXObject>(made->front());
            ASSERT_TRUE(effect && effect->filterHolder()) << name;
            chain->addObject(effect);
            // Two frames, because feedback needs an earlier frame: the second pass is the first
            // that can use a stored image.
            for (int frame = 0; frame < 2; ++frame) chain->passPtrThruChain(frameOf(input).get());
            gone.push_back(effect);
            gone.push_back(effect->filterHolder());
            gone.push_back(effect->filterHolder()->filter());
            chain->removeObject(effect);
            effect->prepareToBeDeleted();
        }
        // The test's own references ended with each pass of the loop above. The chain is still
        // alive here, so anything it kept of a removed effect would show.
        for (const auto& weak : gone) EXPECT_TRUE(weak.expired()) << name;
    }
    chain->prepareToBeDeleted();
}
}  // namespace
