// The lighting preferences pane: port counts, the port and channel tables (addresses, names,
// bit depths) and the automatic setup from the Art-Net nodes found.

#include <gtest/gtest.h>

#include <cstring>

#include "app/devices/J5LightingPrefsController.h"
#include "platform/net/NetAddress.h"

namespace {

class LightingPrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        space = OSCAddressSpace::make();
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.port = 0;
        o.targetAddress = net::kLoopback;
        o.startThreads = false;
        manager = J5DMXManager::make(space, o);
        prefs = J5LightingPrefsController::make(manager);
        pane = prefs->makePane();
    }
    void TearDown() override { manager->prepareToBeDeleted(); }
    void typeCount(const Ref<ui::TextField>& field, int n) {
        field->setIntValue(n);
        field->sendAction();
    }
    ui::TableColumn* column(const Ref<ui::TableView>& table, const std::string& id) {
        for (const auto& c : table->tableColumns())
            if (c->identifier() == id) return c.get();
        return nullptr;
    }
    Value cell(const Ref<ui::TableView>& table, const std::string& id, long row) {
        return prefs->objectValueForTableColumn(table.get(), column(table, id), row);
    }
    void edit(const Ref<ui::TableView>& table, const std::string& id, long row, const Value& v) {
        prefs->setObjectValue(table.get(), column(table, id), row, v);
    }
    void selectInput(long row) {
        if (row < 0)
            prefs->inputsTableView->deselectAll();
        else
            prefs->inputsTableView->selectRowIndex(row);
        prefs->tableViewSelectionDidChange(prefs->inputsTableView.get());
    }
    // A poll reply of one node port: mode 1 takes DMX from the network, 2 sends it.
    void reply(uint8_t ipLow, int subNet, int universe, int mode) {
        std::vector<uint8_t> r(239, 0);
        std::memcpy(r.data(), "Art-Net", 8);
        r[9] = 0x21;
        r[10] = 127, r[13] = ipLow;
        r[19] = uint8_t(subNet);
        r[173] = 1;
        r[174] = mode == 1 ? 0x80 : 0x40;
        r[mode == 1 ? 190 : 186] = uint8_t(universe);
        manager->handlePacket(r.data(), r.size(), net::kLoopback);
    }

    Ref<OSCAddressSpace> space;
    Ref<J5DMXManager> manager;
    Ref<J5LightingPrefsController> prefs;
    Ref<ui::View> pane;
};

TEST_F(LightingPrefsTest, CountFieldsAddAndDeletePorts) {
    typeCount(prefs->numberOfDedicatedPortsField, 5);
    EXPECT_EQ(manager->dedicatedInputs().size(), 5u);
    auto first = manager->dedicatedInputs();
    typeCount(prefs->numberOfDedicatedPortsField, 3);
    auto left = manager->dedicatedInputs();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[2], first[2]);  // deleted from the end
    typeCount(prefs->numberOfDedicatedOutputsField, 2);
    EXPECT_EQ(prefs->numberOfRowsInTableView(prefs->outputsTableView.get()), 2);
    typeCount(prefs->numberOfDedicatedPortsField, -4);
    EXPECT_TRUE(manager->dedicatedInputs().empty());
    typeCount(prefs->numberOfDedicatedPortsField, 100000);
    EXPECT_EQ(long(manager->dedicatedInputs().size()), J5LightingPrefsController::kMaxDedicatedPorts);
    EXPECT_EQ(prefs->numberOfDedicatedPortsField->intValue(), J5LightingPrefsController::kMaxDedicatedPorts);

    prefs->outputsTableView->selectRowIndex(0);
    prefs->deleteSelectedOutputPortButtonUsed(nullptr);
    prefs->addOutputPortButtonUsed(nullptr);
    prefs->addOutputPortButtonUsed(nullptr);
    EXPECT_EQ(prefs->numberOfDedicatedOutputsField->intValue(), 3);
}

TEST_F(LightingPrefsTest, PortAddressesTakeWholeNumbersInRange) {
    typeCount(prefs->numberOfDedicatedPortsField, 1);
    auto& table = prefs->inputsTableView;
    EXPECT_EQ(cell(table, "port", 0).toInt(), 1);
    struct Case {
        const char* column;
        Value typed;
        int64_t kept;
    };
    const Case cases[] = {{"universe", Value("7"), 7},        {"universe", Value("16"), 7},
                          {"universe", Value("x"), 7},        {"universe", Value("3.5"), 7},
                          {"subNet", Value(int64_t(15)), 15}, {"subNet", Value(-1.0), 15},
                          {"subNet", Value("2"), 2}};
    for (const auto& c : cases) {
        edit(table, c.column, 0, c.typed);
        EXPECT_EQ(cell(table, c.column, 0).toInt(), c.kept) << c.column << " " << c.typed.toString();
    }
    EXPECT_EQ(manager->dedicatedInputs()[0]->portAddress(), 2 * 16 + 7);
}

TEST_F(LightingPrefsTest, ChannelTableNamesAndBitDepths) {
    typeCount(prefs->numberOfDedicatedPortsField, 2);
    auto& channels = prefs->universeTableView;
    selectInput(-1);
    EXPECT_EQ(prefs->numberOfRowsInTableView(channels.get()), 0);
    EXPECT_EQ(prefs->universeTextField->stringValue(), "No Input Port Selected");
    selectInput(1);
    EXPECT_EQ(prefs->universeTextField->stringValue(), "Editing Port 2 Channels");
    EXPECT_EQ(prefs->numberOfRowsInTableView(channels.get()), 512);
    EXPECT_EQ(cell(channels, "index", 4).toInt(), 5);

    edit(channels, "name", 4, Value("Dimmer"));
    EXPECT_EQ(cell(channels, "name", 4).asString(), "Dimmer");
    EXPECT_TRUE(space->findNodeForAddress("/Dedicated DMX/Dimmer"));
    edit(channels, "name", 5, Value("Dimmer"));  // in use
    edit(channels, "name", 6, Value("a/b"));
    EXPECT_EQ(cell(channels, "name", 5).asString(), "");
    EXPECT_EQ(cell(channels, "name", 6).asString(), "");
    edit(channels, "name", 4, Value(""));
    EXPECT_TRUE(space->findNodeForAddress("/DMX/2/5"));
    EXPECT_EQ(cell(channels, "name", 4).asString(), "");

    edit(channels, "bitDepth", 9, Value("1"));
    EXPECT_EQ(cell(channels, "bitDepth", 9).toInt(), 1);
    EXPECT_EQ(cell(channels, "bitDepth", 10).toInt(), -1);
    EXPECT_EQ(cell(channels, "bitDepth", 11).toInt(), 0);
    edit(channels, "bitDepth", 10, Value("2"));  // taken by channel 10: refused
    EXPECT_EQ(manager->dedicatedInputs()[1]->bitDepthFlag(11), 0);
    edit(channels, "bitDepth", 9, Value("2"));
    EXPECT_EQ(cell(channels, "bitDepth", 10).toInt(), -1);
    EXPECT_EQ(cell(channels, "bitDepth", 11).toInt(), -1);
    edit(channels, "bitDepth", 9, Value("7"));
    EXPECT_EQ(cell(channels, "bitDepth", 9).toInt(), 2);
}

TEST_F(LightingPrefsTest, AutomaticSetupFromTheNodesFound) {
    reply(1, 0, 1, 2);
    reply(2, 0, 1, 1);
    reply(3, 1, 0, 1);
    reply(4, 0, 3, 2);
    EXPECT_EQ(prefs->numberOfRowsInTableView(prefs->networkBrowserTableView.get()), 4);
    typeCount(prefs->numberOfDedicatedPortsField, 3);
    typeCount(prefs->numberOfDedicatedOutputsField, 1);
    auto ins = manager->dedicatedInputs();
    ins[2]->setSubNet(9);
    prefs->autoSetupArtNetInputPorts(nullptr);
    prefs->autoSetupArtNetOutputPorts(nullptr);
    EXPECT_EQ(ins[0]->portAddress(), 1);
    EXPECT_EQ(ins[1]->portAddress(), 3);
    EXPECT_EQ(ins[2]->subNet(), 9);
    EXPECT_EQ(manager->dedicatedOutputs()[0]->portAddress(), 16);
}

}  // namespace
