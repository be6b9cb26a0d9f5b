// The clip grid played without the mouse: row receivers over a window of clips moved by
// transpose, note-off ejects, the numeric and name triggers, the sources a bin refuses, the
// receivers' snapshot and the visibility gate. Values arrive as messages on the receivers'
// nodes, as they do from a controller.
#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/mediabin/MBTriggerReceiver.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"
#include "tests/support/UniquePath.h"

using namespace mbtest;

namespace {
void send(const std::string& address, float value) {
    Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    ASSERT_TRUE(node);
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(address);
    msg->addFloat(value);
    node->dispatchMessage(msg);
}
void sendString(const std::string& address, const std::string& value) {
    Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    ASSERT_TRUE(node);
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(address);
    msg->addString(value);
    node->dispatchMessage(msg);
}
// A pad's note-on then note-off (a value repeated without the other in between is latched).
void tap(const std::string& address) {
    send(address, 1);
    send(address, 0);
}
void bindTo(const Ref<KXNodeReceiver>& r, const std::string& address) {
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    r->setSrcString(address);
    r->setEnabled(true);
}

class MediaBinReceiversTest : public MediaBinTest {
protected:
    void SetUp() override {
        MediaBinTest::SetUp();
        layer = addLayer("Bin Layer");
        bin = makeBin();
        grid = bin->triggerView();
        ASSERT_TRUE(grid);
        counter = std::make_shared<MessageCounter>();
        grid->triggeredIndexNode()->addDelegate(counter);
    }
    void TearDown() override {
        if (grid) grid->triggeredIndexNode()->removeDelegate(counter.get());
        MediaBinTest::TearDown();
    }
    std::vector<Ref<KXFile>> stills(int n) {
        std::vector<std::string> paths;
        for (int k = 0; k < n; ++k) {
            char color[16];
            std::snprintf(color, sizeof color, "#%02x0000", 10 + 20 * k);
            paths.push_back(still("rx" + std::to_string(k) + ".png", color));
        }
        return fill(paths);
    }
    // n clips of one still.
    void copies(int n) { fill(std::vector<std::string>(size_t(n), still("rxcopy.png", "#808080"))); }
    // The index of the last clip announced, or -2 when none was since the last call.
    double lastTriggered() {
        const int n = counter->n.exchange(0);
        return n == 0 ? -2 : nodeValue("/Media Bin 1/Triggered Index");
    }

    Ref<Layer> layer;
    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
    std::shared_ptr<MessageCounter> counter;
};
}  // namespace

TEST_F(MediaBinReceiversTest, TransposePagesByWholeWindowsWithinTheClips) {
    copies(20);
    ASSERT_EQ(grid->displayedFiles().size(), 20u);
    grid->setTranspose(5);
    EXPECT_EQ(grid->transpose(), 0) << "no row receivers: no window";
    for (int k = 0; k < 8; ++k) grid->createRowReceiver();
    std::vector<int32_t> seen;
    for (int k = 0; k < 3; ++k) {
        grid->transposeDown();
        seen.push_back(grid->transpose());
    }
    for (int k = 0; k < 3; ++k) {
        grid->transposeUp();
        seen.push_back(grid->transpose());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{8, 16, 16, 8, 0, 0}));
    const struct {
        int64_t to;
        int32_t expected;
    } cases[] = {{-5, 0}, {3, 3}, {16, 16}, {17, 16}, {int64_t(1) << 40, 16}, {-(int64_t(1) << 40), 0}};
    for (const auto& c : cases) {
        grid->setTranspose(c.to);
        EXPECT_EQ(grid->transpose(), c.expected) << c.to;
    }
    // The window moves with the transpose buttons and the index and float receivers.
    // Addresses of this run: a node keeps the last value an earlier run sent it.
    const std::string s = testenv::uniquePath("/surface");
    bindTo(grid->transposeDownReceiver(), s + "/tdown");
    bindTo(grid->transposeReceiver(), s + "/t");
    bindTo(grid->transposeByFloatReceiver(), s + "/tf");
    send(s + "/t", 0);
    send(s + "/tdown", 1);
    EXPECT_EQ(grid->transpose(), 8);
    send(s + "/t", 11.9f);
    EXPECT_EQ(grid->transpose(), 11);
    send(s + "/tf", 0.75f);  // 20 * 0.75 - 8
    EXPECT_EQ(grid->transpose(), 7);
    // A new page starts at the first window.
    grid->setCurrentDirectoryFile(pages_->addNewEmptyPage());
    EXPECT_EQ(grid->transpose(), 0);
}

TEST_F(MediaBinReceiversTest, RowReceiversTriggerTheirCellAndNoteOffEjects) {
    const std::vector<Ref<KXFile>> clips = stills(6);
    std::vector<Ref<MBTriggerReceiver>> rows;
    for (int k = 0; k < 4; ++k) {
        rows.push_back(grid->createRowReceiver());
        bindTo(rows.back(), "/surface/pad/" + std::to_string(k));
    }
    tap("/surface/pad/1");
    EXPECT_EQ(lastTriggered(), 1);
    ASSERT_TRUE(showsFile(layer, clips[1]));
    grid->transposeDown();
    ASSERT_EQ(grid->transpose(), 4);
    tap("/surface/pad/1");
    EXPECT_EQ(lastTriggered(), 5) << "row 1 + transpose 4";
    EXPECT_TRUE(showsFile(layer, clips[5])) << "note-off leaves the clip without stopOnNoteOff";

    grid->setStopOnNoteOff(true);
    send("/surface/pad/0", 1);
    ASSERT_TRUE(showsFile(layer, clips[4]));
    send("/surface/pad/3", 0);  // another source's note-off
    EXPECT_TRUE(showsFile(layer, clips[4]));
    send("/surface/pad/0", 0);
    EXPECT_TRUE(showsFile(layer, nullptr)) << "the note-off of the same source ejects what it triggered";

    // Past the clips: nothing, or an eject when the bin asks for it.
    grid->setStopOnNoteOff(false);
    tap("/surface/pad/1");
    ASSERT_TRUE(showsFile(layer, clips[5]));
    lastTriggered();
    tap("/surface/pad/3");
    EXPECT_EQ(lastTriggered(), -2);
    EXPECT_TRUE(showsFile(layer, clips[5]));
    grid->setEjectOnEmptyClip(true);
    tap("/surface/pad/3");
    EXPECT_TRUE(showsFile(layer, nullptr));

    // A removed row receiver no longer listens.
    grid->removeRowReceiverAtIndex(1);
    ASSERT_EQ(grid->rowReceiverCount(), 3);
    EXPECT_TRUE(rows[1]->objectDeleted());
    tap("/surface/pad/1");
    EXPECT_EQ(lastTriggered(), -2);
}

TEST_F(MediaBinReceiversTest, ARowReceiverNamingALayerTriggersOntoIt) {
    Ref<Layer> other = addLayer("Other");
    dispatch::drainMainQueue();
    const std::vector<Ref<KXFile>> clips = stills(2);
    Ref<MBTriggerReceiver> row = grid->createRowReceiver();
    row->setLayerName("Other");
    bindTo(row, "/surface/pad/0");
    send("/surface/pad/0", 1);
    EXPECT_TRUE(showsFile(other, clips[0]));
    EXPECT_EQ(playerOf(layer)->currentFile(), nullptr);
    // Renamed, the layer keeps every row aimed at it.
    Ref<MBTriggerReceiver> second = grid->createRowReceiver();
    second->setLayerName("Other");
    bindTo(second, "/surface/pad/1");
    ASSERT_TRUE(other->setLayerName("Renamed"));
    EXPECT_EQ(row->layerName(), "Renamed");
    EXPECT_EQ(second->layerName(), "Renamed");
    send("/surface/pad/1", 1);
    EXPECT_TRUE(showsFile(other, clips[1]));
    EXPECT_EQ(playerOf(layer)->currentFile(), nullptr);
}

TEST_F(MediaBinReceiversTest, NumericTriggersTruncateIntoTheShownClips) {
    stills(10);
    bindTo(grid->triggerByFloatReceiver(), "/surface/float");
    bindTo(grid->triggerByIndexReceiver(), "/surface/index");
    const struct {
        const char* address;
        float value;
        double expected;  // -2: nothing triggered
    } cases[] = {
        {"/surface/float", 0.0f, 0},   {"/surface/float", 0.55f, 5},     {"/surface/float", 0.999f, 9},
        {"/surface/float", 1.0f, -2},  {"/surface/float", -0.5f, -2},    {"/surface/float", NAN, -2},
        {"/surface/float", 1e30f, -2}, {"/surface/index", 9.7f, 9},      {"/surface/index", -0.5f, 0},
        {"/surface/index", 10.0f, -2}, {"/surface/index", INFINITY, -2}, {"/surface/index", -1e30f, -2},
    };
    for (const auto& c : cases) {
        send(c.address, c.value);
        EXPECT_EQ(lastTriggered(), c.expected) << c.address << " " << c.value;
    }
    // Nothing while a snapshot or a preset loads.
    grid->presetStartNotification();
    send("/surface/index", 3);
    EXPECT_EQ(lastTriggered(), -2);
    grid->presetDoneNotification();
    send("/surface/index", 3);
    EXPECT_EQ(lastTriggered(), 3);
}

TEST_F(MediaBinReceiversTest, TheNameReceiverTriggersEveryClipOfThatExactName) {
    const std::string a = still("same.png", "#00ff00");
    const std::vector<Ref<KXFile>> clips = fill({a, still("rxother.png", "#0000ff"), a});
    bindTo(grid->triggerByNameReceiver(), "/surface/name");
    sendString("/surface/name", "same.png");
    EXPECT_EQ(counter->n.exchange(0), 2);
    EXPECT_EQ(nodeValue("/Media Bin 1/Triggered Index"), 2) << "in list order: the last is announced last";
    for (const char* miss : {"SAME.png", "same", "", "*"}) {
        sendString("/surface/name", miss);
        EXPECT_EQ(counter->n.exchange(0), 0) << miss;
    }
}

TEST_F(MediaBinReceiversTest, NoReceiverListensToItsOwnBinsNodes) {
    Ref<MediaBrowser> second = makeBin();
    ASSERT_EQ(second->pluginName(), "Media Bin 2");
    std::vector<Ref<KXNodeReceiver>> all{grid->createRowReceiver()};
    for (int32_t i = 0; i < MediaBrowserTriggerView::kNavReceiverCount; ++i) all.push_back(grid->navReceiverAtIndex(i));
    // The play buttons too: a press announces a trigger, which would press again.
    for (const Ref<ButtonUIObject>& b : {grid->playNextButton(), grid->playPrevButton(), grid->playRandButton(),
                                         grid->playRandomByMetadataButton(), grid->sortButton()})
        all.push_back(b->createNewReceiver());
    for (const Ref<KXNodeReceiver>& r : all) {
        r->setSrcString("/Media Bin 1/Triggered Index");
        EXPECT_EQ(r->srcString(), kNoSrcChosen) << r->receiverDescription();
        r->setSrcString("/Media Bin 2/Triggered Index");
        EXPECT_EQ(r->srcString(), "/Media Bin 2/Triggered Index") << r->receiverDescription();
    }
    bin->setPluginName("Clips");
    EXPECT_EQ(all[1]->receiverDescription(), "Plugin 'Clips' Transpose Up");
    EXPECT_EQ(all[0]->receiverDescription(), "Plugin 'Clips' -> Cell Trigger");
}

TEST_F(MediaBinReceiversTest, ReceiversRoundTripThroughTheSnapshot) {
    const std::vector<Ref<KXFile>> clips = stills(3);
    for (int k = 0; k < 3; ++k) {
        Ref<MBTriggerReceiver> r = grid->createRowReceiver();
        bindTo(r, "/surface/pad/" + std::to_string(k));
        if (k == 1) r->setLayerName("Bin Layer");
    }
    bindTo(grid->triggerByIndexReceiver(), "/surface/index");
    const Value snap = grid->createSnapshot();
    ASSERT_EQ(snap["triggerRowReceivers"].asArray().size(), 3u);
    EXPECT_FALSE(snap["triggerRowReceivers"].asArray()[0].has("layerName"));
    EXPECT_EQ(snap["triggerRowReceivers"].asArray()[1]["layerName"].toString(), "Bin Layer");
    for (const char* key :
         {"triggerByFloatReceiver", "triggerByIndexReceiver", "triggerByNameReceiver", "transposeUpReceiver",
          "transposeDownReceiver", "transposeReceiver", "transposeByFloatReceiver"})
        EXPECT_TRUE(snap[key].isDictionary()) << key;

    Ref<MediaBrowserTriggerView> other = makeBin()->triggerView();
    other->createRowReceiver();
    other->loadSnapshot(snap);
    ASSERT_EQ(other->rowReceiverCount(), 3);
    for (long k = 0; k < 3; ++k)
        EXPECT_EQ(other->rowReceiverAtIndex(k)->srcString(), "/surface/pad/" + std::to_string(k));
    EXPECT_EQ(other->rowReceiverAtIndex(1)->layerName(), "Bin Layer");
    EXPECT_EQ(other->rowReceiverAtIndex(1)->receiverDescription(), "Plugin 'Media Bin 2' -> Cell Trigger");
    EXPECT_EQ(other->triggerByIndexReceiver()->srcString(), "/surface/index");
    EXPECT_FALSE(other->triggerByIndexReceiver()->normalizedFlag());
    // A grid torn down lets its receivers go.
    Ref<MBTriggerReceiver> kept = other->rowReceiverAtIndex(0);
    other->prepareToBeDeleted();
    EXPECT_TRUE(kept->objectDeleted());
    EXPECT_TRUE(other->triggerByIndexReceiver()->objectDeleted());
}

TEST_F(MediaBinReceiversTest, AHiddenGridIgnoresReceiversWhenAsked) {
    stills(2);
    Ref<MBTriggerReceiver> row = grid->createRowReceiver();
    bindTo(row, "/surface/pad/0");
    bindTo(grid->triggerByIndexReceiver(), "/surface/index");
    ASSERT_FALSE(grid->hasVisibleView()) << "the test's grid is in no window";
    tap("/surface/pad/0");
    EXPECT_EQ(lastTriggered(), 0) << "visibility matters only when asked";
    grid->setIgnoreReceiversIfNotVisible(true);
    tap("/surface/pad/0");
    send("/surface/index", 1);
    EXPECT_EQ(lastTriggered(), -2);
}

TEST_F(MediaBinReceiversTest, TheCellsOfEnabledRowReceiversAreFramed) {
    copies(4);
    grid->setFrame(gfx::Rect(0, 0, 402, 300));
    grid->createRowReceiver();
    bindTo(grid->createRowReceiver(), "/surface/pad/1");
    grid->setTranspose(1);
    grid->resizeView();
    // Receiver 1 with transpose 1 frames cell 2; receiver 0 is disabled and frames nothing.
    auto edgeOf = [&](long cell) -> rendertest::RGBA {
        Ref<ui::Image> shot = grid->grab();
        for (const Ref<KXSprite>& s : grid->spriteManager()->spriteArray()->lockCreateArrayCopy())
            if (s->userInfo().toInt() == cell) {
                const gfx::Rect r = s->rect();
                return pixelAt(shot, int(r.origin.x + r.size.width / 2), int(r.origin.y) + 1);
            }
        return {};
    };
    EXPECT_TRUE(rendertest::near(edgeOf(2), {255, 165, 0, 255}, 30)) << edgeOf(2);
    EXPECT_FALSE(rendertest::near(edgeOf(1), {255, 165, 0, 255}, 30)) << edgeOf(1);
}

// A controller's value right after a change of the page, before the grid's reload (queued on the
// main thread) has run: the receivers pick from the page as it is, never a cell drawn before. The
// announced index is the triggered clip's place on the page now.
TEST_F(MediaBinReceiversTest, TriggersReadThePageBeforeTheGridIsRedrawn) {
    bindTo(grid->createRowReceiver(), "/surface/pad/0");
    bindTo(grid->triggerByIndexReceiver(), "/surface/index");
    bindTo(grid->triggerByNameReceiver(), "/surface/name");
    dispatch::drainMainQueue();
    auto clipOf = [](const std::string& name, const char* color) {
        return KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(still(name, color)), nullptr);
    };
    page_->insertClips({clipOf("rxfirst0.png", "#400000"), clipOf("rxfirst1.png", "#500000")}, 0);
    tap("/surface/pad/0");
    EXPECT_EQ(lastTriggered(), 0) << "clips on the page, none drawn yet";
    dispatch::drainMainQueue();  // the grid draws the two; no drain from here on
    ASSERT_EQ(grid->displayedFiles().size(), 2u);

    page_->insertClips({clipOf("rxadded.png", "#700000")}, 0);
    send("/surface/index", 0);
    EXPECT_EQ(lastTriggered(), 0) << "the new first clip, not the drawn cell 0 (now at 1)";
    page_->insertClips({clipOf("rxnamed.png", "#800000")}, 3);
    sendString("/surface/name", "rxnamed.png");
    EXPECT_EQ(lastTriggered(), 3) << "a name the grid has not drawn";
    page_->removeFilesAtIndexes({0});
    send("/surface/index", 0);
    EXPECT_EQ(lastTriggered(), -2) << "cell 0 is a placeholder now";
    EXPECT_EQ(grid->displayedFiles().size(), 2u) << "the grid was not redrawn in between";
}

// The row receivers' detect kinds, by the index of the grid's detect-kind pop-up: each learns
// the first control of its kind from a controller change, an OSC press and a note, in that
// order; "MIDI Notes" passes over the first two.
TEST(MBTriggerReceiverDetect, EachKindLearnsOnlyItsOwnControls) {
    OSCAddressSpace& space = *OSCAddressSpace::mainAddressSpace();
    const Ref<OSCNode> ctrl = space.findNodeForAddress("/MIDI/ch. 16/ctrl [7]", true);
    const Ref<OSCNode> note = space.findNodeForAddress("/MIDI/ch. 16/note [40]", true);
    const Ref<OSCNode> osc = space.findNodeForAddress("/OSC/mbkind/1", true);
    // From an input thread, as the MIDI and OSC inputs post them.
    auto hitAll = [&] {
        std::thread t([&] {
            controlnotes::postDetect(KXMIDIDetectNotification, ctrl);
            controlnotes::postDetect(KXOSCDetectNotification, osc);
            controlnotes::postDetect(KXMIDIDetectNotification, note);
        });
        t.join();
    };
    const struct {
        long kind;
        bool started;
        std::string learnt;
    } cases[] = {
        {0, true, "/MIDI/ch. 16/ctrl [7]"},
        {1, true, "/MIDI/ch. 16/ctrl [7]"},
        {2, true, "/MIDI/ch. 16/note [40]"},
        {3, true, "/OSC/mbkind/1"},
        {4, true, ""},
        {5, true, ""},
        {6, true, ""},
        {7, false, ""},
        {-1, false, ""},
    };
    for (const auto& c : cases) {
        Ref<MBTriggerReceiver> r = MBTriggerReceiver::createWithSrc("", false);
        EXPECT_EQ(r->startTriggerDetect(c.kind), c.started) << c.kind;
        EXPECT_EQ(r->detectFlag(), c.started) << c.kind;
        hitAll();
        EXPECT_EQ(r->srcString(), c.learnt) << c.kind;
        EXPECT_EQ(r->enabled(), !c.learnt.empty()) << c.kind;
        r->prepareToBeDeleted();
    }
    // Notes only holds for that run: an all-kinds run after it (as hardware learn starts)
    // takes the controller change.
    Ref<MBTriggerReceiver> r = MBTriggerReceiver::createWithSrc("", false);
    r->startTriggerDetect(mbtrigger::kDetectMIDINotesOnly);
    r->startAllDetects();
    hitAll();
    EXPECT_EQ(r->srcString(), "/MIDI/ch. 16/ctrl [7]");
    r->prepareToBeDeleted();
    space.setNode(nullptr, "/MIDI/ch. 16");
    space.setNode(nullptr, "/OSC/mbkind");
}

// The play buttons under the grid are pressed by their own receivers, as a controller would.
class MediaBinPlayButtonsTest : public MediaBinReceiversTest {
protected:
    void SetUp() override {
        MediaBinReceiversTest::SetUp();
        for (auto [button, address] : {std::pair{grid->playNextButton(), "/surface/next"},
                                       {grid->playPrevButton(), "/surface/prev"},
                                       {grid->playRandButton(), "/surface/rand"}}) {
            ASSERT_TRUE(button);
            bindTo(button->createNewReceiver(), address);
        }
    }
    // Taps the pad, runs the press it queued for the main thread and gives the clip announced
    // (-2 for none).
    double press(const std::string& address) {
        tap(address);
        dispatch::drainMainQueue();
        return lastTriggered();
    }
};

TEST_F(MediaBinPlayButtonsTest, NextPreviousAndRandomWrapWithinThePage) {
    const std::vector<Ref<KXFile>> clips = stills(3);
    struct Step {
        const char* pad;
        double clip;
    };
    // Nothing on the layer: next starts at the first clip, previous at the last.
    for (const Step& s : std::vector<Step>{{"/surface/next", 0},
                                           {"/surface/next", 1},
                                           {"/surface/next", 2},
                                           {"/surface/next", 0},
                                           {"/surface/prev", 2},
                                           {"/surface/prev", 1},
                                           {"/surface/prev", 0},
                                           {"/surface/prev", 2}}) {
        EXPECT_EQ(press(s.pad), s.clip) << s.pad;
        ASSERT_TRUE(showsFile(layer, clips[size_t(s.clip)]));
    }
    // Random never repeats the clip on the layer.
    for (int k = 0; k < 6; ++k) {
        Ref<KXFile> before = playerOf(layer)->currentFile();
        const double clip = press("/surface/rand");
        ASSERT_GE(clip, 0);
        ASSERT_LT(clip, 3);
        EXPECT_NE(clips[size_t(clip)], before);
        ASSERT_TRUE(showsFile(layer, clips[size_t(clip)]));
    }
}

TEST_F(MediaBinPlayButtonsTest, AnEmptyPageOrASingleClipStaysInBounds) {
    for (const char* pad : {"/surface/next", "/surface/prev", "/surface/rand"})
        EXPECT_EQ(press(pad), -2) << pad << " on an empty page";
    EXPECT_TRUE(showsFile(layer, nullptr));

    const std::vector<Ref<KXFile>> one = stills(1);
    EXPECT_EQ(press("/surface/rand"), 0);
    ASSERT_TRUE(showsFile(layer, one[0]));
    EXPECT_EQ(press("/surface/rand"), -2) << "the only clip is already playing";
    EXPECT_EQ(press("/surface/next"), 0);
    EXPECT_EQ(press("/surface/prev"), 0);
    EXPECT_TRUE(showsFile(layer, one[0]));

    // A bin without a target layer presses into nothing.
    grid->setCurrentLayer(nullptr);
    for (const char* pad : {"/surface/next", "/surface/prev", "/surface/rand"}) EXPECT_EQ(press(pad), -2) << pad;
}

TEST_F(MediaBinPlayButtonsTest, TheButtonsReceiversRoundTripThroughTheSnapshot) {
    const std::vector<Ref<KXFile>> clips = stills(2);
    const Value snap = grid->createSnapshot();
    for (const char* key :
         {"playNextButton", "playPrevButton", "playRandButton", "playRandomByMetadataButton", "sortButton"})
        EXPECT_TRUE(snap[key].isDictionary()) << key;
    EXPECT_EQ(grid->playNextButton()->receiverArray()->lockFirstObject()->receiverDescription(),
              "Plugin 'Media Bin 1' -> 'Next' Button");

    // A second bin loads the snapshot and answers the same pads once the first stops listening.
    Ref<MediaBrowserTriggerView> other = makeBin()->triggerView();
    other->loadSnapshot(snap);
    for (const Ref<ButtonUIObject>& button : {grid->playNextButton(), grid->playPrevButton(), grid->playRandButton()})
        button->deleteAllReceivers();
    for (auto [button, address, title] : {std::tuple{other->playNextButton(), "/surface/next", "Next"},
                                          {other->playPrevButton(), "/surface/prev", "Prev"},
                                          {other->playRandButton(), "/surface/rand", "Random"}}) {
        ASSERT_EQ(button->receiverArray()->count(), 1u) << address;
        EXPECT_EQ(button->receiverArray()->lockFirstObject()->srcString(), address);
        EXPECT_EQ(button->receiverArray()->lockFirstObject()->receiverDescription(),
                  "Plugin 'Media Bin 2' -> '" + std::string(title) + "' Button");
    }
    EXPECT_EQ(other->sortButton()->receiverArray()->count(), 0u);
    press("/surface/prev");
    EXPECT_TRUE(showsFile(layer, clips[1]));
    press("/surface/next");
    EXPECT_TRUE(showsFile(layer, clips[0]));
}
