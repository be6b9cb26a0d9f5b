/*
 * Checks how a cue data source keeps its type, range, value list, colour sub-nodes and senders in
 * step when it is edited, loaded from a snapshot or given a remote value by a drop. The fixture
 * builds each source on a fresh node and lets them all report to one delegate, so counts add up
 * over a test and are compared with a stored value or a total. The drop test installs a fake
 * server in the global finder and takes it out at the end.
 */
#include <gtest/gtest.h>

#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/oscquery/OSCQueryJSON.h"
#include "tests/app/control/cues/CueTestSupport.h"

namespace {

using namespace cuetest;
using namespace sendertest;

class CueDataSourceTest : public LoopbackFixture {
protected:
    // Leaves node at the latest source's node, so a test that needs an earlier one must keep its
    // own copy. The delegate is set after creation and hears nothing of the creation itself.
    Ref<CueValueDataSource> make(int64_t type, const std::string& name = "var") {
        node = freshCueNode(name);
        auto ds = CueValueDataSource::createWithNode(node, type);
        ds->setDelegate(list);
        return ds;
    }
    Ref<FakeCueList> list = FakeCueList::make();
    Ref<OSCNode> node;
};

TEST_F(CueDataSourceTest, SnapshotsAndRanges) {
    EXPECT_FALSE(CueValueDataSource::createWithNode(nullptr, kCueTypeFloat));
    auto index = make(kCueTypeIndex);
    EXPECT_TRUE(index->hasMin());
    EXPECT_EQ(index->createSnapshot()["minVal"], Value(0.0));
    // The snapshot names no minimum, so loading it takes away the one an index starts with instead
    // of keeping it.
    index->loadSnapshot(Value::dictionary({{"fadeCurve", 3}}));
    EXPECT_FALSE(index->hasMin());
    EXPECT_EQ(index->fadeCurve(), 3);

    auto f = make(kCueTypeFloat);
    f->setHasMax(true);
    f->setMaxVal(8);
    f->setUsePossibleVals(true);
    f->setPossibleVals(std::vector<OSCValue>{OSCValue::createWithFloat(0.5f), OSCValue::createWithFloat(2)});
    f->createDataSender()->useOSC();
    Value snap = f->createSnapshot();
    // Starts with another type and name, so that both can be seen to come from the snapshot.
    auto copy = make(kCueTypeBool, "copy");
    copy->loadSnapshot(snap);
    EXPECT_EQ(copy->type(), kCueTypeFloat);
    EXPECT_EQ(copy->cueNodeName(), std::optional<std::string>("var"));
    EXPECT_EQ(copy->maxVal(), 8);
    EXPECT_TRUE(copy->usePossibleVals());
    EXPECT_EQ(copy->possibleVals().size(), 2u);
    ASSERT_EQ(copy->dataSenderCount(), 1);
    EXPECT_TRUE(copy->dataSenderAtIndex(0)->oscSender());
    EXPECT_EQ(copy->createSnapshot(), snap);

    auto b = make(kCueTypeBool);
    b->setPossibleVals(std::vector<OSCValue>{OSCValue::createWithFloat(1)});
    EXPECT_FALSE(b->createSnapshot().has("possibleVals"));
    int before = list->listChanges;
    // Neither entry is usable here: the value list ends up empty with a single report, and the
    // text minimum leaves hasMin false.
    b->loadSnapshot(Value::dictionary({{"possibleVals", Value::array({1, 2})}, {"minVal", "bad"}}));
    EXPECT_TRUE(b->possibleVals().empty());
    EXPECT_EQ(list->listChanges, before + 1);
    EXPECT_FALSE(b->hasMin());
}

TEST_F(CueDataSourceTest, PossibleValues) {
    struct Case {
        int64_t type;
        std::vector<OSCValue> list;
        // Title expected for the entry that addPossibleVal appends: 2 and 7.25 give 8.25, one
        // above the last, and a taken "Untitled" gives "Untitled 2".
        std::string added;
    };
    const Case cases[] = {
        {kCueTypeFloat, {OSCValue::createWithFloat(0.5f)}, "1.500000"},
        {kCueTypeFloat, {}, "0.000000"},
        {kCueTypeFloat, {OSCValue::createWithFloat(2), OSCValue::createWithFloat(7.25f)}, "8.250000"},
        {kCueTypeIndex, {OSCValue::createWithInt(3), OSCValue::createWithInt(9)}, "10"},
        {kCueTypeString, {}, "Untitled"},
        {kCueTypeString, {OSCValue::createWithString("Untitled")}, "Untitled 2"},
        {kCueTypeString,
         {OSCValue::createWithString("Untitled"), OSCValue::createWithString("Untitled 2")},
         "Untitled 3"},
    };
    for (const auto& c : cases) {
        auto ds = make(c.type);
        ds->setPossibleVals(c.list);
        ds->addPossibleVal();
        // The old size is the index of the new entry, as it is appended at the end.
        auto title = ds->displayTitleForPossibleValAtIndex(static_cast<int32_t>(c.list.size()));
        EXPECT_EQ(title, std::optional<std::string>(c.added));
        auto menu = ds->possibleValsPUBCell()->menu();
        EXPECT_EQ(menu->numberOfItems(), static_cast<long>(c.list.size() + 1));
    }
    auto s = make(kCueTypeString);
    s->setPossibleVals(
        std::vector<OSCValue>{OSCValue::createWithString("Intro"), OSCValue::createWithString("Intro 3")});
    // Counting goes on above the highest number in use, so the free "Intro 2" is passed over.
    EXPECT_EQ(s->nextUniquePossibleValStringForBaseString(std::string("Intro")), "Intro 4");
    s->setPossibleVals(
        std::vector<OSCValue>{OSCValue::createWithString("Verse 1"), OSCValue::createWithString("Verse 2")});
    // Without a base the name is taken from the list itself, here "Verse".
    EXPECT_EQ(s->nextUniquePossibleValStringForBaseString(std::nullopt), "Verse 3");
    // Index 0 is removed; 5 is past the end of the two entries and is ignored.
    s->deletePossibleValsAtIndexes({0, 5});
    EXPECT_EQ(s->possibleVals().size(), 1u);
    auto ev = make(kCueTypeEvent);
    ev->addPossibleVal();
    EXPECT_TRUE(ev->possibleVals().empty());
}

TEST_F(CueDataSourceTest, ColourSubNodes) {
    auto ds = make(kCueTypeColor, "Tint");
    const std::string base = node->fullName();
    // Looks up without the extra argument that freshCueNode passes, so asking for a node does not
    // create it.
    auto exists = [&](const char* letter) {
        return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(base + "/" + letter) != nullptr;
    };
    ds->setColorMode(3);
    for (const char* l : {"R", "G", "B", "H", "S", "V", "A"}) EXPECT_TRUE(exists(l)) << l;
    EXPECT_EQ(ds->colorSubNode("R")->nodeType(), kOSCNodeTypeNumber);
    // Mode 3 had both letter sets. Mode 2 removes the nodes for R, G and B again and keeps H, S, V
    // and A.
    ds->setColorMode(2);
    for (const char* l : {"R", "G", "B"}) EXPECT_FALSE(exists(l)) << l;
    for (const char* l : {"H", "S", "V", "A"}) EXPECT_TRUE(exists(l)) << l;
    ds->setType(kCueTypeFloat);
    // A mode set while the type is not colour creates no sub-nodes.
    ds->setColorMode(1);
    for (const char* l : {"R", "G", "B", "H", "S", "V", "A"}) EXPECT_FALSE(exists(l)) << l;

    ds->setType(kCueTypeColor);
    ds->setColorMode(1);
    ds->prepareToBeDeleted();
    EXPECT_FALSE(exists("R"));
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(base));
    EXPECT_FALSE(ds->cueNode());
    EXPECT_EQ(ds->dataSenderCount(), 0);
    // Once prepared for deletion, the source has no node and gives out no more senders.
    EXPECT_FALSE(ds->createDataSender());
}

TEST_F(CueDataSourceTest, SenderConfigurationFollowsTheType) {
    auto ds = make(kCueTypeFloat);
    auto sender = ds->createDataSender();
    EXPECT_EQ(sender->oscSenderType(), 4);
    EXPECT_EQ(sender->midiSenderTypesMask(), 7);
    sender->useOSC();
    ds->setType(kCueTypeString);
    // The sender made for a float is reconfigured in place, from OSC type 4 to 8; no new sender
    // has to be made.
    EXPECT_EQ(sender->oscSender()->senderType(), 8);
    EXPECT_EQ(sender->midiSenderType(), 0);
    EXPECT_EQ(sender->dmxSenderType(), 0);
    EXPECT_EQ(list->typeChanges, 1);
    int changes = list->changes;
    // Only index 0 exists. The two calls together add two to the change count, and sender can
    // still be asked after its removal because the test holds a reference.
    ds->deleteDataSenderAtIndex(4);
    ds->deleteDataSenderAtIndex(0);
    EXPECT_EQ(ds->dataSenderCount(), 0);
    EXPECT_TRUE(sender->deleted());
    EXPECT_EQ(list->changes, changes + 2);
}

// A remote OSCQuery server with one mirrored tree.
class FakeServer : public J5OSCQueryServerProtocol {
public:
    std::string fullName() const override { return "Remote"; }
    Ref<J5OSCAddressSpace> addressSpace() const override { return space; }
    Ref<OSCOutPort> outPort() const override { return port; }
    Ref<J5OSCAddressSpace> space = J5OSCAddressSpace::make();
    Ref<OSCOutPort> port = LoopbackOSCOutPort::make("Remote Port", "127.0.0.1", 9100);
};

TEST_F(CueDataSourceTest, RemoteValueDrops) {
    auto server = std::make_shared<FakeServer>();
    // An unknown name gives a null server. The lambda's copy of the pointer keeps the server alive
    // until the finder is reset.
    oscqueryservers::finder.install(
        [server](const std::string& name) { return name == "Remote" ? server : std::shared_ptr<FakeServer>(); });
    server->space->populateWithOSCQueryJSON(*oscqueryjson::valueFromString(R"({"FULL_PATH": "/", "CONTENTS": {
        "onoff": {"FULL_PATH": "/onoff", "TYPE": "i", "RANGE": [{"MIN": 0, "MAX": 1}]},
        "steps": {"FULL_PATH": "/steps", "TYPE": "i", "RANGE": [{"MIN": 0, "MAX": 10}]},
        "go":    {"FULL_PATH": "/go", "TYPE": "T"},
        "level": {"FULL_PATH": "/level", "TYPE": "f", "RANGE": [{"VALS": [0.25, 0.75]}]},
        "pair":  {"FULL_PATH": "/pair", "TYPE": "ff", "RANGE": [{"MIN": 0, "MAX": 1}, {"VALS": [3, 4, 5]}]},
        "huge":  {"FULL_PATH": "/huge", "TYPE": "f", "RANGE": [{"MIN": 0, "MAX": 1e300}]},
        "huge2": {"FULL_PATH": "/huge2", "TYPE": "d", "RANGE": [{"MAX": 1e300}]}}})"));
    // Node names may hold OSC pattern characters; the main address space gets them sanitised.
    std::static_pointer_cast<J5OSCNode>(server->space->findNodeForAddressArray({"we*ird?"}, true))
        ->populateNodeValueWithTypeString(std::string("f"), Value(), Value());
    // The index picks one value of a node's message: /pair has two, the first ranging over 0..1
    // and the second with the list 3, 4, 5.
    auto drop = [](const std::string& address, int index = 0, const char* server = "Remote") {
        return Value::dictionary({{"serverName", server}, {"snap", Value::dictionary({{"a", address}, {"i", index}})}});
    };

    struct Case {
        const char* name;
        Value dict;
        int64_t type;
        bool list;
        // Empty means that no maximum may be set, as for /huge: 1e300 does not fit a float and
        // turns infinite, while the double in /huge2 keeps it.
        std::optional<double> max;
    };
    const Case cases[] = {
        {"integer 0..1", drop("/onoff"), kCueTypeBool, false, 1.0},
        {"integer 0..10", drop("/steps"), kCueTypeIndex, false, 10.0},
        {"true/false", drop("/go"), kCueTypeEvent, false, 1.0},
        {"float with a list", drop("/level"), kCueTypeFloat, true, std::nullopt},
        {"second value's own list", drop("/pair", 1), kCueTypeFloat, true, std::nullopt},
        {"first value has none", drop("/pair", 0), kCueTypeFloat, false, 1.0},
        {"infinite limit ignored", drop("/huge"), kCueTypeFloat, false, std::nullopt},
        {"finite double limit kept", drop("/huge2"), kCueTypeFloat, false, 1e300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = make(kCueTypeFloat);
        ds->oscSendDropHappened(c.dict);
        EXPECT_EQ(ds->type(), c.type);
        EXPECT_EQ(ds->usePossibleVals(), c.list);
        EXPECT_EQ(ds->hasMax(), c.max.has_value());
        if (c.max) {
            EXPECT_EQ(ds->maxVal(), *c.max);
        }
        ASSERT_EQ(ds->dataSenderCount(), 1);
        auto osc = ds->dataSenderAtIndex(0)->oscSender();
        ASSERT_TRUE(osc);
        EXPECT_EQ(osc->outputLabel(), "Remote Port");
        EXPECT_EQ(osc->outputPort(), 9100);
    }
    auto steps = make(kCueTypeFloat);
    steps->oscSendDropHappened(drop("/steps"));
    auto osc = steps->dataSenderAtIndex(0)->oscSender();
    EXPECT_EQ(osc->senderType(), 2);
    EXPECT_EQ(osc->highIntVal(), 10);
    EXPECT_EQ(osc->msgAddress(), "/steps");
    EXPECT_EQ(steps->cueNodeName(), std::optional<std::string>("steps"));
    EXPECT_EQ(steps->possibleVals().size(), 0u);
    auto pair = make(kCueTypeFloat);
    pair->oscSendDropHappened(drop("/pair", 1));
    EXPECT_EQ(pair->possibleVals().size(), 3u);

    // Renamed after the remote node once; the name is sanitised; an unusable one is refused.
    auto ds = make(kCueTypeFloat, "mine");
    ds->oscSendDropHappened(drop("/we*ird?"));
    EXPECT_EQ(ds->cueNodeName(), std::optional<std::string>("we_ird_"));
    ds->setPossibleVals(std::nullopt);
    // Gives the node its own name back, so that a second rename by the next drop would show.
    ASSERT_TRUE(ds->cueNode()->setNodeName("mine"));
    ds->oscSendDropHappened(drop("/we*ird?"));
    EXPECT_EQ(ds->cueNodeName(), std::optional<std::string>("mine"));
    // The eight cases, /steps, /pair and the first /we*ird? drop make 11 renames; the direct
    // setNodeName and the second drop add none.
    EXPECT_EQ(list->renamedFrom.size(), 11u);

    const Value refused[] = {drop("/nothing"), drop("/level", 0, "Elsewhere"), drop("/level", -1),
                             Value::dictionary({{"serverName", "Remote"}, {"snap", "x"}}), Value("junk")};
    for (const auto& d : refused) {
        // A string source makes a half-applied drop visible, since /level would turn it into a
        // float.
        auto untouched = make(kCueTypeString);
        untouched->oscSendDropHappened(d);
        EXPECT_EQ(untouched->type(), kCueTypeString) << d.debugString();
        EXPECT_EQ(untouched->dataSenderCount(), 0);
    }
    // The finder is global, so later tests would still find "Remote" without this.
    oscqueryservers::finder.reset();
}

}  // namespace
