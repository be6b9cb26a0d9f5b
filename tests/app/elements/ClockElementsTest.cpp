// The clock elements: the clock each picks when made, the node its receiver follows, a clock
// renamed or deleted, snapshots of a clock that is gone, and the delegate each keeps.

#include <gtest/gtest.h>

#include "app/elements/clocks/ClockElements.h"
#include "app/uiobjects/popup/PUBMenuItem.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {
struct Other : Object {};
struct Used : Object, MeasurePosElementDelegate, BPMElementDelegate {
    void measurePosElementUsed(MeasurePosElement* e) override { values.push_back(e->lastReceivedVal()); }
    void bpmElementUsed(BPMElement* e) override { values.push_back(e->lastReceivedVal()); }
    std::vector<double> values;
};

void send(const std::string& path, double v) {
    auto msg = OSCMessage::createWithAddress(path);
    msg->addValue(OSCValue::createWithDouble(v));
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

// The clock list as the clock plug-ins give it; changing it posts the notice they post.
class ClockElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClockElement::clockMenu.install([this] {
            auto menu = KXMenuRep::initWithTitle(std::string("Clocks"));
            if (clocks.empty()) menu->addItem(KXMenuItemRep::initWithTitle(std::string(kNone)));
            if (!clocks.empty()) menu->addItem(KXMenuItemRep::initWithTitle(std::string("-")));
            for (const std::string& c : clocks) menu->addItem(KXMenuItemRep::initWithTitle(c));
            return menu;
        });
    }
    void TearDown() override {
        ClockElement::clockMenu.reset();
        // The clocks' nodes go with their clocks (all named "CE ..." here), renamed ones too.
        const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
        for (const Ref<OSCNode>& top : space->nodeContents())
            if (top->nodeName().rfind("CE ", 0) == 0) space->setNode(nullptr, top->fullName());
    }
    void setClocks(std::vector<std::string> names) {
        clocks = std::move(names);
        NotificationCenter::defaultCenter().post(ClockElement::kClocksChangedNotification);
    }
    // A clock's two nodes, as its engine publishes them.
    static void publish(const std::string& clock) {
        for (const char* node : {"/BPM", "/MeasurePosition"})
            ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/" + clock + node, true));
    }
    static constexpr const char* kNone = "No clocks- you need to create one if you want to use this!";
    std::vector<std::string> clocks;
};
}  // namespace

TEST_F(ClockElementsTest, EachFollowsTheFirstClocksNodeAndTellsItsDelegate) {
    publish("CE Clock");
    publish("CE Other");
    setClocks({"CE Clock", "CE Other"});
    Ref<MeasurePosElement> pos = MeasurePosElement::make();
    Ref<BPMElement> bpm = BPMElement::make();
    EXPECT_EQ(pos->receiver()->srcString(), "/CE Clock/MeasurePosition");
    EXPECT_EQ(bpm->receiver()->srcString(), "/CE Clock/BPM");
    EXPECT_EQ(bpm->popUpButton()->titleOfSelectedItem(), "CE Clock");
    EXPECT_TRUE(bpm->receiver()->enabled());

    auto used = std::make_shared<Used>();
    pos->setDelegate(used);
    bpm->setDelegate(used);
    send("/CE Clock/BPM", 128);
    send("/CE Clock/MeasurePosition", 0.25);
    send("/CE Other/BPM", 90);
    EXPECT_EQ(used->values, (std::vector<double>{128, 0.25}));

    bpm->popUpButton()->selectItemWithTitle(KXMenuItemRep::Title("CE Other"));
    EXPECT_EQ(bpm->receiver()->srcString(), "/CE Other/BPM");
    EXPECT_EQ(used->values.back(), 90) << "the tempo element delivers the clock's last tempo on binding";
    EXPECT_DOUBLE_EQ(bpm->lastReceivedVal(), 90);

    // A delegate that answers neither callback is not kept.
    Ref<MeasurePosElement> quiet = MeasurePosElement::make();
    quiet->setDelegate(std::make_shared<Other>());
    used->values.clear();
    send("/CE Clock/MeasurePosition", 0.5);
    EXPECT_EQ(used->values, (std::vector<double>{0.5}));
    EXPECT_DOUBLE_EQ(quiet->lastReceivedVal(), 0.5);

    pos->setUIItemDescription("Beat");
    bpm->setUIItemDescription("Beat");
    EXPECT_EQ(pos->uiItemDescription(), "Beat -> Measure Pos. UI '" + pos->key() + "'");
    EXPECT_EQ(bpm->uiItemDescription(), "Beat -> BPM UI '" + bpm->key() + "'");
    for (const Ref<ClockElement>& e : std::vector<Ref<ClockElement>>{pos, bpm, quiet}) e->prepareToBeDeleted();
    send("/CE Clock/MeasurePosition", 0.75);
    EXPECT_EQ(used->values, (std::vector<double>{0.5})) << "nothing once deleted";
    EXPECT_TRUE(pos->createSnapshot().isNull());
}

TEST_F(ClockElementsTest, APickerFollowsAClockRenamedOrDeleted) {
    Ref<BPMElement> early = BPMElement::make();
    EXPECT_EQ(early->popUpButton()->titleOfSelectedItem(), kNone) << "made before any clock";
    EXPECT_EQ(early->receiver()->srcString(), std::string("/") + kNone + "/BPM");

    publish("CE Before");
    setClocks({"CE Before"});
    Ref<BPMElement> bpm = BPMElement::make();
    ASSERT_EQ(bpm->receiver()->srcString(), "/CE Before/BPM");

    // A rename moves the clock's nodes and the receiver with them.
    ASSERT_TRUE(OSCAddressSpace::mainAddressSpace()->renameAddress("/CE Before", "/CE After"));
    setClocks({"CE After"});
    EXPECT_EQ(bpm->receiver()->srcString(), "/CE After/BPM");
    EXPECT_EQ(bpm->popUpButton()->titleOfSelectedItem(), "CE After");
    EXPECT_EQ(bpm->popUpButton()->allItemNames(), (std::vector<std::string>{"-", "CE After"}));
    send("/CE After/BPM", 77);
    EXPECT_DOUBLE_EQ(bpm->lastReceivedVal(), 77);

    // The clock deleted: the list tells there is none; a snapshot keeps the clock it followed.
    const Value snap = bpm->createSnapshot();
    ASSERT_TRUE(snap.has("PUB") && snap.has("rec"));
    setClocks({});
    EXPECT_EQ(bpm->popUpButton()->allItemNames(), (std::vector<std::string>{kNone}));
    Ref<BPMElement> restored = BPMElement::make();
    restored->loadSnapshot(snap);
    EXPECT_EQ(restored->receiver()->srcString(), "/CE After/BPM");
    send("/CE After/BPM", 99);
    EXPECT_DOUBLE_EQ(restored->lastReceivedVal(), 99) << "works again while a node of that name exists";
    for (const auto& e : {early, bpm, restored}) e->prepareToBeDeleted();
}

// A clock made or deleted changes the picker's items in place: a clock that stays keeps its
// item and the item's receiver, which still picks it. Before, the whole menu was replaced and
// every item's receiver was lost.
TEST_F(ClockElementsTest, APickersItemsKeepTheirReceiversWhenTheClocksChange) {
    for (const char* c : {"CE One", "CE Two"}) publish(c);
    setClocks({"CE One", "CE Two"});
    Ref<BPMElement> bpm = BPMElement::make();
    auto two = std::dynamic_pointer_cast<PUBMenuItem>(bpm->popUpButton()->itemWithTitle(std::string("CE Two")));
    ASSERT_TRUE(two);
    Ref<BoolNodeReceiver> pick = two->createBoolReceiver();
    pick->setSrcString("/OSC/clockElementPicksTwo");
    pick->setEnabled(true);

    publish("CE Three");
    setClocks({"CE One", "CE Two", "CE Three"});
    setClocks({"CE Two", "CE Three"});
    EXPECT_EQ(bpm->popUpButton()->allItemNames(), (std::vector<std::string>{"-", "CE Two", "CE Three"}));
    EXPECT_EQ(bpm->popUpButton()->itemWithTitle(std::string("CE Two")), two) << "the item stays";
    ASSERT_EQ(two->boolReceiver(), pick) << "with its receiver";
    for (double v : {1.0, 0.0}) send("/OSC/clockElementPicksTwo", v);
    EXPECT_EQ(bpm->popUpButton()->titleOfSelectedItem(), "CE Two");
    EXPECT_EQ(bpm->receiver()->srcString(), "/CE Two/BPM");
    bpm->prepareToBeDeleted();
}
