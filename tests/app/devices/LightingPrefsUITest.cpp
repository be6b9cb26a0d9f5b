// The lighting preferences pane: port counts, the port and channel tables (addresses, names,
// bit depths) and the automatic setup from the Art-Net nodes found.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "DevicesTestSupport.h"
#include "app/devices/J5LightingPrefsController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetAddress.h"
#include "platform/net/NetInterfaces.h"
#include "platform/ui/Application.h"
#include "tests/support/ScopedAlertPresenter.h"

namespace {

// The tests act as the pane's user: they call the controller's actions and its table methods
// directly, then read the outcome from the controller or the manager. The manager is made without
// threads, and packets are handed to handlePacket by the test itself, so a result can be checked
// right after the call that causes it.
class LightingPrefsTest : public ::testing::Test {
protected:
    // Builds one entry in the form that Options::interfaces returns. The type also serves as the
    // hardware name, and an empty address list stands for an interface that has no IP address.
    static Value iface(const std::string& name, const std::string& type, bool active,
                       std::vector<std::string> addresses) {
        Value::Array list;
        for (auto& a : addresses) list.push_back(Value(a));
        return Value::dictionary({{net::kInterfaceType, Value(type)},
                                  {net::kInterfaceUserDefinedName, Value(name)},
                                  {net::kInterfaceHardware, Value(type)},
                                  {net::kInterfaceActive, Value(active)},
                                  {net::kInterfaceIPv4Addresses, Value(list)}});
    }
    void SetUp() override { open("Automatic", {iface("eth9", "Ethernet", true, {"127.0.0.1"})}); }
    // A fresh manager and pane with the saved interface choice ("" for none) and these interfaces.
    void open(const std::string& preference, std::vector<Value> interfaces) {
        // Both are null on the first call, which comes from SetUp. When a test calls open again,
        // the former pair has to be shut down before its references are replaced below.
        if (manager) manager->prepareToBeDeleted();
        if (prefs) prefs->prepareToBeDeleted();
        // The choice has to be in the defaults before the controller and pane are made, because
        // they apply it while being set up: a test can read the resulting manager status as soon
        // as open returns.
        if (preference.empty())
            UserDefaults::standard().removeObjectForKey(J5LightingPrefsController::kPreferredInterfaceKey);
        else
            UserDefaults::standard().setObject(J5LightingPrefsController::kPreferredInterfaceKey, Value(preference));
        space = OSCAddressSpace::make();
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.port = 0;
        o.targetAddress = net::kLoopback;
        // Without threads, no loop competes with the test for packets or for the pending discovery
        // reply.
        o.startThreads = false;
        // The list is captured by value because the manager keeps this function after open's
        // argument is gone.
        o.interfaces = [interfaces] { return interfaces; };
        manager = J5DMXManager::make(space, o);
        prefs = J5LightingPrefsController::make(manager);
        pane = prefs->makePane();
    }
    void TearDown() override {
        manager->prepareToBeDeleted();
        prefs->prepareToBeDeleted();
    }
    // Items with an empty title are left out, so a position in this list need not be the item's
    // index in the menu.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (auto& t : prefs->networkAddressesButton->itemTitles())
            if (!t.empty()) out.push_back(t);
        return out;
    }
    // Setting the number alone changes just the field; sending the action is what makes the
    // controller add or delete ports.
    void typeCount(const Ref<ui::TextField>& field, int n) {
        field->setIntValue(n);
        field->sendAction();
    }
    // Answers null for an unknown identifier, and cell and edit pass that on unchecked, so tests
    // must name a column the table has.
    ui::TableColumn* column(const Ref<ui::TableView>& table, const std::string& id) {
        for (const auto& c : table->tableColumns())
            if (c->identifier() == id) return c.get();
        return nullptr;
    }
    // Asks the controller instead of a drawn table cell, so the answer reflects the ports at this
    // moment and needs no redraw. Rows count from 0.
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
        // The selection callback is made by hand, so the channel table follows the new selection
        // without the event loop having to run.
        prefs->tableViewSelectionDidChange(prefs->inputsTableView.get());
    }
    // A poll reply of one node port: mode 1 takes DMX from the network, 2 sends it.
    void reply(uint8_t ipLow, int subNet, int universe, int mode) {
        // The buffer starts zeroed, so fields not set below read as 0. The 8 bytes copied next are
        // the seven letters of the Art-Net identifier and its terminating zero.
        std::vector<uint8_t> r(239, 0);
        std::memcpy(r.data(), "Art-Net", 8);
        r[9] = 0x21;
        // The node's address goes into the packet as 127.0.0.ipLow. All replies are handed over
        // with the same loopback sender, so this field is what tells one node from another.
        r[10] = 127, r[13] = ipLow;
        r[19] = uint8_t(subNet);
        r[173] = 1;
        // The type byte and the place of the universe must agree: mode 1 pairs 0x80 with byte 190,
        // and any other mode pairs 0x40 with byte 186.
        r[174] = mode == 1 ? 0x80 : 0x40;
        r[mode == 1 ? 190 : 186] = uint8_t(universe);
        manager->handlePacket(r.data(), r.size(), net::kLoopback);
    }

    Ref<OSCAddressSpace> space;
    Ref<J5DMXManager> manager;
    Ref<J5LightingPrefsController> prefs;
    Ref<ui::View> pane;
};

// The fields hold a total, not a change: going from 5 to 3 deletes two ports. Totals outside the
// range are pulled to its nearest end, and the field is then rewritten to show the number really
// in use.
TEST_F(LightingPrefsTest, CountFieldsAddAndDeletePorts) {
    typeCount(prefs->numberOfDedicatedPortsField, 5);
    EXPECT_EQ(manager->dedicatedInputs().size(), 5u);
    // The references are kept to prove that the ports left after shrinking are the same objects
    // and were not made anew.
    auto first = manager->dedicatedInputs();
    typeCount(prefs->numberOfDedicatedPortsField, 3);
    auto left = manager->dedicatedInputs();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[2], first[2]);  // deleted from the end
    typeCount(prefs->numberOfDedicatedOutputsField, 2);
    EXPECT_EQ(prefs->numberOfRowsInTableView(prefs->outputsTableView.get()), 2);
    // A negative count acts as 0 and removes the ports that are left.
    typeCount(prefs->numberOfDedicatedPortsField, -4);
    EXPECT_TRUE(manager->dedicatedInputs().empty());
    typeCount(prefs->numberOfDedicatedPortsField, 100000);
    EXPECT_EQ(long(manager->dedicatedInputs().size()), J5LightingPrefsController::kMaxDedicatedPorts);
    EXPECT_EQ(prefs->numberOfDedicatedPortsField->intValue(), J5LightingPrefsController::kMaxDedicatedPorts);

    // Starting from two outputs, one deletion and two additions give 2 - 1 + 2 = 3. The buttons
    // must bring the count field up to date too, not just the list of ports.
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
    // One edit and the number the cell must show afterwards. The cases share a single port and run
    // in order, so for a refused entry the kept number is the one an earlier case stored, such as
    // the 7 that stays after "16", "x" and "3.5".
    struct Case {
        const char* column;
        Value typed;
        int64_t kept;
    };
    // Text and numbers are both accepted if they are whole and from 0 to 15: 15 is stored, while
    // 16 and -1 leave the cell as it was.
    const Case cases[] = {{"universe", Value("7"), 7},        {"universe", Value("16"), 7},
                          {"universe", Value("x"), 7},        {"universe", Value("3.5"), 7},
                          {"subNet", Value(int64_t(15)), 15}, {"subNet", Value(-1.0), 15},
                          {"subNet", Value("2"), 2}};
    for (const auto& c : cases) {
        edit(table, c.column, 0, c.typed);
        EXPECT_EQ(cell(table, c.column, 0).toInt(), c.kept) << c.column << " " << c.typed.toString();
    }
    // The subnet fills the upper four bits of the port address and the universe the lower four: 2
    // * 16 + 7 = 39.
    EXPECT_EQ(manager->dedicatedInputs()[0]->portAddress(), 2 * 16 + 7);
}

// Rows count from 0 while ports and channels are shown from 1, so row 4 of the second port is
// channel 5 and has the plain address /DMX/2/5.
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

    // Naming a channel gives its node an address under /Dedicated DMX. Clearing the name further
    // down brings back the address made of port and channel number.
    edit(channels, "name", 4, Value("Dimmer"));
    EXPECT_EQ(cell(channels, "name", 4).asString(), "Dimmer");
    EXPECT_TRUE(space->findNodeForAddress("/Dedicated DMX/Dimmer"));
    edit(channels, "name", 5, Value("Dimmer"));  // in use
    // A slash separates the parts of an address, so a name holding one is refused and the cell
    // stays empty.
    edit(channels, "name", 6, Value("a/b"));
    EXPECT_EQ(cell(channels, "name", 5).asString(), "");
    EXPECT_EQ(cell(channels, "name", 6).asString(), "");
    edit(channels, "name", 4, Value(""));
    EXPECT_TRUE(space->findNodeForAddress("/DMX/2/5"));
    EXPECT_EQ(cell(channels, "name", 4).asString(), "");

    // The number is how many following channels join the value. With 1, channel 10 takes channel
    // 11, which then reads -1, while channel 12 stays free at 0.
    edit(channels, "bitDepth", 9, Value("1"));
    EXPECT_EQ(cell(channels, "bitDepth", 9).toInt(), 1);
    EXPECT_EQ(cell(channels, "bitDepth", 10).toInt(), -1);
    EXPECT_EQ(cell(channels, "bitDepth", 11).toInt(), 0);
    edit(channels, "bitDepth", 10, Value("2"));  // taken by channel 10: refused
    EXPECT_EQ(manager->dedicatedInputs()[1]->bitDepthFlag(11), 0);
    // Widening to 2 takes channel 12 as well, so rows 10 and 11 both read -1. The 7 tried
    // afterwards is refused and leaves the 2 in place.
    edit(channels, "bitDepth", 9, Value("2"));
    EXPECT_EQ(cell(channels, "bitDepth", 10).toInt(), -1);
    EXPECT_EQ(cell(channels, "bitDepth", 11).toInt(), -1);
    edit(channels, "bitDepth", 9, Value("7"));
    EXPECT_EQ(cell(channels, "bitDepth", 9).toInt(), 2);
    // A channel taken by a wider value shows dimmed and takes no name.
    edit(channels, "name", 10, Value("Taken"));
    EXPECT_EQ(cell(channels, "name", 10).asString(), "");
    // Runs the display callback on a fresh appearance and answers the text colour it chose, which
    // allows the dimming to be checked without drawing.
    const auto look = [&](long row) {
        ui::CellAppearance a;
        prefs->willDisplayCell(channels.get(), column(channels, "name"), row, a);
        return a.textColor;
    };
    EXPECT_EQ(look(10), ui::Color::system("disabledControlTextColor"));
    EXPECT_NE(look(9), look(10));

    // The value column shows what each channel dispatched, with its bit depth.
    std::vector<uint8_t> data(12, 0);
    // The first channel of a wide value is its highest byte: 0x12, 0x34 and 0x56 in channels 10 to
    // 12 join to 0x123456.
    data[9] = 0x12, data[10] = 0x34, data[11] = 0x56;
    // The port has to listen on the universe the packet below is addressed to, or the data would
    // not reach its channels.
    manager->dedicatedInputs()[1]->setUniverse(2);
    const auto packet = devtest::artDmx(0x02, data);
    manager->handlePacket(packet.data(), packet.size(), net::kLoopback);
    EXPECT_EQ(cell(channels, "value", 9).toInt(), 0x123456);
    for (long lower : {10, 11}) EXPECT_EQ(cell(channels, "value", lower), Value("-")) << lower;
}

// Input ports take the addresses of nodes that send DMX, here 1 and 3 from the first and last
// reply. Output ports are matched with nodes that take DMX, the second and third reply.
TEST_F(LightingPrefsTest, AutomaticSetupFromTheNodesFound) {
    reply(1, 0, 1, 2);
    reply(2, 0, 1, 1);
    reply(3, 1, 0, 1);
    reply(4, 0, 3, 2);
    EXPECT_EQ(prefs->numberOfRowsInTableView(prefs->networkBrowserTableView.get()), 4);
    typeCount(prefs->numberOfDedicatedPortsField, 3);
    typeCount(prefs->numberOfDedicatedOutputsField, 1);
    auto ins = manager->dedicatedInputs();
    // With two sending nodes for three inputs, the last input finds no match. The 9 set here shows
    // that such a port keeps its address instead of being reset.
    ins[2]->setSubNet(9);
    prefs->autoSetupArtNetInputPorts(nullptr);
    prefs->autoSetupArtNetOutputPorts(nullptr);
    EXPECT_EQ(ins[0]->portAddress(), 1);
    EXPECT_EQ(ins[1]->portAddress(), 3);
    EXPECT_EQ(ins[2]->subNet(), 9);
    // The address is subnet 1 * 16 + universe 0 = 16, from the third reply. The second reply's
    // address 1 is already held by an input port at this point.
    EXPECT_EQ(manager->dedicatedOutputs()[0]->portAddress(), 16);
    // Each setup announces the ports with their new addresses (no send loop takes the request).
    manager->stop();
    for (auto setup : {&J5LightingPrefsController::autoSetupArtNetInputPorts,
                       &J5LightingPrefsController::autoSetupArtNetOutputPorts}) {
        // Takes away any request left from before, so the one found after the setup can come from
        // that setup alone.
        manager->takeReplyToDiscovery();
        (prefs.get()->*setup)(nullptr);
        EXPECT_TRUE(manager->takeReplyToDiscovery());
    }
}

}  // namespace

// The menu leaves out the wireless and loopback interfaces even though both are active and have
// addresses. An Ethernet interface is listed in any state, with its first address or the reason it
// has none.
TEST_F(LightingPrefsTest, TheInterfaceMenuListsEthernetInterfacesAndAppliesTheSavedChoice) {
    const std::vector<Value> machine = {iface("eth7", "Ethernet", true, {}), iface("eth8", "Ethernet", false, {}),
                                        iface("eth9", "Ethernet", true, {"127.0.0.1", "127.0.0.2"}),
                                        iface("wlan0", "IEEE80211", true, {"127.0.0.3"}),
                                        iface("lo", "Loopback", true, {"127.0.0.1"})};
    open("eth9", machine);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Disabled", "Automatic", "eth7 (Ethernet) - NO IP ADDRESS",
                                                  "eth8 (Ethernet) - DISCONNECTED", "eth9 (Ethernet) - 127.0.0.1"}));
    EXPECT_EQ(prefs->networkAddressesButton->titleOfSelectedItem(), "eth9 (Ethernet) - 127.0.0.1");
    EXPECT_EQ(manager->status(), J5DMXManager::kRunning);

    // A disconnected interface stops Art-Net; the choice is kept by name.
    prefs->networkAddressesButton->selectItemWithTitle("eth8 (Ethernet) - DISCONNECTED");
    // Selecting the item by code does not apply it, so the button's action is called as a click
    // would do.
    prefs->networkAddressesButtonUsed(prefs->networkAddressesButton.get());
    EXPECT_FALSE(manager->running());
    // What is saved is the bare interface name, not the menu title with its state.
    EXPECT_EQ(UserDefaults::standard().stringForKey("preferredArtNetInterface"), "eth8");

    // Disabled stops it and empties the nodes table; the channel values say so.
    prefs->networkAddressesButton->selectItemAtIndex(0);
    prefs->networkAddressesButtonUsed(prefs->networkAddressesButton.get());
    EXPECT_EQ(UserDefaults::standard().stringForKey("preferredArtNetInterface"), "Disabled");
    EXPECT_EQ(prefs->numberOfRowsInTableView(prefs->networkBrowserTableView.get()), 0);
    typeCount(prefs->numberOfDedicatedPortsField, 1);
    prefs->inputsTableView->selectRowIndexes({0}, false);
    prefs->tableViewSelectionDidChange(prefs->inputsTableView.get());
    EXPECT_EQ(cell(prefs->universeTableView, "value", 0), Value("DISABLED"));

    // No saved choice: nothing is started; no interfaces at all: a disabled placeholder.
    open("", machine);
    EXPECT_EQ(manager->status(), J5DMXManager::kStopped);
    open("Automatic", {});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Disabled", "Automatic", "NO NETWORK INTERFACES"}));
    EXPECT_FALSE(prefs->networkAddressesButton->lastItem()->isEnabled());
    EXPECT_EQ(manager->status(), J5DMXManager::kStopped);
}

// The failure is reported, the first alert is answered with Try Again, the second start fails on
// the same address, and the second alert is answered with Disable ArtNet.
TEST_F(LightingPrefsTest, AFailedStartShowsOneAlertAndTryAgainRetries) {
    std::vector<KXAlertRequest> shown;
    std::vector<int> answers = {kAlertAlternateReturn, kAlertDefaultReturn};  // Try Again, then Disable ArtNet
    // Answers in place of a user. Once the list is used up it gives the default button, so an
    // unexpected further alert is counted in shown and does not stall the test.
    testenv::ScopedAlertPresenter alertPresenter([&](const KXAlertRequest& r) {
        shown.push_back(r);
        KXAlertAnswer a;
        a.button = answers.empty() ? kAlertDefaultReturn : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    });
    // An address this machine cannot bind (and that is refused under test).
    open("eth5", {iface("eth5", "Ethernet", true, {"10.255.255.1"})});
    // The start has already failed when open returns, but the alert appears later, from the event
    // loop run below.
    EXPECT_EQ(manager->status(), J5DMXManager::kFailed);
    EXPECT_TRUE(prefs->didShowSetupWarning());
    // A second failure report while the warning is pending shows nothing more.
    prefs->portSetupChanged(nullptr);
    auto app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return shown.size() == 2; }, 5));
    // The condition never holds, so the loop runs its full 0.2 seconds and gives an unwanted third
    // alert time to show up.
    app->runUntil([] { return false; }, 0.2);
    alertPresenter.end();
    ASSERT_EQ(shown.size(), 2u);  // the first, then the one after Try Again
    EXPECT_EQ(shown[0].title, "ArtNet Setup Failed");
    EXPECT_EQ(shown[0].message,
              "The network interface eth5 (Ethernet) - 10.255.255.1 may be in use by another ArtNet application.");
    EXPECT_EQ(shown[0].defaultButton, "Disable ArtNet");
    EXPECT_EQ(shown[0].alternateButton, "Try Again");
    // Disable ArtNet shows "Disabled" without changing the saved choice.
    EXPECT_EQ(prefs->networkAddressesButton->indexOfSelectedItem(), 0);
    EXPECT_EQ(UserDefaults::standard().stringForKey("preferredArtNetInterface"), "eth5");
    EXPECT_FALSE(manager->running());
}

// The drop row is the gap to insert at, counted while the dragged row is still in the list.
// Dropping row 0 of three at 3 therefore puts it last, and the order becomes 1, 2, 0.
TEST_F(LightingPrefsTest, DraggingAPortRowReordersTheList) {
    typeCount(prefs->numberOfDedicatedPortsField, 3);
    auto before = manager->dedicatedInputs();
    // A pasteboard of its own keeps the test apart from anything else that uses a shared one.
    Ref<ui::Pasteboard> board = ui::Pasteboard::pasteboardWithUniqueName();
    ui::Pasteboard& pb = *board;
    auto* inputs = prefs->inputsTableView.get();
    auto* outputs = prefs->outputsTableView.get();

    ASSERT_TRUE(prefs->writeRowsToPasteboard(inputs, {0}, pb));
    EXPECT_EQ(pb.propertyListForType("dmxinputportdragtype"), Value::dictionary({{"draggedRow", Value(int64_t(0))}}));
    EXPECT_FALSE(prefs->acceptDrop(outputs, pb, 0)) << "another table";
    // The row is written again after the refused drop, so the next drop starts from a fresh drag.
    ASSERT_TRUE(prefs->writeRowsToPasteboard(inputs, {0}, pb));
    ASSERT_TRUE(prefs->acceptDrop(inputs, pb, 3));  // below the last row
    EXPECT_EQ(manager->dedicatedInputs(), (std::vector<Ref<J5DMXPort>>{before[1], before[2], before[0]}));
    // A finished drop resets the dragged row to -1. The data still on the pasteboard is then not
    // enough for another drop.
    EXPECT_EQ(prefs->draggedRow(), -1);
    EXPECT_FALSE(prefs->acceptDrop(inputs, pb, 0)) << "the drag is over";

    // Moving the last row to the top undoes the first move, which gives back the starting order.
    ASSERT_TRUE(prefs->writeRowsToPasteboard(inputs, {2}, pb));
    ASSERT_TRUE(prefs->acceptDrop(inputs, pb, 0));
    EXPECT_EQ(manager->dedicatedInputs(), before);
    // Rows that do not exist start no drag; a drop past the end moves nothing.
    EXPECT_FALSE(prefs->writeRowsToPasteboard(inputs, {3}, pb));
    ASSERT_TRUE(prefs->writeRowsToPasteboard(inputs, {1}, pb));
    EXPECT_FALSE(prefs->acceptDrop(inputs, pb, 9));
    EXPECT_EQ(manager->dedicatedInputs(), before);
}

// Outputs broadcast by default: with only loopback up nothing leaves the machine, and the pane
// and the log say so (once for any number of starts); another interface with an address clears
// the pane's note. Before, neither said anything.
TEST_F(LightingPrefsTest, BroadcastOnLoopbackOnlyIsToldOnceInLogAndPane) {
    std::vector<std::string> lines;
    // The lock guards lines, which the sink fills from whichever thread writes to the log.
    std::mutex linesLock;
    const int sink = logging::addSink([&](const std::string& line) {
        std::lock_guard lk(linesLock);
        if (line.find(J5DMXManager::kLoopbackOnlyNote) != std::string::npos) lines.push_back(line);
    });
    // One interface as the machine's whole network, and whether the loopback note is expected for
    // it.
    struct Case {
        Value iface;
        bool told;
    };
    // The address of the second interface is merely reported to the manager; the socket is still
    // bound to loopback.
    for (const Case& k : {Case{iface("lo", "Loopback", true, {"127.0.0.1"}), true},
                          Case{iface("eth9", "Ethernet", true, {"192.0.2.7"}), false}}) {
        SCOPED_TRACE(k.iface[net::kInterfaceType].toString());
        // Shuts down the pair made by SetUp, or by the round before, before it is replaced.
        manager->prepareToBeDeleted();
        prefs->prepareToBeDeleted();
        J5DMXManager::Options o;
        o.bindAddress = net::kLoopback;
        o.port = 0;
        o.startThreads = false;  // the default target: the broadcast address
        // The case is captured by value because the manager outlives this round of the loop, and k
        // does not.
        o.interfaces = [k] { return std::vector<Value>{k.iface}; };
        manager = J5DMXManager::make(space, o);
        prefs = J5LightingPrefsController::make(manager);
        pane = prefs->makePane();
        ASSERT_TRUE(prefs->networkNoteField);
        // The note must already be in the pane when it is made, before the starts below.
        EXPECT_EQ(prefs->networkNoteField->stringValue(), k.told ? J5DMXManager::kLoopbackOnlyNote : "");
        // Three starts must leave a single line in the log, which shows the note is not repeated
        // with each start.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(manager->start());
            manager->stop();
        }
        std::lock_guard lk(linesLock);
        EXPECT_EQ(lines.size(), k.told ? 1u : 0u);
        lines.clear();
    }
    logging::removeSink(sink);
}
