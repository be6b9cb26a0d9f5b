/*
 * Loads a saved composition effect whose file gives no composition and checks that nothing of it
 * gets lost on the way to the next save. The effect is made through a chain snapshot, behind a
 * delay, then snapshotted, loaded into a second chain, run on a frame and compared with altered
 * snapshots. A captured log counts the messages, so a line repeated per frame would show. The last
 * test covers effects made while the warning setting disables them, and arguments that make no
 * effect.
 */
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/qc/QCFXObject.h"
#include "platform/foundation/Log.h"
#include "tests/app/effects/EffectsTestSupport.h"

namespace {
using namespace fxtest;

class QCFXObjectTest : public CanvasTest {
protected:
    // Puts a delay first, so the effect under test sits at index 1. The chain belongs to no layer,
    // and callers end it with prepareToBeDeleted.
    Ref<VidFXChain> chainFrom(const Value& effectSnap) {
        Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
        chain->loadSnapshot(Value::dictionary(
            {{"itemArray", Value::array({Value::dictionary({{"className", "VRAMDelay"}}), effectSnap})}}));
        return chain;
    }
    const Value saved =
        Value::dictionary({{"className", "QCFXObject"},
                           {"resourcePath", "/home/me/Compositions/Kaleido.qtz"},
                           {"uiBuilder", Value::dictionary({{"items", Value::dictionary({{"angle", 0.25}})}})}});
};

// A saved composition effect is made again, keeps its parameter values and mix settings for
// the next save, passes the frame on unchanged and says once that nothing renders it.
TEST_F(QCFXObjectTest, ASavedCompositionEffectIsKeptAndPassesFramesOn) {
    // The message is logged while the chain loads, so the capture has to exist first.
    logging::Capture log;
    Ref<VidFXChain> chain = chainFrom(saved);
    ASSERT_EQ(chain->count(), 2) << "the effect is not dropped";
    auto effect = std::dynamic_pointer_cast<QCFXObject>(chain->itemArray()->lockObjectAtIndex(1));
    ASSERT_TRUE(effect);
    EXPECT_EQ(log.count("no composition could be read, frames pass through unchanged"), 1u);
    EXPECT_EQ(effect->name(), "Kaleido.qtz");
    EXPECT_EQ(effect->description(), "<QCFXObject /home/me/Compositions/Kaleido.qtz>");
    EXPECT_TRUE(effect->usesCIQC());
    EXPECT_FALSE(effect->disabled());

    // The saved snapshot holds no mix setting; changing it here makes the round trip below cover
    // one.
    setWetDry(effect, 0.4);
    const Value snap = effect->createSnapshot();
    EXPECT_EQ(snap["className"], Value("QCFXObject"));
    EXPECT_EQ(snap["resourcePath"], saved["resourcePath"]);
    // The angle of 0.25 survives although there was no composition to build a parameter from.
    EXPECT_EQ(snap["uiBuilder"], saved["uiBuilder"]);
    Ref<VidFXChain> again = chainFrom(snap);
    ASSERT_EQ(again->count(), 2);
    EXPECT_EQ(again->itemArray()->lockObjectAtIndex(1)->createSnapshot(), snap) << "saved again as loaded";

    EXPECT_EQ(log.count("no composition could be read, frames pass through unchanged"), 2u)
        << "one line for each effect made";
    // Counted after both chains are made, so an extra line can only come from the pass.
    const size_t lines = log.count("QCFXObject");
    Ref<KXFrame> frame = frameOf(solidBuffer({16, 12}, {10, 20, 30, 255}));
    chain->passPtrThruChain(frame.get());
    EXPECT_TRUE(near(readBuffer(frame->img()).at(8, 6), {10, 20, 30, 255}));
    EXPECT_EQ(log.count("QCFXObject"), lines) << "none for frames";

    // Still a match although the wet/dry amount is now 0.4: the mix does not count here.
    EXPECT_TRUE(effect->matchesSnap(saved));
    Value moved = saved;
    // Only the folder differs. The same file name in another place is similar but no match.
    moved.set("resourcePath", "/elsewhere/Kaleido.qtz");
    EXPECT_FALSE(effect->matchesSnap(moved));
    EXPECT_TRUE(effect->verySimilarToSnap(moved));
    // The copy is in no chain, so it is ended on its own, while effect ends with its chain.
    Ref<VidFXObject> copy = effect->copyEffect();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->createSnapshot()["uiBuilder"], saved["uiBuilder"]);
    copy->prepareToBeDeleted();

    EXPECT_FALSE(effect->filePathNeedsUpdate());
    effect->setLayerFilePath("/movies/a.mov");
    EXPECT_EQ(effect->layerFilePath(), std::optional<std::string>("/movies/a.mov"));
    EXPECT_TRUE(effect->filePathNeedsUpdate()) << "waits for a composition that takes it";
    chain->prepareToBeDeleted();
    again->prepareToBeDeleted();
}

TEST_F(QCFXObjectTest, WhileDisabledTheWholeSnapshotIsKeptAndBadArgumentsMakeNone) {
    // The setting is shared by the whole process. It is put back right after the load, before the
    // first fatal assertion, so a failure here cannot leave it changed for later tests.
    const uint64_t before = CIQCWarningView::warningType();
    CIQCWarningView::setWarningType(kCIQCWarningDisabled);
    Ref<VidFXChain> chain = chainFrom(saved);
    CIQCWarningView::setWarningType(before);
    ASSERT_EQ(chain->count(), 2);
    auto effect = std::dynamic_pointer_cast<QCFXObject>(chain->itemArray()->lockObjectAtIndex(1));
    ASSERT_TRUE(effect && effect->disabled());
    // Compares the whole dictionary, where the test above compares three of its keys.
    EXPECT_EQ(effect->createSnapshot(), saved);
    chain->prepareToBeDeleted();

    logging::Capture log;
    // One bad argument each: an empty path, no context, and a width of 0.5, which is less than one
    // pixel. Each is refused with one log line, hence three.
    EXPECT_FALSE(QCFXObject::initWithFile("", Canvas::sharedContext(), {4, 4}));
    EXPECT_FALSE(QCFXObject::initWithFile("/x.qtz", nullptr, {4, 4}));
    EXPECT_FALSE(QCFXObject::initWithFile("/x.qtz", Canvas::sharedContext(), {0.5, 4}));
    EXPECT_EQ(log.count("-[QCFXObject initWithFile:context:sized:] - BAIL"), 3u);
}

}  // namespace
