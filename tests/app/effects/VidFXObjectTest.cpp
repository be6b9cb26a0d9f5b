/*
 * Exercises the video effects and their chain: mixing with the input, snapshots, frame sizes,
 * cropping, delayed streaming and release. Effects are made directly or by VidFXChainManager from
 * a class name, then given frames built from solid buffers, through processPassedPtr for one
 * effect or passPtrThruChain for a whole chain. Results are read from the frame, which the effect
 * changes in place, or from a recording compositor. The compositor factory and the warning setting
 * are shared by the process, so the tests that change them put them back.
 */
#include <cmath>

#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "app/effects/builtin/PBOGLCPUStreamer.h"
#include "app/effects/builtin/VRAMDelay.h"
#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/render/controllers/VidFXMixCompositor.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

// Sets just the destination factor and relies on VidFXBlend's defaults for the rest, which is why
// modeBlend has to clear glCompFlag itself.
VidFXBlend glBlend(int32_t dst) {
    VidFXBlend b;
    b.blendDst = dst;
    return b;
}

VidFXBlend modeBlend(int64_t mode) {
    VidFXBlend b;
    b.glCompFlag = false;
    b.compMode = mode;
    return b;
}

// Add-like modes keep the stronger side at full and fade the other: top is 2a and bottom 2(1 - a),
// both capped at 1. An amount of 0.25 gives 0.5 and 1, 0.75 gives 1 and 0.5, and 0.5 gives 1 and
// 1, so the middle does not dim. Over-like modes use the amount as the top opacity and leave the
// bottom at 1.
TEST(VidFXObjectMix, OpacitiesFollowTheCompositionMode) {
    struct Case {
        const char* what;
        VidFXBlend blend;
        double a, top, bottom;
    };
    const Case cases[] = {
        {"add, mostly dry", glBlend(1), 0.25, 0.5, 1.0}, {"add, mostly wet", glBlend(1), 0.75, 1.0, 0.5},
        {"add, even", glBlend(1), 0.5, 1.0, 1.0},        {"over", glBlend(771), 0.3, 0.3, 1.0},
        {"GLSL recipe", modeBlend(5), 0.25, 0.5, 1.0},   {"image filter", modeBlend(2), 0.75, 1.0, 0.5},
        {"composition", modeBlend(3), 0.3, 0.3, 1.0},
    };
    for (const Case& c : cases) {
        auto [top, bottom] = VidFXObject::mixOpacities(c.a, c.blend);
        EXPECT_DOUBLE_EQ(top, c.top) << c.what;
        EXPECT_DOUBLE_EQ(bottom, c.bottom) << c.what;
    }
}

class VidFXObjectTest : public CanvasTest {};

TEST_F(VidFXObjectTest, NextEnabledEffectSkipsBypassedAndSilentOnes) {
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    std::vector<Ref<TintEffect>> fx;
    for (int i = 0; i < 4; ++i) fx.push_back(TintEffect::make({}));
    Ref<TintEffect> outsider = TintEffect::make({});
    chain->addObject(fx[0]);
    // The search runs inside the item array's read lock, so the list cannot change while it is
    // walked.
    auto findAfter = [&](const Ref<TintEffect>& e) {
        return chain->itemArray()->readLocked([&] { return chain->findEnabledObjectAfterThis(e.get()); });
    };
    EXPECT_EQ(findAfter(fx[0]), nullptr) << "a chain of one";
    for (int i = 1; i < 4; ++i) chain->addObject(fx[size_t(i)]);
    fx[1]->setEnableState(false);
    setWetDry(fx[2], 0.0);
    // The second effect is bypassed and the third has a wet amount of 0, so neither would alter
    // the picture and the search goes on to the fourth.
    EXPECT_EQ(findAfter(fx[0]), fx[3]);
    EXPECT_EQ(findAfter(fx[3]), nullptr);
    // An effect that is not in the chain has no successor; the search must not fall back to the
    // chain's first effect.
    EXPECT_EQ(findAfter(outsider), nullptr);
    chain->prepareToBeDeleted();
}

// Every built-in kind gets settings that differ from the defaults, since a restore that silently
// kept the defaults would otherwise pass.
TEST_F(VidFXObjectTest, EffectSnapshotsRoundTripEveryInput) {
    Ref<VidFXChainManager> manager = VidFXChainManager::mainManager();
    for (const std::string& name : VidFXChainManager::builtInEffectClassNames()) {
        Ref<VidFXObject> effect = manager->allocEffectFromSnap(Value::dictionary({{"className", name}}));
        ASSERT_TRUE(effect) << name;
        effect->setEnableState(false);
        setWetDry(effect, 0.4);
        ASSERT_TRUE(effect->selectCompMode(kCompModeGLAdd));
        // The crop rectangle is an input of this one class, so it is set only where the cast
        // succeeds.
        if (auto crop = std::dynamic_pointer_cast<VidFXObjectCrop>(effect)) crop->setRectInPixels({8, 6, 40, 30});
        const Value snap = effect->createSnapshot();

        Ref<VidFXObject> restored = manager->allocEffectFromSnap(snap);
        ASSERT_TRUE(restored) << name;
        EXPECT_EQ(restored->className(), name);
        EXPECT_FALSE(restored->enableState()) << name;
        EXPECT_DOUBLE_EQ(restored->opacity(), 0.4) << name;
        EXPECT_EQ(restored->compModeTitle(), kCompModeGLAdd) << name;
        // Comparing whole snapshots also covers the inputs not read one by one above, the crop
        // rectangle among them.
        EXPECT_EQ(restored->createSnapshot(), snap) << name;
        effect->prepareToBeDeleted();
        restored->prepareToBeDeleted();
    }
}

// The enable button and the mode pop-up are item controls saved whole: a receiver, a sender and
// a preset given to either survive a snapshot and a copy; the older bare value and bare title
// (and the converted older projects' pop-up form) still load.
TEST_F(VidFXObjectTest, TheEnableButtonAndModePopUpKeepTheirReceiversSendersAndPresets) {
    Ref<VidFXChainManager> manager = VidFXChainManager::mainManager();
    Ref<VidFXObject> effect = manager->allocEffectFromSnap(Value::dictionary({{"className", "VRAMDelay"}}));
    ASSERT_TRUE(effect && effect->enableButton() && effect->compModePopUp());
    // Both controls are held as KXUIObject, the type through which receivers, senders and presets
    // are added, so one loop serves the button and the pop-up.
    const std::vector<std::pair<const char*, Ref<KXUIObject>>> controls{{"enable", effect->enableButton()},
                                                                        {"mode", effect->compModePopUp()}};
    for (const auto& [what, control] : controls) {
        control->createNewReceiver()->setSrcString(std::string("/fx/") + what);
        Ref<DataSender> sender = control->createNewSender();
        sender->useOSC();
        sender->oscSender()->setMsgAddress(std::string("/fx/") + what + "/out");
        control->createNewPreset();
    }
    // The changes are made on the controls, not on the effect, and the two checks after them show
    // that the effect's own state follows.
    effect->enableButton()->setBoolValueAndOutput(false, true);
    effect->compModePopUp()->selectItemWithTitle(std::string(kCompModeGLAdd), true);
    EXPECT_FALSE(effect->enableState());
    EXPECT_EQ(effect->compModeTitle(), kCompModeGLAdd);

    // An ASSERT inside a lambda returns from the lambda only, so a null effect ends these checks
    // but not the test; the caller therefore tests the pointer again before tearing the effect
    // down.
    const auto holdsAll = [](const Ref<VidFXObject>& e, const std::string& how) {
        ASSERT_TRUE(e) << how;
        EXPECT_FALSE(e->enableState()) << how;
        EXPECT_EQ(e->compModeTitle(), kCompModeGLAdd) << how;
        EXPECT_FALSE(e->enableButton()->boolValue()) << how;
        EXPECT_EQ(e->compModePopUp()->titleOfSelectedItem(), kCompModeGLAdd) << how;
        for (const auto& [what, control] :
             {std::pair{"enable", Ref<KXUIObject>(e->enableButton())}, {"mode", Ref<KXUIObject>(e->compModePopUp())}}) {
            // The count is asserted, not just expected, because the next line reads the element at
            // index 0.
            ASSERT_EQ(control->receiverArray()->count(), 1) << how << " " << what;
            EXPECT_EQ(control->receiverArray()->lockObjectAtIndex(0)->srcString(), std::string("/fx/") + what);
            ASSERT_EQ(control->senderArray()->count(), 1) << how << " " << what;
            EXPECT_EQ(control->senderArray()->lockObjectAtIndex(0)->oscSender()->msgAddress(),
                      std::string("/fx/") + what + "/out");
            EXPECT_EQ(control->presetArrayCount(), 1) << how << " " << what;
        }
    };
    const Value snap = effect->createSnapshot();
    // Loading and copying must carry the same things, so both results go through the same checks.
    // Both effects are made before the first is checked.
    for (const auto& [how, made] : {std::pair{"loaded from its snapshot", manager->allocEffectFromSnap(snap)},
                                    {"copied", effect->copyEffect()}}) {
        holdsAll(made, how);
        if (made) made->prepareToBeDeleted();
    }

    // The older forms: the bare state and the bare title, and the converter's pop-up form.
    const Value older[] = {
        Value::dictionary({{"className", "VRAMDelay"},
                           {"enableButton", Value::dictionary({{"val", 0}})},
                           {"compModeButton", Value::dictionary({{"title", kCompModeGLAdd}})}}),
        Value::dictionary({{"className", "VRAMDelay"},
                           {"enableButton", Value::dictionary({{"val", false}})},
                           {"compModeButton", Value::dictionary({{"selectedItemName", kCompModeGLAdd}})}}),
    };
    // The state may be stored as the number 0 or as false, and the mode under "title" or
    // "selectedItemName"; the effect and its controls must agree whichever form was read.
    for (const Value& old : older) {
        Ref<VidFXObject> loaded = manager->allocEffectFromSnap(old);
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(loaded->enableState());
        EXPECT_FALSE(loaded->enableButton()->boolValue());
        EXPECT_EQ(loaded->compModeTitle(), kCompModeGLAdd);
        EXPECT_EQ(loaded->compModePopUp()->titleOfSelectedItem(), kCompModeGLAdd);
        loaded->prepareToBeDeleted();
    }
    // A mode the pop-up's menu lacks is listed and chosen.
    Value recipe = snap;
    // Only the mode entry of the full snapshot is replaced, in a copy, so the rest of it loads as
    // before.
    recipe.set("compModeButton", Value::dictionary({{"title", "Difference.fs"}}));
    Ref<VidFXObject> glsl = manager->allocEffectFromSnap(recipe);
    ASSERT_TRUE(glsl);
    EXPECT_EQ(glsl->compModeTitle(), "Difference.fs");
    EXPECT_EQ(glsl->compModePopUp()->titleOfSelectedItem(), "Difference.fs");
    glsl->prepareToBeDeleted();
    effect->prepareToBeDeleted();
}

TEST_F(VidFXObjectTest, EveryEffectKindIsInTheCatalogue) {
    // The built-in kinds in the order of the asset menus, each making an effect of its class.
    const std::vector<std::string> builtIns{"VidFXObjectCrop", "VRAMDelay",      "KXLUT",
                                            "KXLUTMixer",      "KXLUTMaskMixer", "KXRGBTrails"};
    // The comparison is of whole lists, so a kind added, removed or moved fails here until the
    // expected order is changed with it.
    EXPECT_EQ(VidFXChainManager::builtInEffectClassNames(), builtIns);
    for (const std::string& name : builtIns) {
        // The asset reference is a temporary that lives until the end of this statement, long
        // enough for the call that reads it.
        auto assets = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(
            std::make_unique<VidFXAssetRef>(VidFXAssetRef{VidFXAssetRef::kBuiltIn, name, name, {}}).get());
        ASSERT_TRUE(assets && assets->size() == 1) << name;
        EXPECT_EQ(assets->front()->className(), name);
        assets->front()->prepareToBeDeleted();
    }
    // The hosted kinds under the asset types that name them.
    const std::pair<int64_t, const char*> hosted[] = {
        {VidFXAssetRef::kCoreImage, "CIFXObject"}, {VidFXAssetRef::kQuartzComposer, "QCFXObject"},
        {VidFXAssetRef::kFFGL, "FFGLFXObject"},    {VidFXAssetRef::kISF, "ISFFXObject"},
        {VidFXAssetRef::kVuo, "VuoFXObject"},
    };
    // The asset type doubles as the stored number from which the registry finds the class name, so
    // changing one of these constants would send saved numbers to another class.
    for (const auto& [type, name] : hosted)
        EXPECT_EQ(ClassRegistry::shared().classForStoredNumber("VidFXObject", type), name) << type;
    // A hosted effect needs more than its class name: resourcePath says which filter it runs, here
    // Core Image's own colour matrix.
    auto blur = VidFXChainManager::mainManager()->allocEffectFromSnap(
        Value::dictionary({{"className", "CIFXObject"}, {"resourcePath", "CIColorMatrix"}}));
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->className(), "CIFXObject");
    blur->prepareToBeDeleted();
}

TEST_F(VidFXObjectTest, SnapshotsNamingOtherClassesGiveNoEffectAndALogLine) {
    struct Case {
        Value snap;
        const char* logged;
    };
    // TintEffect is refused although these tests make it themselves: existing in the program is
    // not enough for a class to be made from a snapshot. A name of the wrong type and a missing
    // name share the second message.
    const Case cases[] = {
        {Value::dictionary({{"className", "NSTask"}}), "unknown effect class \"NSTask\""},
        {Value::dictionary({{"className", "TintEffect"}}), "unknown effect class \"TintEffect\""},
        {Value::dictionary({{"className", 5}}), "names no effect class"},
        {Value::dictionary({{"resourcePath", "Crop"}}), "names no effect class"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a line logged by an earlier one from satisfying this
        // check.
        logging::Capture log;
        EXPECT_EQ(VidFXChainManager::mainManager()->allocObjectFromSnap(c.snap), nullptr) << c.logged;
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }

    // A chain snapshot goes on without the effects it cannot make.
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    logging::Capture log;
    // The refused entry stands between two good ones, so the checks show that loading goes on past
    // it and that the crop closes up to index 1 without leaving a gap.
    chain->loadSnapshot(
        Value::dictionary({{"itemArray", Value::array({Value::dictionary({{"className", "VRAMDelay"}}), cases[0].snap,
                                                       Value::dictionary({{"className", "VidFXObjectCrop"}})})}}));
    ASSERT_EQ(chain->count(), 2);
    EXPECT_EQ(chain->itemArray()->lockObjectAtIndex(0)->className(), "VRAMDelay");
    EXPECT_EQ(chain->itemArray()->lockObjectAtIndex(1)->className(), "VidFXObjectCrop");
    EXPECT_TRUE(log.contains("couldn't create from snap dict"));
    chain->prepareToBeDeleted();
}

// Each entry is wrong in its own way: a string and a number where dictionaries belong, an unknown
// mode title, and a rectangle holding NaN. One bad entry must not stop the others from being read,
// so all four keys have to appear in the log.
TEST_F(VidFXObjectTest, WrongTypesInAnEffectSnapshotAreLoggedAndKeepTheDefaults) {
    logging::Capture log;
    Ref<VidFXObject> effect = VidFXChainManager::mainManager()->allocEffectFromSnap(Value::dictionary({
        {"className", "VidFXObjectCrop"},
        {"enableButton", "off"},
        {"wetDrySlider", 3},
        {"compModeButton", Value::dictionary({{"title", "Bogus"}})},
        {"rect", Value::dictionary({{"normRect", Value::array({NAN, 0.0, 1.0, 1.0})}})},
    }));
    ASSERT_TRUE(effect);
    for (const char* key : {"\"enableButton\"", "\"wetDrySlider\"", "\"compModeButton\"", "\"rect\""})
        EXPECT_TRUE(log.contains(key)) << key;
    EXPECT_TRUE(effect->enableState());
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
    // "Difference.fs" is accepted elsewhere though the menu lacks it, but "Bogus" is not, so being
    // unlisted does not by itself get a title added.
    EXPECT_EQ(effect->compModeTitle(), kCompModeGLOver);
    auto crop = std::dynamic_pointer_cast<VidFXObjectCrop>(effect);
    // The whole rectangle is dropped for its one NaN; the three usable numbers are not taken over.
    EXPECT_EQ(crop->rectInPixels(), gfx::Rect(0, 0, 80, 60));
    effect->prepareToBeDeleted();
}

TEST_F(VidFXObjectTest, FrameSizeCheckTakesTheSizeFromWhateverBufferTheFrameHas) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<TintEffect> effect = TintEffect::make({});

    // Image only: depth and FBO of its size, the effect resized.
    Ref<KXFrame> frame = frameOf(solidBuffer({64, 48}, {}));
    // The frame arrives with an image alone, and the check both fills in the missing buffers and
    // resizes the effect, so it has to come before any code that needs the depth or FBO.
    ASSERT_TRUE(effect->_checkPassedPtrSize(*frame));
    ASSERT_TRUE(frame->depth() && frame->fbo());
    EXPECT_EQ(frame->depth()->size(), gfx::Size(64, 48));
    EXPECT_EQ(effect->size(), gfx::Size(64, 48));
    // Matching buffers stay.
    const Ref<KXBuffer> depth = frame->depth(), fbo = frame->fbo();
    // The same objects afterwards, not merely equal sizes, show that a frame that already fits
    // costs no new allocation.
    ASSERT_TRUE(effect->_checkPassedPtrSize(*frame));
    EXPECT_EQ(frame->depth(), depth);
    EXPECT_EQ(frame->fbo(), fbo);

    // No image: the depth buffer gives the size and is kept.
    Ref<KXFrame> generator = KXFrame::make();
    Ref<KXBuffer> big = pool->allocDepthSized({1920, 1080});
    generator->setDepth(big);
    // The same effect grows from 64 by 48 to 1920 by 1080 here, so its size follows each frame and
    // is not fixed when it is made.
    ASSERT_TRUE(effect->_checkPassedPtrSize(*generator));
    EXPECT_EQ(generator->depth(), big);
    EXPECT_EQ(generator->fbo()->size(), gfx::Size(1920, 1080));
    EXPECT_EQ(effect->size(), gfx::Size(1920, 1080));

    // Nothing to size by: nothing allocated, the effect keeps its size.
    Ref<KXFrame> empty = KXFrame::make();
    // A false result tells the caller that there was no size to work with. The effect still has
    // the size from the case before.
    EXPECT_FALSE(effect->_checkPassedPtrSize(*empty));
    EXPECT_FALSE(empty->depth() || empty->fbo());
    EXPECT_EQ(effect->size(), gfx::Size(1920, 1080));
    effect->prepareToBeDeleted();
}

// Records the mixes an effect asks for.
class RecordingCompositor : public VidFXCompositor {
public:
    static Ref<RecordingCompositor> make() { return makeObject<RecordingCompositor>(); }
    // Keeps a copy, as the mix is passed by reference and is read after the render has ended. The
    // null result means no mixed image is produced, so tests using this class can check the
    // request but not the picture.
    Ref<KXFrame> allocAndRenderMix(const VidFXMix& mix) override {
        mixes.push_back(mix);
        return nullptr;
    }
    std::vector<VidFXMix> mixes;
};

TEST_F(VidFXObjectTest, TheWetDryAmountIsReadOncePerFrame) {
    Ref<RecordingCompositor> recorder = RecordingCompositor::make();
    // The factory is shared by the process. It hands out the same recorder each time, and the
    // lambda holds its own reference to it.
    vidfxservices::makeCompositor.install([recorder]() -> Ref<VidFXCompositor> { return recorder; });
    Ref<TintEffect> effect = TintEffect::make({0, 0, 255, 255});
    setWetDry(effect, 0.5);
    // An OSC thread moves the slider to fully wet while the frame renders.
    effect->duringRender = [&] { setWetDry(effect, 1.0); };
    Ref<KXBuffer> input = solidBuffer({32, 24}, {255, 0, 0, 255});
    effect->processPassedPtr(frameOf(input).get());
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // leave the recorder installed for the tests after it.
    VidFXMixCompositor::installAsEffectMixer();

    ASSERT_EQ(recorder->mixes.size(), 1u);
    const VidFXMix& mix = recorder->mixes[0];
    EXPECT_EQ(mix.dry, input);
    EXPECT_TRUE(mix.wet && mix.wet != input);
    // With 0.5 read at the start, the default mode gives opacities 0.5 and 1. A second read after
    // the render would have found 1.0 instead.
    EXPECT_DOUBLE_EQ(mix.topOpacity, 0.5);
    EXPECT_DOUBLE_EQ(mix.bottomOpacity, 1.0);
    EXPECT_EQ(mix.size, gfx::Size(32, 24));

    // The next frame sees the new amount: no mix at all.
    effect->duringRender = nullptr;
    // The slider is still at 1.0 from the hook, and a fully wet result needs nothing from the
    // input, so the compositor is not asked again.
    effect->processPassedPtr(frameOf(input).get());
    EXPECT_EQ(recorder->mixes.size(), 1u);
    effect->prepareToBeDeleted();
}

TEST_F(VidFXObjectTest, RemovedEffectsAreFreed) {
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    std::vector<WeakRef<VidFXObject>> gone;
    // Odd rounds make a VRAMDelay and even ones a crop. Many rounds are run so that a reference
    // kept only now and then is still likely to show.
    for (int i = 0; i < 100; ++i) {
        Ref<VidFXObject> effect = VidFXChainManager::mainManager()->allocEffectFromSnap(
            Value::dictionary({{"className", i % 2 ? "VRAMDelay" : "VidFXObjectCrop"}}));
        ASSERT_TRUE(effect);
        chain->addObject(effect);
        // One frame is processed before removal, so references taken while rendering are covered
        // as well as those taken by the chain.
        effect->processPassedPtr(frameOf(solidBuffer({16, 12}, {})).get());
        chain->removeObject(effect);
        effect->prepareToBeDeleted();
        gone.push_back(effect);
    }
    // The condition is never true, so the main queue runs for the whole 0.05 and releases that
    // were queued on it can finish before the weak references are tested.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    for (const auto& weak : gone) EXPECT_TRUE(weak.expired());
    chain->prepareToBeDeleted();
}

TEST(CIQCWarningSetting, WritesAndPostsOnlyOnChange) {
    const uint64_t before = CIQCWarningView::warningType();
    int posts = 0;
    // The observer captures the local counter by reference, so it has to be removed before the
    // test returns.
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kCIQCWarningNotification, nullptr,
                                                                              [&](const Notification&) { ++posts; });
    CIQCWarningView::setWarningType(before);
    EXPECT_EQ(posts, 0);
    // Picks whichever value is not the current one, so the write is a real change whatever setting
    // the machine had stored.
    const uint64_t other = before == kCIQCWarningCaution ? kCIQCWarningNormal : kCIQCWarningCaution;
    CIQCWarningView::setWarningType(other);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(CIQCWarningView::warningType(), other);
    // The fallback of -1 matches neither setting, so a value that was never written cannot pass by
    // accident.
    EXPECT_EQ(UserDefaults::standard().objectForKey(kCIQCWarningKey).toInt(-1), int64_t(other));
    // The setting is stored in the user defaults and would outlast the test, so the old value goes
    // back.
    CIQCWarningView::setWarningType(before);
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The caution arrow follows the setting the effect was made under, for image-filter modes only.
TEST_F(VidFXObjectTest, ImageFilterModesShowTheCautionArrowOfTheSettingAtCreation) {
    // The setting is changed around each creation and restored before any mode is chosen. The two
    // effects can then differ only through what each took in when it was made.
    const uint64_t before = CIQCWarningView::warningType();
    CIQCWarningView::setWarningType(kCIQCWarningCaution);
    Ref<TintEffect> cautious = TintEffect::make({});
    CIQCWarningView::setWarningType(kCIQCWarningNormal);
    Ref<TintEffect> plain = TintEffect::make({});
    CIQCWarningView::setWarningType(before);
    const std::string filter = "CIAdditionCompositing";
    ASSERT_TRUE(cautious->compModePopUp() && plain->compModePopUp());
    ASSERT_TRUE(cautious->selectCompMode(filter));
    EXPECT_EQ(cautious->compModePopUp()->customArrowImage(), kCautionArrowImage);
    ASSERT_TRUE(cautious->selectCompMode(kCompModeGLOver));
    // Leaving the image-filter mode has to clear the arrow again, and an empty name stands for no
    // custom arrow.
    EXPECT_EQ(cautious->compModePopUp()->customArrowImage(), "");
    ASSERT_TRUE(plain->selectCompMode(filter));
    EXPECT_EQ(plain->compModePopUp()->customArrowImage(), "");
    cautious->prepareToBeDeleted();
    plain->prepareToBeDeleted();
}

// The crop is measured from the corner of the input's source rectangle, not from that of the
// texture, and the result is in texture coordinates.
TEST(VidFXObjectCropRect, CropsInsideTheInputsSourceRectangle) {
    struct Case {
        const char* what;
        gfx::Rect crop, src;
        bool flipped;
        gfx::Rect expected;
    };
    // Edges are rounded outwards: x runs from 10.4 to 109.6, so 10 to 110, and y from 20.6 to
    // 70.7, so 20 to 71, giving 100 by 51. Flipped, y counts from the other side: 240 - 71 = 169.
    const Case cases[] = {
        {"made integral", {10.4, 20.6, 99.2, 50.1}, {0, 0, 320, 240}, false, {10, 20, 100, 51}},
        {"flipped", {10.4, 20.6, 99.2, 50.1}, {0, 0, 320, 240}, true, {10, 169, 100, 51}},
        {"zero width", {5, 5, 0, 10}, {0, 0, 320, 240}, false, {5, 5, 1, 10}},
        {"past the edge", {300, 0, 100, 100}, {0, 0, 320, 240}, false, {300, 0, 20, 100}},
        {"offset by the input", {0, 0, 80, 60}, {80, 60, 160, 120}, false, {80, 60, 80, 60}},
        {"flipped within the input", {0, 0, 80, 60}, {80, 60, 160, 120}, true, {80, 120, 80, 60}},
    };
    // The result has to stay inside the source: 300 to 400 is cut at 320, leaving 20. A zero width
    // becomes 1, so there is still a pixel to draw. In the last case the flip is taken within the
    // source, which ends at 60 + 120 = 180, so y is 180 - 60 = 120.
    for (const Case& c : cases)
        EXPECT_EQ(VidFXObjectCrop::croppedSourceRect(c.crop, c.src, c.flipped), c.expected) << c.what;
}

TEST_F(VidFXObjectTest, TwoCropsInAChainCropTheCroppedPart) {
    Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
    Ref<gl::Context> context = VidFXChainManager::effectContext();
    Ref<VidFXObjectCrop> first = VidFXObjectCrop::initWithSharedContext(context, {320, 240});
    // The second effect is given the size the first one puts out, since its rectangle in pixels is
    // taken relative to its own size.
    Ref<VidFXObjectCrop> second = VidFXObjectCrop::initWithSharedContext(context, {160, 120});
    first->setRectInPixels({80, 60, 160, 120});
    second->setRectInPixels({0, 0, 80, 60});
    chain->addObject(first);
    chain->addObject(second);
    Ref<KXBuffer> input = solidBuffer({320, 240}, {});
    Ref<KXFrame> frame = frameOf(input);
    chain->passPtrThruChain(frame.get());
    // The second crop starts at the corner of the first one's result, (80, 60), not at the
    // texture's corner.
    EXPECT_EQ(frame->img()->srcRect(), gfx::Rect(80, 60, 80, 60));
    EXPECT_EQ(frame->img()->name(), input->name()) << "no render, the same texture";
    EXPECT_EQ(frame->depth()->size(), gfx::Size(80, 60));
    // Cropping gives the frame another buffer object over the same texture. Narrowing the input's
    // own rectangle would change it for everyone else who holds that buffer.
    EXPECT_EQ(input->srcRect(), gfx::Rect(0, 0, 320, 240)) << "the input buffer is left alone";

    // The whole-size rectangle leaves the image untouched.
    second->setRectInPixels({0, 0, 160, 120});
    first->setEnableState(false);
    Ref<KXFrame> whole = frameOf(input);
    chain->passPtrThruChain(whole.get());
    // With the first effect bypassed, the second gets the full 320 by 240 input. Its rectangle was
    // set as 160 by 120, its whole size then, and still covers everything, so the very same buffer
    // comes out.
    EXPECT_EQ(whole->img(), input);
    chain->prepareToBeDeleted();
}

TEST_F(VidFXObjectTest, StreamerHandsBackTheFrameFromDepthPushesAgo) {
    constexpr int kDepth = 3;
    Ref<PBOGLCPUStreamer> streamer = PBOGLCPUStreamer::initWithDepth(kDepth);
    ASSERT_TRUE(streamer);
    // Each pushed frame carries its number in the red channel, ten per step, so a returned frame
    // tells which push it came from.
    for (int k = 0; k < 7; ++k) {
        streamer->setNextTexBufferForStream(solidBuffer({8, 6}, {uint8_t(10 * k), 0, 0, 255}));
        Ref<KXBuffer> cpu = streamer->copyAndGetCPUBufferForStream();
        // The first three pushes only fill the streamer, and null is the expected answer for them,
        // so callers have to cope with it at the start of a stream.
        if (k < kDepth) {
            EXPECT_EQ(cpu, nullptr) << k;
            continue;
        }
        ASSERT_TRUE(cpu && cpu->pixels()) << k;
        // At push 3 the frame from push 0 comes back, with red 0, and at push 6 the one from push
        // 3, with red 30.
        EXPECT_EQ(static_cast<const uint8_t*>(cpu->pixels())[0], uint8_t(10 * (k - kDepth))) << k;
    }
    streamer->prepareToBeDeleted();

    Ref<VRAMDelay> delay = VRAMDelay::initWithSharedContext(VidFXChainManager::effectContext(), {80, 60});
    ASSERT_TRUE(delay);
    Ref<KXBuffer> input = solidBuffer({8, 6}, {});
    Ref<KXFrame> frame = frameOf(input);
    delay->processPassedPtr(frame.get());
    // A newly made delay passes its first frame on with the image it came with.
    EXPECT_EQ(frame->img(), input);
    delay->prepareToBeDeleted();
}
}  // namespace
