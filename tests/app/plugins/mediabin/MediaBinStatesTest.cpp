// What a media bin tells the outside: every trigger through its data senders, and the state of
// each row receiver's clip (empty, ready, queued, playing elsewhere, playing here) through its
// state sender onto a controller's pads, by device templates.
#include "app/control/senders/LoopbackSenderOutputs.h"
#include "app/library/items/KXFileTypes.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;

namespace {
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

class MediaBinStatesTest : public MediaBinTest {
protected:
    // The loopback outputs are installed before the bin is made. Tests pick them by position: MIDI
    // port 0 is the Launchpad, MIDI port 1 the other pads, and OSC port 0 the surface.
    void SetUp() override {
        MediaBinTest::SetUp();
        outputs = std::make_shared<LoopbackSenderOutputs>();
        outputs->midi = {LoopbackMIDIOutput::make("Launchpad Mini"), LoopbackMIDIOutput::make("Other Pads")};
        outputs->osc = {LoopbackOSCOutPort::make("Surface", "127.0.0.1", 9000)};
        SenderOutputs::setShared(outputs);
        layer = addLayer("Bin Layer");
        grid = makeBin()->triggerView();
        ASSERT_TRUE(grid);
    }
    // The bin goes first and the shared outputs last, so a note that is still sounding when the
    // bin is torn down can be ended through an output that still exists.
    void TearDown() override {
        grid.reset();
        MediaBinTest::TearDown();
        SenderOutputs::setShared(nullptr);
    }
    // Makes n one-colour images and puts them in the bin, clip k being "stk.png". The digit k is
    // part of a six-digit colour, as in "#003000" for clip 3, so n must not exceed 10.
    std::vector<Ref<KXFile>> stills(int n) {
        std::vector<std::string> paths;
        for (int k = 0; k < n; ++k)
            paths.push_back(still("st" + std::to_string(k) + ".png", "#00" + std::to_string(k) + "000"));
        return fill(paths);
    }
    // Row receivers on these sources, in order.
    void rowsOn(const std::vector<std::string>& sources) {
        // Rows are appended to those already there, so a test that wants a new set calls
        // removeAllRowReceivers first.
        for (const std::string& src : sources) {
            Ref<MBTriggerReceiver> r = grid->createRowReceiver();
            r->setSrcString(src);
            r->setEnabled(true);
        }
    }
    void waitLoaded(const std::vector<Ref<KXFile>>& clips) {
        // Pumps the main queue rather than sleeping, so that load results delivered there can
        // arrive. On a timeout the assertion returns from this helper only, and the calling test
        // runs on with a failure recorded.
        ASSERT_TRUE(dispatch::runMainQueueUntil(
            [&] {
                for (const Ref<KXFile>& c : clips)
                    if (c->status() != kxfilestatus::Loaded && c->status() != kxfilestatus::LoadedAndCached)
                        return false;
                return true;
            },
            20));
    }

    // The same object that SenderOutputs hands out, so a test can read what was sent, clear it, or
    // swap the port lists after the bin exists.
    std::shared_ptr<LoopbackSenderOutputs> outputs;
    Ref<Layer> layer;
    Ref<MediaBrowserTriggerView> grid;
};
}  // namespace

TEST_F(MediaBinStatesTest, EveryTriggerGoesOutThroughTheSenders) {
    const std::vector<Ref<KXFile>> clips = stills(5);
    // The masks are sums of the types a trigger sender offers: 14 is 2 (integer) + 4 (float) + 8
    // (string) for OSC, and 6 is 2 (note range) + 4 (controller) for MIDI. A new sender starts on
    // float and note range.
    Ref<DataSender> fresh = grid->createNewSender();
    EXPECT_EQ(fresh->oscSenderType(), 4);
    EXPECT_EQ(fresh->midiSenderType(), 2);
    EXPECT_EQ(fresh->oscSenderTypesMask(), 14);
    EXPECT_EQ(fresh->midiSenderTypesMask(), 6);
    // The test still holds a reference to the sender, which is how it can ask for the deleted flag
    // after the bin has dropped it.
    grid->deleteAllSenders();
    EXPECT_TRUE(grid->senderArray().empty());
    EXPECT_TRUE(fresh->deleted());

    // Each case configures one new sender and gives the text expected for the clip at index 2:
    // "status data1 data2" for MIDI, "address type value" for OSC.
    struct Case {
        const char* what;
        std::function<void(DataSender&)> setUp;
        std::string expected;  // what the output saw for clip 2 of 5
    } cases[] = {
        {"MIDI note range",
         [](DataSender& d) {
             // The note is the low end plus the clip's index: 36 + 2 = 38. Status 144 is a
             // note-on.
             d.useMIDI();
             d.switchToOutPortAtIndex(1);
             d.midiSender()->setNoteRangeLow(36);
         },
         "144 38 127"},
        {"MIDI note range past its top",
         [](DataSender& d) {
             d.useMIDI();
             d.switchToOutPortAtIndex(1);
             d.midiSender()->setNoteRangeLow(36);
             // 36 + 2 = 38 lies above the high end, so the note stops at 37 instead of leaving the
             // range.
             d.midiSender()->setNoteRangeHigh(37);
         },
         "144 37 127"},
        {"MIDI controller",
         [](DataSender& d) {
             d.useMIDI();
             d.switchToOutPortAtIndex(1);
             // In controller mode the clip's index shows up nowhere: controller 20 gets the value
             // 1, although the clip is number 2.
             d.midiSender()->setSenderType(4);
             d.midiSender()->setCtrl(20);
         },
         "176 20 1"},
        {"OSC float, normalised",
         [](DataSender& d) {
             // Normalising is on by default and divides the index by the last index: 2 / (5 - 1) =
             // 0.5.
             d.useOSC();
             d.switchToOutPortAtIndex(0);
         },
         "/bin f 0.5"},
        {"OSC float, the index",
         [](DataSender& d) {
             d.useOSC();
             d.switchToOutPortAtIndex(0);
             d.oscSender()->setNormalizeFlag(false);
         },
         "/bin f 2"},
        {"OSC integer from its low value",
         [](DataSender& d) {
             d.useOSC();
             d.switchToOutPortAtIndex(0);
             d.oscSender()->setSenderType(2);
             // The integer counts up from the low value: 10 + 2 = 12.
             d.oscSender()->setLowIntVal(10);
         },
         "/bin i 12"},
        {"OSC string: the file name",
         [](DataSender& d) {
             d.useOSC();
             d.switchToOutPortAtIndex(0);
             d.oscSender()->setSenderType(8);
         },
         "/bin s st2.png"},
    };
    for (const Case& c : cases) {
        // Leaves exactly one sender on the bin, so no message can come from the case before.
        grid->deleteAllSenders();
        Ref<DataSender> sender = grid->createNewSender();
        c.setUp(*sender);
        if (Ref<OSCSender> osc = sender->oscSender()) osc->setMsgAddress("/bin");
        // The second round proves that a repeated trigger is sent again and not dropped because
        // its value is unchanged.
        for (int twice = 0; twice < 2; ++twice) {
            // Both outputs are emptied and both are read below, so a message on the wrong kind of
            // output would also spoil the comparison.
            outputs->midi[1]->clear();
            outputs->osc[0]->clear();
            grid->triggerFile(clips[2]);
            std::string seen;
            // The first message: a note range ends the note it started.
            for (const KXMIDIMessage& m : outputs->midi[1]->sent()) {
                seen += std::to_string(m.status) + " " + std::to_string(m.data1) + " " + std::to_string(m.data2);
                break;
            }
            // OSC messages are all joined without a break, so a second one for the same trigger
            // would fail the case.
            for (const Ref<OSCMessage>& m : outputs->osc[0]->sent()) {
                const OSCValue* v = m->valueAtIndex(0);
                seen += m->address() + " " +
                        (v->type() == OSCValueType::String ? "s " + v->stringValue()
                         : v->type() == OSCValueType::Int  ? "i " + std::to_string(v->intValue())
                                                           : "f " + num(v->floatValue()));
            }
            EXPECT_EQ(seen, c.expected) << c.what << (twice ? ", the same trigger again" : "");
        }
    }
    // A clip that is not on the page sends nothing; the senders survive the snapshot.
    outputs->osc[0]->clear();
    // The OSC string sender of the last case is still attached and working, so the silence comes
    // from the file not being in the bin. The same sender is the one found in the snapshot below,
    // with type 8.
    grid->outputTriggerToSendersForFile(
        KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(still("elsewhere.png", "#ffffff")), nullptr));
    EXPECT_TRUE(outputs->osc[0]->sent().empty());
    Ref<MediaBrowserTriggerView> other = makeBin()->triggerView();
    other->loadSnapshot(grid->createSnapshot());
    ASSERT_EQ(other->senderArray().size(), 1u);
    EXPECT_EQ(other->senderArray()[0]->oscSender()->senderType(), 8);
}

// A clip's state is relative to the bin's current layer, so the same two playing clips swap states
// when another layer is chosen, with nothing triggered in between.
TEST_F(MediaBinStatesTest, EachRowReportsItsClipsState) {
    Ref<Layer> second = addLayer("Second");
    dispatch::drainMainQueue();
    const std::vector<Ref<KXFile>> clips = stills(5);
    std::vector<std::string> sources;
    // Sixteen rows against five clips leave rows 5 to 15 with no clip to report.
    for (int k = 0; k < 16; ++k) sources.push_back("/surface/pad/" + std::to_string(k));
    rowsOn(sources);
    grid->setPreloadFiles(true);  // the page's clips load without a layer asking
    waitLoaded(clips);
    grid->updateAllReceiverStates();
    std::vector<int32_t> expected(16, kClipStateEmpty);
    for (int k = 0; k < 5; ++k) expected[size_t(k)] = kClipStateReady;
    EXPECT_EQ(grid->receiverStates(), expected) << "rows past the clips are empty";

    ASSERT_EQ(grid->currentLayer(), layer);
    // Naming a layer sends the clip there and leaves the current layer as it was. The trigger of
    // clip 0 below names none and lands on the current layer.
    grid->triggerFile(clips[1], true, {}, "Second");
    ASSERT_TRUE(showsFile(second, clips[1]));
    grid->triggerFile(clips[0]);
    ASSERT_TRUE(showsFile(layer, clips[0]));
    grid->updateAllReceiverStates();
    EXPECT_EQ(grid->receiverStates()[0], kClipStatePlayingHere);
    EXPECT_EQ(grid->receiverStates()[1], kClipStatePlayingElsewhere);
    ASSERT_TRUE(grid->layerPopUpButton()->chooseTitle("Second"));
    // Choosing the layer only marks the states as outdated. The list changes when
    // updateAllReceiverStates runs.
    EXPECT_TRUE(grid->statesPending()) << "a new current layer asks for new states";
    grid->updateAllReceiverStates();
    EXPECT_EQ(grid->receiverStates()[0], kClipStatePlayingElsewhere);
    EXPECT_EQ(grid->receiverStates()[1], kClipStatePlayingHere);

    // A quantised trigger waits: queued, even on a clip that plays somewhere.
    ASSERT_TRUE(grid->quantizationPopUpButton()->chooseTitle("Manual"));
    // Clip 0 is playing on the first layer while "Second" is current, so it would read as playing
    // elsewhere if queued did not take precedence.
    grid->triggerFile(clips[0]);
    grid->updateAllReceiverStates();
    EXPECT_EQ(grid->receiverStates()[0], kClipStateQueued);

    // The window moves with the transpose.
    grid->removeAllRowReceivers();
    rowsOn({"/surface/a", "/surface/b"});
    // Row r shows clip r + transpose. With 3 the two rows show clips 3 and 4, both ready; with 4
    // they show clip 4 and index 5, which is past the last clip and so empty.
    grid->setTranspose(3);
    grid->updateAllReceiverStates();
    EXPECT_EQ(grid->receiverStates(), (std::vector<int32_t>{kClipStateReady, kClipStateReady}));
    grid->setTranspose(4);
    grid->updateAllReceiverStates();
    EXPECT_EQ(grid->receiverStates(), (std::vector<int32_t>{kClipStateReady, kClipStateEmpty}));
}

TEST_F(MediaBinStatesTest, OnlyClipsInTheWindowMarkTheirRow) {
    const std::vector<Ref<KXFile>> clips = stills(5);
    rowsOn({"/surface/a", "/surface/b"});
    // Creating the rows may leave marks behind, so one render pass takes them and the test starts
    // from an empty set.
    grid->requestRedraw();
    grid->drawNow();
    ASSERT_TRUE(grid->dirtyReceiverIndexes().empty());
    grid->updateDirtyStateForFile(clips[3]);
    EXPECT_TRUE(grid->dirtyReceiverIndexes().empty()) << "clip 3 is outside rows 0 and 1";
    grid->updateDirtyStateForFile(clips[1]);
    EXPECT_EQ(grid->dirtyReceiverIndexes(), (std::set<long>{1}));
    // Marks add up until a pass takes them: row 1 is still marked from before the move, and clip 1
    // now adds row 0, since 1 - 1 = 0.
    grid->setTranspose(1);
    grid->updateDirtyStateForFile(clips[1]);
    EXPECT_EQ(grid->dirtyReceiverIndexes(), (std::set<long>{0, 1})) << "clip 1 is row 0 of the moved window";
    grid->requestRedraw();
    grid->drawNow();
    EXPECT_TRUE(grid->dirtyReceiverIndexes().empty()) << "the render pass took the marks";
}

// A pass has to take the marks before it sends anything. If it cleared them afterwards, a change
// arriving during the sending would be lost and the pad would keep showing an old state.
TEST_F(MediaBinStatesTest, AMarkMadeWhileTheStatesAreComputedWaitsForTheNextPass) {
    const std::vector<Ref<KXFile>> clips = stills(1);
    // A pad controller whose output marks the row again as the states go out.
    struct Marking : LoopbackMIDIOutput {
        Marking() : LoopbackMIDIOutput("Marking Pads") {}
        std::function<void()> onSend;
        // The message is recorded first and the hook runs after it, still inside the send, which
        // puts the new mark in the middle of the state pass.
        void sendMsg(const KXMIDIMessage& msg) override {
            LoopbackMIDIOutput::sendMsg(msg);
            if (onSend) onSend();
        }
    };
    auto pads = makeObject<Marking>();
    // Replaces the fixture's ports, so port index 0 below means this output.
    outputs->midi = {pads};
    rowsOn({"/MIDI/ch. 1/note [36]"});
    ASSERT_EQ(grid->rowReceiverAtIndex(0)->midiSrcType(), kMIDISrcNote);
    Ref<DataSender> out = grid->stateSender()->dataSender();
    out->useMIDI();
    out->switchToOutPortAtIndex(0);
    // The reset follows the choice of port because the default templates depend on the name of the
    // MIDI device.
    grid->stateSender()->resetToDefault();
    int sends = 0;
    pads->onSend = [&] {
        // Only the first send marks the row. Marking on each send would leave a mark after every
        // pass, and the set could never become empty.
        if (sends++ == 0) grid->updateDirtyStateForFile(clips[0]);
    };
    grid->setStatesNeedRefresh();
    grid->requestRedraw();
    grid->drawNow();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(grid->dirtyReceiverIndexes(), (std::set<long>{0})) << "the row marked during the pass keeps its mark";
    // No refresh is requested this time: the mark kept from the first pass is enough to make the
    // row send again.
    grid->requestRedraw();
    grid->drawNow();
    EXPECT_EQ(sends, 2);
    EXPECT_TRUE(grid->dirtyReceiverIndexes().empty());
    // The hook refers to locals of this test, which are gone by the time the fixture is torn down,
    // so it has to be removed here.
    pads->onSend = nullptr;  // the teardown ends the sounding note
}

TEST_F(MediaBinStatesTest, TheStateSenderLightsNotePadsByTheDevicesTemplates) {
    // The numbers are listed by clip state from 0 to 4. Lower-case "launchpad" does not get the
    // Launchpad Mini's list, so the case of the letters matters.
    const struct {
        const char* device;
        std::vector<double> numbers;
    } defaults[] = {{"Launchpad Mini", {0, 100, 1, 17, 15}}, {"APC MINI mk2", {0, 1, 2, 3, 5}},
                    {"Akai APC40", {0, 1, 2, 3, 5}},         {"Numark ORBIT", {1, 30, 121, 50, 50}},
                    {"DS1 MIDI", {0, 127, 89, 17, 17}},      {"Controls", {1, 127, 89, 17, 17}},
                    {"launchpad", {0, 0, 0, 127, 127}},      {"", {0, 0, 0, 127, 127}}};
    for (const auto& d : defaults) {
        std::vector<double> numbers;
        int64_t state = 0;
        for (const MBStateSenderTemplate& t : MBStateSender::defaultsForMIDIDeviceNamed(d.device)) {
            EXPECT_EQ(t.clipState, state++);
            EXPECT_EQ(t.senderType, 2);
            numbers.push_back(t.number);
        }
        EXPECT_EQ(numbers, d.numbers) << d.device;
    }
    // Channels count from 0, so "ch. 16" gives 15, and the number is the one in brackets. A source
    // without usable coordinates gives -1 for both. The OSC pad does get a pair, yet it lights
    // nothing over MIDI further down, so coordinates alone don't make a pad lightable.
    const struct {
        const char* src;
        double channel, number;
    } coordinates[] = {{"/MIDI/Pad/ch. 1/note [36]", 0, 36},
                       {"/MIDI/Pad 2/ch. 16/ctrl [7]", 15, 7},
                       {"/MIDI/Pad/ch. 2/note [0]", 1, 0},
                       {"/OSC/1/push1", 0, 1},
                       {"", -1, -1},
                       {"/MIDI/Pad", -1, -1}};
    for (const auto& c : coordinates)
        EXPECT_EQ(MBStateSender::coordinatesForSrcString(c.src), std::make_pair(c.channel, c.number)) << c.src;

    Ref<MBStateSender> sender = grid->stateSender();
    sender->dataSender()->useMIDI();
    sender->dataSender()->switchToOutPortAtIndex(0);
    sender->resetToDefault();
    ASSERT_EQ(sender->templates().size(), 5u);
    std::vector<Ref<KXNodeReceiver>> pads;
    for (const char* src : {"/MIDI/ch. 2/note [36]", "/MIDI/ch. 2/note [37]", "/MIDI/ch. 2/note [38]",
                            "/MIDI/ch. 2/ctrl [1]", "/OSC/1/push1", "/MIDI/ch. 17/note [40]"}) {
        Ref<KXNodeReceiver> r = MBTriggerReceiver::createWithSrc(src, true);
        pads.push_back(r);
    }
    // States pair with pads by position. With the Launchpad list, state 0 sends 0, state 1 sends
    // 100 and state 4 sends 15, each as the velocity of the pad's own note on channel index 1.
    sender->updateReceivers(pads, {0, 1, 4, 1, 1, 1});
    std::vector<std::string> seen;
    for (const KXMIDIMessage& m : outputs->midi[0]->sent())
        seen.push_back(std::to_string(m.status) + " ch" + std::to_string(m.channel) + " " + std::to_string(m.data1) +
                       " " + std::to_string(m.data2));
    EXPECT_EQ(seen, (std::vector<std::string>{"144 ch1 36 0", "144 ch1 37 100", "144 ch1 38 15"}))
        << "controllers, OSC pads and channels past 16 light nothing, and no pad is switched off";
    EXPECT_EQ(sender->dataSender()->midiSender()->senderType(), 1) << "note pads keep the sender on notes";
    outputs->midi[0]->clear();
    // With no note pad in the list the sender changes mode, and it stays in that mode until a
    // later pass includes a note pad.
    sender->updateReceivers({pads[3]}, {1});
    for (const KXMIDIMessage& m : outputs->midi[0]->sent())
        EXPECT_NE(m.status, 144) << "a controller pad lights nothing";
    EXPECT_EQ(sender->dataSender()->midiSender()->senderType(), 4) << "controller pads alone: controller mode";

    // Numbers beyond a data byte are clamped, never wrapped into a status byte.
    std::vector<MBStateSenderTemplate> wild{
        {1, 200, 2, {}, {}}, {1, 300, 2, {}, {}}, {1, -4, 2, {}, {}}, {1, 0.7, 2, {}, {}}, {1, 64, 4, {}, {}}};
    // All five templates belong to state 1, and each sends its own message in list order: 200 and
    // 300 become 127, -4 becomes 0, and 0.7 is cut to 0.
    sender->setTemplates(wild);
    // This pass is here only for its side effect on the mode, and whatever it sends is cleared
    // before the pass that is measured.
    sender->updateReceivers({pads[0]}, {0});  // back on notes
    outputs->midi[0]->clear();
    sender->updateReceivers({pads[0]}, {1});
    seen.clear();
    for (const KXMIDIMessage& m : outputs->midi[0]->sent())
        seen.push_back(std::to_string(m.status) + " " + std::to_string(m.data2));
    EXPECT_EQ(seen, (std::vector<std::string>{"144 127", "144 127", "144 0", "144 0"}))
        << "a float template sends nothing over MIDI";

    // Unequal lists send nothing; no output disables the data sender.
    outputs->midi[0]->clear();
    // Six pads against one state: the whole call is dropped, and not even the first pair is sent.
    sender->updateReceivers(pads, {1});
    EXPECT_TRUE(outputs->midi[0]->sent().empty());
    sender->dataSender()->useNone();
    sender->updateReceivers({pads[0]}, {1});
    EXPECT_FALSE(sender->dataSender()->enabled());
    // These receivers were created directly and not by the bin, so the test has to retire them
    // itself.
    for (const Ref<KXNodeReceiver>& r : pads) r->prepareToBeDeleted();
}

// A state pass is no edit: a bin saves the same before its first pass as after it, new or loaded
// with a state sender of no device that an older file stored as enabled.
TEST_F(MediaBinStatesTest, AStatePassChangesNothingTheBinSaves) {
    Value older = grid->createSnapshot();
    // Builds the older form by hand: the enabled flag is set although the sender has no output
    // type.
    older["stateSender"]["dataSender"]["enabled"] = Value(true);
    Ref<MediaBrowserTriggerView> loaded = makeBin()->triggerView();
    ASSERT_TRUE(loaded);
    loaded->loadSnapshot(older);
    for (const Ref<MediaBrowserTriggerView>& bin : {grid, loaded}) {
        ASSERT_EQ(bin->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeNone);
        // Taken before this bin's first pass. Taken any later, both snapshots could already
        // contain a change made by that pass, and the comparison would prove nothing.
        const Value before = bin->createSnapshot();
        bin->updateAllReceiverStates();
        EXPECT_EQ(bin->createSnapshot(), before) << (bin == grid ? "a new bin" : "a loaded bin");
    }
}

TEST_F(MediaBinStatesTest, TheStateSenderWritesOSCPadsAtTheirOwnAddress) {
    Ref<MBStateSender> sender = grid->stateSender();
    sender->dataSender()->useOSC();
    sender->dataSender()->switchToOutPortAtIndex(0);
    sender->resetToDefault();
    ASSERT_EQ(sender->templates().size(), 5u);
    // The fields are clip state, number, OSC type, address suffix and string. Four templates share
    // state 3, so one pad in that state sends four messages, while the one for state 2 stays
    // silent. The integer template cuts 0.7 to 0.
    sender->setTemplates({{3, 0, 8, "/color", "red"},
                          {3, 0, 8, "/label", "red"},
                          {3, 0.7, 4, "/level", ""},
                          {3, 0.7, 2, "", ""},
                          {2, 1, 2, "", ""}});
    Ref<KXNodeReceiver> pad = MBTriggerReceiver::createWithSrc("/OSC/1/push1", true);
    // The address is the pad's source without its "/OSC" prefix, followed by the template's
    // suffix: "/1/push1" and "/color" give "/1/push1/color".
    sender->updateReceivers({pad}, {3});
    std::vector<std::string> seen;
    for (const Ref<OSCMessage>& m : outputs->osc[0]->sent()) {
        const OSCValue* v = m->valueAtIndex(0);
        seen.push_back(m->address() + " " +
                       (v->type() == OSCValueType::String ? v->stringValue()
                        : v->type() == OSCValueType::Int  ? std::to_string(v->intValue())
                                                          : num(v->floatValue())));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"/1/push1/color red", "/1/push1/label red", "/1/push1/level 0.7",
                                              "/1/push1 0"}));

    // The snapshot keeps float precision; one without templates keeps the list.
    Ref<MediaBrowserTriggerView> other = makeBin()->triggerView();
    other->loadSnapshot(grid->createSnapshot());
    ASSERT_EQ(other->stateSender()->templates().size(), 5u);
    // 0.7 has no exact binary form and the snapshot stores a float, so comparing with the plain
    // double 0.7 would fail.
    EXPECT_EQ(other->stateSender()->templates()[2].number, double(0.7f));
    EXPECT_EQ(other->stateSender()->templates()[0].stringValue, "red");
    EXPECT_EQ(other->stateSender()->dataSender()->dataSenderType(), kDataSenderTypeOSC);
    other->stateSender()->loadSnapshot(Value::dictionary({}));
    EXPECT_EQ(other->stateSender()->templates().size(), 5u);
    // A list that is present but empty counts as a value and clears the templates, unlike the
    // missing key just before.
    other->stateSender()->loadSnapshot(Value::dictionary({{"templates", Value(Value::Array{})}}));
    EXPECT_TRUE(other->stateSender()->templates().empty());
    pad->prepareToBeDeleted();
}
