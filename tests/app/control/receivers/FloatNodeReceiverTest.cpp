/*
 * Checks how a float node receiver turns incoming messages into slider values, and how it maps
 * slider values back into MIDI echoes. Table-driven cases run messages through list indexing,
 * ranges, relative steps, inversion, scaling, dead band and expressions, with a FakeSlider as
 * delegate recording the results. Other tests save and load settings, convert older slider
 * dictionaries, and reset a receiver. The last two put delivery under load from several threads,
 * once against tick passes over the filter chain and once against changing settings. Delivery is
 * synchronous, so results can be read as soon as the dispatch returns or the sending threads are
 * joined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/filters/Smooth.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "tests/app/control/ControlTestSupport.h"

using namespace controltest;

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// One receiver setup with its messages. Each inner list of inputs is one message, and expected
// holds one entry for each delegate call, so a message that is dropped has no entry.
struct PipelineCase {
    const char* what;
    std::string path;  // "" gives a fresh OSC path
    std::function<void(FloatNodeReceiver&, FakeSlider&)> setup;
    std::vector<std::vector<OSCValue>> inputs;
    std::vector<double> expected;
};

// Plays one case against a new slider and an enabled receiver. The setup runs after the delegate
// is set and before the first message, so it can change the slider's envelope and range as well as
// the receiver.
std::vector<double> run(const PipelineCase& c) {
    std::string path = c.path.empty() ? uniquePath("/OSC/pipe") : c.path;
    auto slider = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(path, true);
    r->setDelegate(slider);
    if (c.setup) c.setup(*r, *slider);
    for (const auto& values : c.inputs) {
        auto msg = OSCMessage::createWithAddress(r->srcString());
        for (const auto& v : values) msg->addValue(v);
        space()->dispatchMessage(msg);
    }
    return slider->received();
}

// Adapts a setup that needs only the receiver to the two-argument form. The function is captured
// by value, since the closure outlives the argument it was made from.
auto options(std::function<void(FloatNodeReceiver&)> fn) {
    return [fn](FloatNodeReceiver& r, FakeSlider&) { fn(r); };
}

// A raw 7-bit controller value, 0 to 127, as the normalized float a message carries.
OSCValue step(int raw) { return f(raw / 127.0); }
}  // namespace

// Expected values are normalized. An envelope of 0.2 to 0.6 takes 0.5 to 0.2 + 0.5 * 0.4 = 0.4.
// Ranged DMX input takes 0.5 to 127.5, which is 0.25 of a 510 range. The dead band is measured
// from the slider's 0.5: in a range of 100 to 200, 0.55 is 5 units away and dropped at a width of
// 7.5, while 0.6 is 10 away and passes. An expression that fails leaves the input as it was.
TEST(FloatNodeReceiver, ReceivePipeline) {
    const double inf = std::numeric_limits<double>::infinity();
    // Relative input works on the controller but not on the note, where 0.7 stays an absolute
    // value.
    const std::string ctrl = "/MIDI/ch. 4/ctrl [21]", note = "/MIDI/ch. 4/note [21]";
    // The slider only records, so its value stays 0.5 and each relative step starts there, not
    // from the step before. Raw 65 means +1 in mode 2 but -1 in mode 3, and mode 4 reads 127 as -1
    // and 1 as +1. With a time display the step is one frame: at 25 fps that is 0.04 of a range of
    // 100, so 0.5 becomes 0.5004.
    const PipelineCase cases[] = {
        {"defaults", "", nullptr, {{f(0.25)}}, {0.25}},
        {"inverted", "", options([](auto& r) { r.setInvertFlag(true); }), {{f(0.25)}}, {0.75}},
        {"scaled into the envelope", "", [](auto&, auto& s) { s.envMin = 0.2, s.envMax = 0.6; }, {{f(0.5)}}, {0.4}},
        {"not scaled",
         "",
         [](auto& r, auto& s) { s.envMin = 0.2, s.envMax = 0.6, r.setScaleFlag(false); },
         {{f(0.5)}},
         {0.5}},
        {"list item of an OSC message", "", options([](auto& r) { r.setListItemIndex(1); }), {{f(0.1), f(0.9)}}, {0.9}},
        {"list index past the values", "", options([](auto& r) { r.setListItemIndex(5); }), {{f(0.1), f(0.9)}}, {}},
        {"MIDI reads the first value",
         ctrl,
         options([](auto& r) { r.setListItemIndex(1); }),
         {{f(0.1), f(0.9)}},
         {0.1}},
        {"DMX ranged input is 8-bit",
         uniquePath("/DMX/u"),
         [](auto& r, auto& s) { s.maxRange = 510, r.setNormalizedFlag(false); },
         {{f(0.5)}},
         {0.25}},
        {"time code is always ranged", "/MIDI/Dev/MTC", [](auto&, auto& s) { s.maxRange = 100; }, {{d(50)}}, {0.5}},
        {"duplicates", "", options([](auto& r) { r.setSkipDuplicates(true); }), {{f(0.3)}, {f(0.3)}}, {0.3}},
        {"dead band", "", options([](auto& r) { r.setIgnoreIfClose(true); }), {{d(0.55)}, {d(0.425)}, {d(0.6)}}, {0.6}},
        {"dead band is a width in ranged units",
         "",
         [](auto& r, auto& s) { s.minRange = 100, s.maxRange = 200, r.setIgnoreIfClose(true), r.setIgnoreDelta(7.5); },
         {{d(0.55)}, {d(0.6)}},
         {0.6}},
        {"relative mode 2",
         ctrl,
         options([](auto& r) { r.setEndlessFlag(true), r.setEndlessMode(2); }),
         {{step(65)}, {step(63)}, {step(64)}},
         {0.51, 0.49, 0.5}},
        {"relative mode 4",
         ctrl,
         options([](auto& r) { r.setEndlessFlag(true), r.setEndlessMode(4); }),
         {{step(127)}, {step(1)}},
         {0.49, 0.51}},
        {"relative mode 3",
         ctrl,
         options([](auto& r) { r.setEndlessFlag(true), r.setEndlessMode(3); }),
         {{step(65)}, {step(64)}},
         {0.49, 0.5}},
        {"fine relative values",
         ctrl,
         options([](auto& r) { r.setEndlessFlag(true), r.setEndlessMode(2); }),
         {{d(0.001)}},
         {0.02}},
        {"relative OSC", "", options([](auto& r) { r.setEndlessFlag(true); }), {{f(0.7)}, {f(0)}}, {0.51, 0.49}},
        {"relative on a note is absolute", note, options([](auto& r) { r.setEndlessFlag(true); }), {{f(0.7)}}, {0.7}},
        {"relative time display",
         ctrl,
         [](auto& r, auto& s) { s.maxRange = 100, s.fps = 25, r.setEndlessFlag(true), r.setEndlessMode(2); },
         {{step(65)}},
         {0.5004}},
        {"expression", "", options([](auto& r) { r.setExprFlag(true), r.setExprString("$VAL*2"); }), {{f(0.3)}}, {0.6}},
        {"expression without a result",
         "",
         options([](auto& r) { r.setExprFlag(true), r.setExprString("$VAL/0"); }),
         {{f(0.3)}},
         {0.3}},
        {"expression that does not parse",
         "",
         options([](auto& r) { r.setExprFlag(true), r.setExprString("$VAL*"); }),
         {{f(0.3)}},
         {0.3}},
        {"not numbers",
         "",
         nullptr,
         {{d(std::nan(""))},
          {d(inf)},
          {OSCValue::createWithInfinity()},
          {OSCValue::createWithString("abc")},
          {OSCValue::createWithNil()},
          {OSCValue::createWithColor({})},
          {}},
         {}},
        {"numbers of other types",
         "",
         nullptr,
         {{OSCValue::createWithString("0.4")}, {OSCValue::createWithBool(true)}, {OSCValue::createWithInt(0)}},
         {0.4, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<double> got = run(c);
        // Must stop the test on a mismatch, because the loop below indexes expected by the number
        // of values received.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        // The tolerance covers inputs such as 0.1 that are not exact as floats.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6) << c.what << " #" << i;
    }
}

TEST(FloatNodeReceiver, SnapshotsWriteOnlyWhatDiffersAndReadItBack) {
    auto plain = FloatNodeReceiver::createWithSrc("/Mouse/X", false);
    EXPECT_EQ(plain->createSnapshot(), Value::dictionary({{"src", "/Mouse/X"}})) << "defaults add no keys";
    EXPECT_FALSE(plain->defaultState()) << "a chosen source is not the default state";

    struct Case {
        const char* key;
        Value value;
        std::function<void(FloatNodeReceiver&)> set;
    };
    // Each setter moves a setting off its default, so its key has to be written. A new setting
    // that is saved needs a row here.
    const Case cases[] = {
        {"norm", false, [](auto& r) { r.setNormalizedFlag(false); }},
        {"LII", 2, [](auto& r) { r.setListItemIndex(2); }},
        {"mxNote", false, [](auto& r) { r.setMaxOutNoteFlag(false); }},
        {"endF", true, [](auto& r) { r.setEndlessFlag(true); }},
        {"endM", 3, [](auto& r) { r.setEndlessMode(3); }},
        {"endD", 0.5, [](auto& r) { r.setEndlessDelta(0.5); }},
        {"inv", true, [](auto& r) { r.setInvertFlag(true); }},
        {"scal", false, [](auto& r) { r.setScaleFlag(false); }},
        {"useNFX", false, [](auto& r) { r.setUseNumFX(false); }},
        {"skDp", true, [](auto& r) { r.setSkipDuplicates(true); }},
        {"igDelta", 0.2, [](auto& r) { r.setIgnoreIfClose(true), r.setIgnoreDelta(0.2); }},
        {"exprF", true, [](auto& r) { r.setExprFlag(true); }},
        {"expr", "$VAL+1", [](auto& r) { r.setExprString("$VAL+1"); }},
    };
    for (const auto& c : cases) {
        auto r = FloatNodeReceiver::createWithSrc("/Mouse/X", false);
        c.set(*r);
        Value snap = r->createSnapshot();
        EXPECT_EQ(snap[c.key], c.value) << c.key;
        auto loaded = FloatNodeReceiver::createWithSrc("", false);
        loaded->loadSnapshot(snap);
        // Comparing whole snapshots shows that the key was read back and that loading changed no
        // other saved setting.
        EXPECT_EQ(loaded->createSnapshot(), snap) << c.key;
    }

    auto r = FloatNodeReceiver::createWithSrc("/Mouse/X", false);
    r->setExprString("$VAL");
    EXPECT_EQ(r->exprString(), "") << "the identity is stored as no expression";
    r->setListItemIndex(1);
    r->loadSnapshot(Value::dictionary({{"LII", -3}}));
    EXPECT_EQ(r->listItemIndex(), 1) << "a negative index from a snapshot is refused";
    // The setter refuses a negative index as well; it doesn't clamp it, or the index would now be
    // 0.
    r->setListItemIndex(-1);
    EXPECT_EQ(r->listItemIndex(), 1);

    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(Multiply::make());
    r->setNumFXChain(chain);
    Value withChain = r->createSnapshot();
    // The chain is saved as a dictionary nested in the receiver's own, and loading builds a chain
    // for the copy from it.
    ASSERT_TRUE(withChain["NFX"].isDictionary());
    auto copy = FloatNodeReceiver::createWithSrc("", false);
    copy->loadSnapshot(withChain);
    ASSERT_TRUE(copy->numFXChain());
    EXPECT_EQ(copy->numFXChain()->count(), 1);
    copy->loadSnapshot(Value::dictionary({{"src", "/Mouse/X"}}));
    EXPECT_FALSE(copy->numFXChain()) << "a snapshot without a chain drops it";

    r->setEndlessDelta(0.3);
    r->setIgnoreIfClose(true);
    r->setExprString("$VAL*3");
    r->setInvertFlag(true);
    // Resetting drops the source and the chain but keeps the relative step, the dead band flag and
    // the expression text. The receiver still reports its default state, so defaultState() can't
    // be used to tell whether those three were changed.
    r->resetToDefault();
    EXPECT_TRUE(r->defaultState());
    EXPECT_EQ(r->endlessDelta(), 0.3);
    EXPECT_TRUE(r->ignoreIfClose());
    EXPECT_EQ(r->exprString(), "$VAL*3");
    EXPECT_FALSE(r->numFXChain());
}

TEST(FloatNodeReceiver, OlderSliderFormat) {
    // With syncFlag false the key is left out altogether, not stored as false.
    auto old = [](Value sync, bool syncFlag) {
        Value d = Value::dictionary({{"behaviorFlag", 1}, {"syncArray", std::move(sync)}});
        if (syncFlag) d.set("syncFlag", true);
        return FloatNodeReceiver::_convertB7SliderSnapDict(d);
    };
    EXPECT_EQ(old(Value::array({"MIDI", "ctrl [7] ch. 2"}), false),
              Value::dictionary({{"src", "/MIDI/ch. 2/ctrl [7]"}}));
    EXPECT_EQ(old(Value::array({"Mouse", "Y"}), true), Value::dictionary({{"src", "/Mouse/Y"}, {"wantsEnbl", true}}));
    EXPECT_TRUE(old(Value::array({"Mouse", "X"}), false).isNull()) << "such receivers are dropped";
    // An empty dictionary differs from null: the slider format was recognized but gave no usable
    // source, whereas null means there is nothing to convert into a receiver.
    EXPECT_EQ(old(Value::array({"MIDI", "garbage"}), true), Value::dictionary());
    EXPECT_TRUE(FloatNodeReceiver::_convertB7SliderSnapDict(Value::dictionary({{"syncArray", 1}})).isNull());
    EXPECT_EQ(FloatNodeReceiver::_convertB7SliderSnapDict(Value::dictionary({{"behaviorFlag", 1}})),
              Value::dictionary());
}

// The MIDI source of an older slider, however long: the first "<letters> [n] ch. c" in it.
TEST(FloatNodeReceiver, OlderSliderMIDISourcesOfAnyLength) {
    // Long enough that a matcher recursing once for each character could run out of stack, or one
    // rescanning from every start could take far too long.
    const std::string letters(40000, 'a');
    const std::pair<std::string, Value> cases[] = {
        {letters + " [1] ch. 1", Value::dictionary({{"src", "/MIDI/ch. 1/" + letters + " [1]"}, {"wantsEnbl", true}})},
        {letters.substr(0, 20000), Value::dictionary()},
        {std::string(20000, ' ') + "[1] ch. 1", Value::dictionary()},
        {"9 [1] ch. 1, note [60] ch. 16 and ctrl [7] ch. 2",
         Value::dictionary({{"src", "/MIDI/ch. 16/note [60]"}, {"wantsEnbl", true}})},
        {"ctrl [7] ch. ", Value::dictionary()},
        {"ctrl [] ch. 2", Value::dictionary()},
    };
    // In the entry with three candidates, "9 [1] ch. 1" is passed over because a digit is not a
    // letter, and the note wins over the later ctrl. A missing number or channel is no match.
    for (const auto& [entry, converted] : cases) {
        Value d =
            Value::dictionary({{"behaviorFlag", 1}, {"syncArray", Value::array({"MIDI", entry})}, {"syncFlag", true}});
        EXPECT_EQ(FloatNodeReceiver::_convertB7SliderSnapDict(d), converted) << entry.substr(0, 40);
    }
}

// The echo undoes scaling, then inversion, then multiplies by 127 and cuts off the fraction. For
// 0.3 in an inverted envelope of 0.2 to 0.6 that is 0.25, then 0.75, then 95.25, sent as 95. An
// envelope of zero width can't be divided by, so 0.3 is used as it is: 38.1 gives 38.
TEST(FloatNodeReceiver, EchoMapsBackThroughScalingAndInversion) {
    struct Case {
        double envMin, envMax;
        bool invert;
        double value;
        uint8_t data2;
    };
    const Case cases[] = {
        {0, 1, false, 0.5, 63},
        {0.2, 0.6, false, 0.4, 63},
        {0.2, 0.6, true, 0.3, 95},
        {0.3, 0.3, false, 0.3, 38},
    };
    for (const auto& c : cases) {
        auto slider = FakeSlider::make();
        slider->envMin = c.envMin, slider->envMax = c.envMax;
        auto r = FloatNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [5]", true);
        r->setDelegate(slider);
        r->setInvertFlag(c.invert);
        r->echoNormalizedDouble(c.value);
        auto echo = r->echoMsg();
        // Checked first, because std::get throws when the variant holds another type.
        ASSERT_TRUE(std::holds_alternative<MIDIEchoMessage>(echo));
        EXPECT_EQ(std::get<MIDIEchoMessage>(echo).data2, c.data2) << c.envMin << ".." << c.envMax;
    }
    auto slider = FakeSlider::make(0, 100);
    auto r = FloatNodeReceiver::createWithSrc("/MIDI/ch. 1/ctrl [5]", true);
    r->setDelegate(slider);
    r->echoNonNormalizedDouble(25);
    // The non-normalized value goes out as it is: 25 stays 25 and is not turned into a share of
    // 127.
    EXPECT_EQ(std::get<MIDIEchoMessage>(r->echoMsg()).data2, 25);
}

TEST(FloatNodeReceiver, TickPassesNeedAnEnabledReceiverAndNeverInterleave) {
    std::string path = uniquePath("/OSC/tick");
    auto slider = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(path, false);
    r->setDelegate(slider);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(Smooth::make());
    r->setNumFXChain(chain);
    // Called by hand in place of a tick. The receiver is still disabled, so the pass may clear the
    // chain's request but must not reach the slider.
    r->numFXEvalCallback();
    EXPECT_TRUE(slider->received().empty()) << "a receiver that is not enabled calls nobody";
    EXPECT_FALSE(chain->needsEval()) << "the pass ran and cleared the request";

    // A filter whose state would tear if two passes ran inside it at once.
    class Exclusive : public NumFXObject {
    public:
        std::optional<double> process(NumFXPassedPtrProtocol&, double v) override {
            // fetch_add returns the count from before, so anything but 0 means another pass is
            // already inside. The yield below keeps the pass there longer and makes an overlap
            // likelier to be caught.
            if (inside.fetch_add(1) != 0) overlaps++;
            std::this_thread::yield();
            inside--;
            return v;
        }
        std::atomic<int> inside{0}, overlaps{0};
    };
    auto exclusive = std::make_shared<Exclusive>();
    chain->addObject(exclusive);
    r->setEnabled(true);
    // Messages run the chain on this thread while the loop below runs it from tick passes, so the
    // two must exclude each other around the whole chain.
    std::thread receiver([&] {
        for (int k = 0; k < 2000; ++k) space()->dispatchMessage(message(path, {d(k / 2000.0)}));
    });
    for (int k = 0; k < 2000; ++k) {
        // A pass clears the request, so it has to be raised again before each callback.
        chain->setNeedsEval(true);
        r->numFXEvalCallback();
    }
    receiver.join();
    EXPECT_EQ(exclusive->overlaps, 0);
    // Each message gives a call of its own and tick passes may add more, so only the lower bound
    // is fixed.
    EXPECT_GE(slider->received().size(), 2000u);
}

// The delegate, the chain and the expression change while messages arrive on other threads:
// every value is passed whole through one of the states (sent in (0, 0.1], so plain or with
// the expression's 0.5 added), and once the changes stop, the last state holds alone.
TEST(FloatNodeReceiver, SettingsChangedDuringDeliveryApplyWhole) {
    const std::string path = uniquePath("/OSC/swap");
    auto a = FakeSlider::make(), b = FakeSlider::make();
    auto r = FloatNodeReceiver::createWithSrc(path, true);
    r->setDelegate(a);
    // Stored while the expression flag is still off; it has no effect until the loop switches the
    // flag on.
    r->setExprString("$VAL + 0.5");
    std::atomic<bool> done{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t)
        senders.emplace_back([&] {
            // Values run from 0.001 to 0.1. With 0.5 added they lie above 0.5, so the two ranges
            // never meet and a value from a half-applied state would fall outside both.
            for (long k = 0; !done; ++k) space()->dispatchMessage(message(path, {d(double(k % 100 + 1) / 1000.0)}));
        });
    // The periods 2, 3, 5 and 7 share no factor, so the settings drift against each other and many
    // combinations occur. The chains are empty and pass values on unchanged, so swapping them must
    // not alter a result.
    for (int k = 0; k < 3000; ++k) {
        r->setDelegate(k % 2 ? b : a);
        r->setExprFlag(k % 3 == 0);
        r->setNumFXChain(k % 5 ? NumFXChainManager::mainManager()->createNumFXChain() : nullptr);
        if (k % 7 == 0) r->setDelegate(nullptr);
    }
    // The final state is set while the senders are still running; they are stopped and joined only
    // afterwards, so no late message can blur the checks below.
    r->setDelegate(b);
    r->setExprFlag(true);
    done = true;
    for (auto& s : senders) s.join();
    for (const auto& slider : {a, b})
        for (double v : slider->received())
            EXPECT_TRUE((v > 0 && v <= 0.1 + 1e-9) || (v > 0.5 && v <= 0.6 + 1e-9)) << v;
    const size_t before = a->received().size();
    // Sent after the joins, so 0.02 + 0.5 = 0.52 must be the last value at b, and the count at a
    // must not move.
    space()->dispatchMessage(message(path, {d(0.02)}));
    ASSERT_FALSE(b->received().empty());
    EXPECT_NEAR(b->received().back(), 0.52, 1e-9);
    EXPECT_EQ(a->received().size(), before) << "the delegate set before is not called";
}
