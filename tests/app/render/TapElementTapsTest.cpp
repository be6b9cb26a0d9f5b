// Tap elements on the process-wide taps: each kind lists only its kinds of tap, a pick binds the
// receiver and hands out the tap's frames, and the menu follows renames and deletions.

#include <algorithm>

#include "RenderTestSupport.h"
#include "app/elements/taps/AudioElement.h"
#include "app/render/taps/VidFXTapReceiver.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"

namespace {
using namespace rendertest;

class TapElementTapsTest : public CanvasTest {
protected:
    static bool lists(const Ref<TapElement>& e, const std::string& title) {
        const std::vector<std::string> names = e->popUpButton()->allItemNames();
        return std::find(names.begin(), names.end(), title) != names.end();
    }
};
}  // namespace

TEST_F(TapElementTapsTest, EachKindListsOnlyItsTapsAndFollowsRenamesAndDeletions) {
    Ref<KXTapSend> plugin = KXTapSend::initWithName("Mixer", KXTapTypePlugin);
    Ref<KXTapSend> wave = KXTapSend::initWithName("Analysis-Wave", KXTapTypeAudioWave);
    Ref<KXTapSend> fft = KXTapSend::initWithName("Analysis-FFT", KXTapTypeAudioFFT);
    ASSERT_TRUE(plugin && wave && fft);
    const std::string canvasTap = c->sTap()->name();
    struct Case {
        const char* kind;
        Ref<TapElement> element;
        std::vector<std::string> listed, unlisted;
    } cases[] = {
        {"tap",
         TapElement::initWithReceiver(VidFXTapReceiver::make()),
         {canvasTap, "Mixer", "Analysis-Wave", "Analysis-FFT"},
         {}},
        {"audio",
         AudioElement::initWithReceiver(VidFXTapReceiver::make()),
         {"Analysis-Wave"},
         {canvasTap, "Mixer", "Analysis-FFT"}},
        {"audio FFT",
         AudioFFTElement::initWithReceiver(VidFXTapReceiver::make()),
         {"Analysis-FFT"},
         {canvasTap, "Mixer", "Analysis-Wave"}},
    };
    for (Case& k : cases) {
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return lists(k.element, k.listed.front()); }, 10)) << k.kind;
        for (const std::string& t : k.listed) EXPECT_TRUE(lists(k.element, t)) << k.kind << ": " << t;
        for (const std::string& t : k.unlisted) EXPECT_FALSE(lists(k.element, t)) << k.kind << ": " << t;
    }

    // A pick in the FFT element's pop-up binds it; the tap's frames come through it.
    const Ref<TapElement>& element = cases[2].element;
    auto receiver = std::dynamic_pointer_cast<VidFXTapReceiver>(element->receiver());
    ASSERT_TRUE(receiver);
    element->popUpButton()->selectItemWithTitle(std::string("Analysis-FFT"));
    EXPECT_EQ(receiver->tapName(), "Analysis-FFT");
    Ref<KXBuffer> frame = Canvas::bufferPool()->allocBGRTexSized({8, 2});
    KXBufferPool::timestampThisBuffer(frame);
    fft->setBuffer(frame);
    EXPECT_EQ(receiver->allocAndSafelyGetBuffer(), frame);
    const Value snap = element->createSnapshot();
    EXPECT_EQ(snap["rTap"]["name"].toString(), "Analysis-FFT");
    EXPECT_EQ(snap["rTap"]["pop"]["selectedItemName"].toString(), "Analysis-FFT");

    // A rename shows in the menu and keeps the binding; a deletion leaves the menu.
    fft->setName("Spectrum-FFT");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return lists(element, "Spectrum-FFT"); }, 10));
    EXPECT_FALSE(lists(element, "Analysis-FFT"));
    EXPECT_EQ(receiver->tapName(), "Spectrum-FFT");
    EXPECT_EQ(element->popUpButton()->displayString(), "Spectrum-FFT");
    fft->prepareToBeDeleted();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !lists(element, "Spectrum-FFT"); }, 10));
    EXPECT_FALSE(receiver->allocAndSafelyGetBuffer()) << "no tap, no frames";

    // A loaded snapshot binds a new element to the tap it names.
    Ref<TapElement> loaded = AudioFFTElement::initWithReceiver(VidFXTapReceiver::make());
    Ref<KXTapSend> again = KXTapSend::initWithName("Analysis-FFT", KXTapTypeAudioFFT);
    loaded->loadSnapshot(snap);
    EXPECT_EQ(loaded->receiver()->tapName(), "Analysis-FFT");
    for (Case& k : cases) k.element->prepareToBeDeleted();
    loaded->prepareToBeDeleted();
    for (const Ref<KXTapSend>& t : {plugin, wave, again}) t->prepareToBeDeleted();
}
