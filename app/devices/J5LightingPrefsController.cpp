/*
 * Runs the Art-Net preferences pane: it picks the network interface, edits the dedicated input and
 * output ports and their channels, and lists detected nodes. The J5DMXManager holds the ports;
 * tables and fields read fresh lists from it, and edits go to it and are then saved to the
 * defaults. Choosing an interface restarts the manager, and its failures come back through
 * portSetupChanged, which moves to the main thread before touching the pane. makePane must build
 * the controls and set the delegate before the interface menu is filled, because filling it can
 * start Art-Net.
 */
#include "app/devices/J5LightingPrefsController.h"

#include <charconv>
#include <set>

#include "app/foundation/controls/KXNSTableView.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetInterfaces.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

namespace {
// A whole number as typed or given; nullopt for anything else.
std::optional<long> wholeNumber(const Value& v) {
    // Integers pass through unchanged; range checks are left to the port setters, so 16 is
    // accepted here and refused by setSubNet.
    if (v.isInteger()) return long(v.toInt());
    if (v.isReal()) {
        const double d = v.toDouble();
        // The round trip through long drops the fraction, so 3.0 gives 3 while 3.5 compares
        // unequal and gives nothing.
        if (d == double(long(d))) return long(d);
        return std::nullopt;
    }
    if (!v.isString()) return std::nullopt;
    const std::string& s = v.asString();
    long out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The parse must use up the whole text: "12" gives 12, while "12a", " 12" and "" give nothing.
    // A minus sign is accepted, so "-3" gives -3.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return out;
}

long rowCount(const std::vector<Ref<J5DMXPort>>& ports) { return long(ports.size()); }
}  // namespace

Ref<J5LightingPrefsController> J5LightingPrefsController::make(Ref<J5DMXManager> manager) {
    return makeObject<J5LightingPrefsController>(std::move(manager));
}

void J5LightingPrefsController::prepareToBeDeleted() {
    // A repeated call ends here, so the observer is removed and the base class told only once.
    if (objectDeleted()) return;
    if (interfacesObserver_) NotificationCenter::defaultCenter().removeObserver(interfacesObserver_);
    interfacesObserver_ = nullptr;
    Object::prepareToBeDeleted();
}

// Index 0 is the "Disabled" item, so the menu's selection, not the manager's status, decides this.
// Before the pane has a menu, Art-Net counts as enabled.
bool J5LightingPrefsController::artNetDisabled() const {
    return networkAddressesButton && networkAddressesButton->indexOfSelectedItem() == 0;
}

// Moves only the selection. Unlike a choice handled by networkAddressesButtonUsed, it neither
// stops the manager nor writes the preference itself.
void J5LightingPrefsController::showDisabled() {
    if (networkAddressesButton) networkAddressesButton->selectItemAtIndex(0);
}

// Rebuilds the interface menu and applies the saved choice again. It runs when the pane is made
// and after each notice that the interfaces changed, so an interface that gains an address is
// picked up without the user's help.
void J5LightingPrefsController::popuplateNetworkAddressesButton() {
    auto& popUp = networkAddressesButton;
    if (!popUp || !manager_) return;
    // The loopback note depends on the interfaces that are up, so it is refreshed along with the
    // menu.
    showCounts();
    popUp->removeAllItems();
    itemInterfaces_.clear();
    // Keeps itemInterfaces_ in step with the menu, one entry per item, separators included. Items
    // without an interface get an empty value. The fixed items take indexes 0 to 3, so the first
    // interface stands at 4; adding an item without this helper would shift every later lookup.
    auto add = [&](const Ref<ui::MenuItem>& item, Value iface = {}) {
        popUp->menu()->addItem(item);
        itemInterfaces_.push_back(std::move(iface));
    };
    add(ui::MenuItem::initWithTitle("Disabled"));
    add(ui::MenuItem::separatorItem());
    add(ui::MenuItem::initWithTitle("Automatic"));
    add(ui::MenuItem::separatorItem());
    const auto interfaces = manager_->allInterfaces();
    // With no interfaces the method returns before the saved choice is applied. The preference
    // stays stored and is used when a later rebuild finds interfaces.
    if (interfaces.empty()) {
        auto none = ui::MenuItem::initWithTitle("NO NETWORK INTERFACES");
        none->setEnabled(false);
        add(none);
        popUp->synchronizeTitlesAndSelection();
        return;
    }
    // Holds "Disabled", "Automatic" or an interface's user-defined name. The first two are menu
    // titles already; a name must first be turned into its full title.
    std::string wanted = UserDefaults::standard().stringForKey(kPreferredInterfaceKey);
    for (const auto& iface : interfaces) {
        // Takes only Ethernet entries whose active flag is really a boolean; an entry without the
        // flag is left out rather than shown as disconnected.
        if (iface[net::kInterfaceType].toString() != "Ethernet" || !iface[net::kInterfaceActive].isBool()) continue;
        const std::string name = iface[net::kInterfaceUserDefinedName].toString();
        std::string title = name + " (" + iface[net::kInterfaceHardware].toString() + ") - ";
        const Value& addresses = iface[net::kInterfaceIPv4Addresses];
        if (!iface[net::kInterfaceActive].toBool())
            title += "DISCONNECTED";
        else if (addresses.isArray() && !addresses.asArray().empty())
            title += addresses.asArray().front().toString();
        else
            title += "NO IP ADDRESS";
        // The title carries the current address or state, so the saved name is matched here and
        // swapped for today's title. With "Port A" saved, wanted becomes "Port A (<hardware>) -
        // <address>", which selectItemWithTitle can find even after the address has changed.
        if (!wanted.empty() && wanted == name) wanted = title;
        add(ui::MenuItem::initWithTitle(title), iface);
    }
    popUp->synchronizeTitlesAndSelection();
    // With nothing saved yet, no choice is applied and the manager is left as it is.
    if (wanted.empty()) return;
    // A saved interface that is gone selects nothing and changes nothing.
    if (popUp->selectItemWithTitle(wanted) && !didShowSetupWarning_) networkAddressesButtonUsed(popUp.get());
}

// Turns the selected item into a manager state and a saved preference. Index 0 stops Art-Net, an
// item with an interface dictionary binds to that interface, and anything else, no selection
// included, is treated as automatic.
void J5LightingPrefsController::networkAddressesButtonUsed(Object*) {
    auto& popUp = networkAddressesButton;
    if (!popUp || !manager_) return;
    const long index = popUp->indexOfSelectedItem();
    std::string preference;
    const Value iface = index >= 0 && size_t(index) < itemInterfaces_.size() ? itemInterfaces_[size_t(index)] : Value();
    if (index == 0) {
        manager_->stop();
        preference = "Disabled";
    } else if (iface.isDictionary()) {
        const Value& addresses = iface[net::kInterfaceIPv4Addresses];
        if (iface[net::kInterfaceActive].toBool() && addresses.isArray() && !addresses.asArray().empty()) {
            // Cleared before the start so that a failure of this new attempt can show its own
            // alert.
            didShowSetupWarning_ = false;
            // The order matters: the running socket is closed first, then the address is set, and
            // start opens Art-Net on it.
            manager_->stop();
            manager_->setArtNetIPAddress(addresses.asArray().front().toString());
            manager_->start();
        } else {
            // An interface that is disconnected or has no address only stops Art-Net. Its name is
            // still saved below, so a rebuild of the menu can start it once an address appears.
            manager_->stop();
        }
        // Saves the name and not the title, because the title changes with the address.
        preference = iface[net::kInterfaceUserDefinedName].toString();
    } else {
        // Automatic passes no address, which lets the manager choose. Without a usable address it
        // stops instead, yet "Automatic" is still saved for the next rebuild.
        if (!manager_->networkAddresses().empty()) {
            didShowSetupWarning_ = false;
            manager_->stop();
            manager_->setArtNetIPAddress(std::nullopt);
            manager_->start();
        } else {
            KXLog("err: No available network addresses on auto ArtNet setup");
            manager_->stop();
        }
        preference = "Automatic";
    }
    // An interface with an empty name leaves the earlier preference in place, since an empty one
    // would read as nothing saved.
    if (!preference.empty()) {
        UserDefaults::standard().setObject(kPreferredInterfaceKey, Value(preference));
        UserDefaults::standard().synchronize();
    }
    showCounts();
    // The value column shows "DISABLED" and the node list has no rows while index 0 is selected,
    // so both tables must be redrawn after a switch.
    if (universeTableView) universeTableView->reloadData();
    if (networkBrowserTableView) networkBrowserTableView->reloadData();
}

// The manager calls this on its own threads, so the work is passed to the main thread before any
// control is touched. The weak reference keeps a queued block from prolonging the controller's
// life or using it after it is gone.
void J5LightingPrefsController::portSetupChanged(J5DMXPort*) {
    WeakRef<J5LightingPrefsController> weak = selfRef<J5LightingPrefsController>();
    dispatch::asyncMainOrNow([weak] {
        auto self = weak.lock();
        if (!self || !self->manager_) return;
        self->showCounts();
        if (self->networkBrowserTableView) self->networkBrowserTableView->reloadData();
        // Ordinary set-up changes end here with the counts and nodes refreshed; only a failed
        // start goes on to the alert.
        if (self->manager_->status() != J5DMXManager::kFailed) return;
        KXLog("err: ArtNet manager errored out on artnet enable");
        // One alert per failed attempt: the flag is set before the alert is queued, so further
        // failure notices arriving meanwhile are only logged.
        if (self->didShowSetupWarning_) return;
        self->didShowSetupWarning_ = true;
        KXLog("\t\tshowing ArtNet error message");
        // Queued instead of called, because the handler stops the manager and runs a modal alert.
        // Neither should happen inside a start that may still be reporting its failure.
        dispatch::async(dispatch::main(), [weak] {
            if (auto s = weak.lock()) s->handleArtNetError();
        });
    });
}

// Stops the manager, then lets the user retry or give up. The flag is set again here so that it
// holds on any path to this method until a retry or a new choice clears it.
void J5LightingPrefsController::handleArtNetError() {
    KXLog("%s err", "handleArtNetError");
    if (!manager_) return;
    manager_->stop();
    didShowSetupWarning_ = true;
    // A full-screen output would cover the alert and leave the application waiting for an answer
    // nobody can see, so the menu goes to "Disabled" without asking.
    if (RenderContext::willFullscreenHideAModal()) {
        KXLog("err: ArtNet failed while Canvas willFullscreenHideAModal");
        showDisabled();
        return;
    }
    const std::string title = networkAddressesButton ? networkAddressesButton->titleOfSelectedItem() : std::string();
    const int answer = KXRunAlertPanel(
        "ArtNet Setup Failed", "The network interface " + title + " may be in use by another ArtNet application.",
        "Disable ArtNet", "Try Again");
    // "Try Again" is the alternate button. Clearing the flag first lets a second failure bring the
    // alert back; any other answer counts as disabling.
    if (answer == kAlertAlternateReturn) {
        didShowSetupWarning_ = false;
        manager_->start();
    } else {
        showDisabled();
    }
}

// Writes the manager's real counts back into the fields, so a typed number that was clamped or
// could not be met is replaced by the true one. The note is emptied again once outputs reach a
// network.
void J5LightingPrefsController::showCounts() {
    if (!manager_) return;
    if (networkNoteField)
        networkNoteField->setStringValue(manager_->outputsReachNoNetwork() ? J5DMXManager::kLoopbackOnlyNote : "");
    if (numberOfDedicatedPortsField) numberOfDedicatedPortsField->setIntValue(int(manager_->dedicatedInputs().size()));
    if (numberOfDedicatedOutputsField)
        numberOfDedicatedOutputsField->setIntValue(int(manager_->dedicatedOutputs().size()));
}

// Brings the inputs or outputs to the wanted count by adding or deleting at the end of the list.
// With 3 ports, a wanted 5 creates two; a wanted 1 deletes index 2, then index 1.
void J5LightingPrefsController::applyCount(long wanted, bool inputs) {
    if (!manager_) return;
    // Negative counts become 0, which deletes every port of that list; counts above the limit
    // become the limit.
    wanted = std::clamp(wanted, 0L, kMaxDedicatedPorts);
    auto ports = inputs ? manager_->dedicatedInputs() : manager_->dedicatedOutputs();
    // An unchanged count skips the save and the table reload, for instance when editing ends
    // without a new number.
    if (long(ports.size()) == wanted) return;
    for (long n = long(ports.size()); n < wanted; ++n) {
        auto port = inputs ? manager_->createNewDedicatedInput() : manager_->createNewDedicatedOutput();
        if (!port) KXLog("err: could not create new dedicated port");
    }
    // The list is a copy taken before any deletion, so its indexes stay valid while the manager's
    // own list shrinks.
    for (long n = long(ports.size()); n > wanted; --n) manager_->deletePort(ports[size_t(n - 1)]);
    manager_->saveDedicatedToDefaults();
    auto& table = inputs ? inputsTableView : outputsTableView;
    if (table) table->reloadData();
}

void J5LightingPrefsController::numberOfDedicatedPortsFieldUsed(Object* sender) {
    // A sender that is not a control changes nothing; the counts are still rewritten below.
    if (auto field = dynamic_cast<ui::Control*>(sender)) applyCount(field->intValue(), true);
    showCounts();
}

void J5LightingPrefsController::numberOfDedicatedOutputsFieldUsed(Object* sender) {
    if (auto field = dynamic_cast<ui::Control*>(sender)) applyCount(field->intValue(), false);
    showCounts();
}

void J5LightingPrefsController::addInputPortButtonUsed(Object*) {
    if (!manager_) return;
    // At the limit, one more is clamped back to the present count, so the button then has no
    // effect.
    applyCount(long(manager_->dedicatedInputs().size()) + 1, true);
    showCounts();
}

void J5LightingPrefsController::addOutputPortButtonUsed(Object*) {
    if (!manager_) return;
    applyCount(long(manager_->dedicatedOutputs().size()) + 1, false);
    showCounts();
}

// Deletes the port at the table's selected row, saves the rest and refreshes the counts. Shared by
// the two delete buttons.
void J5LightingPrefsController::deleteSelectedPort(bool inputs) {
    auto& table = inputs ? inputsTableView : outputsTableView;
    if (!manager_ || !table) return;
    const long row = table->selectedRow();
    auto ports = inputs ? manager_->dedicatedInputs() : manager_->dedicatedOutputs();
    // Covers no selection (-1) and a row past the end, should the manager's list have become
    // shorter than the table shows.
    if (row < 0 || row >= long(ports.size())) return;
    manager_->deletePort(ports[size_t(row)]);
    table->reloadData();
    manager_->saveDedicatedToDefaults();
    showCounts();
    // After a deletion the same row can stand for the next port, or for none, so the caption and
    // channel table are refreshed by hand.
    if (inputs) tableViewSelectionDidChange(table.get());
}

void J5LightingPrefsController::deleteSelectedInputPortButtonUsed(Object*) { deleteSelectedPort(true); }

void J5LightingPrefsController::deleteSelectedOutputPortButtonUsed(Object*) { deleteSelectedPort(false); }

void J5LightingPrefsController::discoverButtonUsed(Object*) {
    if (manager_ && !artNetDisabled()) manager_->pollForDiscovery();
}

namespace {
// Sending nodes' addresses, and those of nodes that only take DMX.
struct NodeAddresses {
    // Sets keep the addresses sorted and free of duplicates, so two nodes on one address use up
    // only one port in assign.
    std::set<int> sending, receiving;
};

// Sorts the node records into addresses that are sent on and addresses that are only received.
// Sub-net 1 with universe 3 becomes 1 * 16 + 3 = 19. An address with both kinds of node ends up in
// sending alone, whichever record comes first.
NodeAddresses nodeAddresses(const std::vector<Value>& records) {
    NodeAddresses out;
    // A missing or non-numeric entry reads as 0; for portMode that means the record is in neither
    // set.
    auto entry = [](const Value& r, const char* key) { return r[key].isNumber() ? int(r[key].toInt()) : 0; };
    for (const auto& r : records) {
        const int address = entry(r, "subNet") * 16 + entry(r, "universe");
        if (entry(r, "portMode") == 2) {
            out.sending.insert(address);
            // Handles a receiver seen before the sender on the same address; the count check below
            // handles the opposite order.
            out.receiving.erase(address);
        } else if (entry(r, "portMode") == 1 && !out.sending.count(address)) {
            out.receiving.insert(address);
        }
    }
    return out;
}

// Hands out addresses in rising order to ports in list order. With addresses 3 and 19 and three
// ports, the first gets sub-net 0 universe 3, the second sub-net 1 universe 3, and the third keeps
// its own. Addresses beyond the last port are dropped.
void assign(const std::vector<Ref<J5DMXPort>>& ports, const std::set<int>& addresses) {
    auto it = addresses.begin();
    for (size_t i = 0; i < ports.size() && it != addresses.end(); ++i, ++it) {
        ports[i]->setSubNet(*it / 16);
        ports[i]->setUniverse(*it % 16);
    }
}
}  // namespace

// Inputs listen where nodes send, so they take the sending addresses. With no sending nodes
// detected, every input keeps its address.
void J5LightingPrefsController::doAutoSetupInputs() {
    if (!manager_) return;
    assign(manager_->dedicatedInputs(), nodeAddresses(manager_->detectedNodes()).sending);
    if (inputsTableView) inputsTableView->reloadData();
    // Only sets a request; the next send pass announces the ports with their new addresses.
    manager_->replyToDiscovery();
}

void J5LightingPrefsController::doAutoSetupOutputs() {
    if (!manager_) return;
    // Outputs take only addresses where nodes receive and none sends, so automatic set-up does not
    // add a second source to a universe already in use.
    assign(manager_->dedicatedOutputs(), nodeAddresses(manager_->detectedNodes()).receiving);
    if (outputsTableView) outputsTableView->reloadData();
    manager_->replyToDiscovery();
}

namespace {
// Automatic set-up runs only with Art-Net on and no full-screen output hiding the result.
bool autoSetupAllowed(bool disabled) {
    if (disabled) return false;
    if (RenderContext::willFullscreenHideAModal()) {
        KXLog("err: Attempted auto setup DMX when Canvas willFullscreenHideAModal");
        return false;
    }
    return true;
}
}  // namespace

void J5LightingPrefsController::autoSetupArtNetInputPorts(Object*) {
    if (!autoSetupAllowed(artNetDisabled())) return;
    doAutoSetupInputs();
    if (manager_) manager_->saveDedicatedToDefaults();
}

void J5LightingPrefsController::autoSetupArtNetOutputPorts(Object*) {
    if (!autoSetupAllowed(artNetDisabled())) return;
    doAutoSetupOutputs();
    if (manager_) manager_->saveDedicatedToDefaults();
}

// Returns null without a selection or when the row is past the current list, so callers need only
// one test.
Ref<J5DMXPort> J5LightingPrefsController::selectedInput() const {
    if (!manager_ || !inputsTableView) return nullptr;
    const long row = inputsTableView->selectedRow();
    auto ports = manager_->dedicatedInputs();
    return row >= 0 && row < long(ports.size()) ? ports[size_t(row)] : nullptr;
}

// Gives the channel's own depth flag, or -1 when it is a lower byte of a wider value before it. If
// channel 5 is 24-bit (flag 2), channels 6 and 7 give -1 and 8 gives its own flag; if 5 is 16-bit
// (flag 1), only 6 gives -1. The channel tests keep the look-back from going below channel 1.
int J5LightingPrefsController::shownBitDepth(const J5DMXPort& port, int channel) {
    if (channel > 1 && port.bitDepthFlag(channel - 1) != 0) return -1;
    if (channel > 2 && port.bitDepthFlag(channel - 2) == 2) return -1;
    return port.bitDepthFlag(channel);
}

// Tables are told apart by pointer, so one not yet stored in its member has 0 rows. The channel
// table has rows only while an input is selected.
long J5LightingPrefsController::numberOfRowsInTableView(ui::TableView* table) {
    if (!manager_ || !table) return 0;
    if (table == inputsTableView.get()) return rowCount(manager_->dedicatedInputs());
    if (table == outputsTableView.get()) return rowCount(manager_->dedicatedOutputs());
    if (table == universeTableView.get()) return selectedInput() ? 512 : 0;
    if (table == networkBrowserTableView.get()) return artNetDisabled() ? 0 : long(manager_->detectedNodes().size());
    return 0;
}

// Each call reads the manager again, and rows are checked against that fresh list because ports or
// nodes may have gone since the rows were counted. Anything unknown gives an empty value.
Value J5LightingPrefsController::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    if (!manager_ || !table || !column || row < 0) return {};
    const std::string& id = column->identifier();
    if (table == inputsTableView.get() || table == outputsTableView.get()) {
        auto ports = table == inputsTableView.get() ? manager_->dedicatedInputs() : manager_->dedicatedOutputs();
        if (row >= long(ports.size())) return {};
        // This is the place in the list, not portNumber(): dragging a port changes what is shown
        // here, while its published number stays.
        if (id == "port") return Value(int64_t(row + 1));
        if (id == "subNet") return Value(int64_t(ports[size_t(row)]->subNet()));
        if (id == "universe") return Value(int64_t(ports[size_t(row)]->universe()));
        return {};
    }
    if (table == universeTableView.get()) {
        auto port = selectedInput();
        if (!port || row >= 512) return {};
        const int channel = int(row + 1);
        if (id == "index") return Value(int64_t(channel));
        if (id == "name") return Value(manager_->channelName(port, channel));
        if (id == "value") {
            if (artNetDisabled()) return Value("DISABLED");
            // What the channel last dispatched, with its bit depth; a lower byte of a wider value has none.
            const int32_t v = port->finalChannelData()[size_t(row)];
            // With a 16-bit value starting at channel 1, row 0 shows the whole number and row 1,
            // stored as -1, shows "-".
            return v < 0 ? Value("-") : Value(int64_t(v));
        }
        if (id == "bitDepth") return Value(int64_t(shownBitDepth(*port, channel)));
        return {};
    }
    if (table == networkBrowserTableView.get()) {
        auto nodes = manager_->detectedNodes();
        // The column identifiers double as the record's keys, so they must match the names the
        // manager uses in its node records.
        return row < long(nodes.size()) ? nodes[size_t(row)][id] : Value();
    }
    return {};
}

// Applies a cell edit. The port tables take a sub-net or universe, the channel table a name or bit
// depth; an edit that is refused changes nothing and is not saved.
void J5LightingPrefsController::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row,
                                               const Value& value) {
    if (!manager_ || !table || !column || row < 0) return;
    const std::string& id = column->identifier();
    if (table == inputsTableView.get() || table == outputsTableView.get()) {
        auto ports = table == inputsTableView.get() ? manager_->dedicatedInputs() : manager_->dedicatedOutputs();
        if (row >= long(ports.size())) return;
        auto n = wholeNumber(value);
        if (!n) return;
        bool set = false;
        // The setters refuse values outside 0 to 15, and then set stays false, so nothing is saved
        // or announced.
        if (id == "subNet") set = ports[size_t(row)]->setSubNet(*n);
        if (id == "universe") set = ports[size_t(row)]->setUniverse(*n);
        if (set) {
            manager_->saveDedicatedToDefaults();
            manager_->replyToDiscovery();
        }
        return;
    }
    if (table != universeTableView.get()) return;
    auto port = selectedInput();
    if (!port || row >= 512) return;
    const int channel = int(row + 1);
    // A channel used as a lower byte has no value of its own, so neither its name nor its depth
    // can be edited until the wider channel before it is narrowed.
    if (shownBitDepth(*port, channel) < 0) return;
    if (id == "name" && value.isString()) {
        if (manager_->setChannelName(port, channel, value.asString())) manager_->saveDedicatedToDefaults();
    } else if (id == "bitDepth") {
        if (auto n = wholeNumber(value); n && port->setBitDepthFlag(channel, *n)) {
            // The bytes are the same, but the values built from them differ with the new depth, so
            // the port is marked changed by hand.
            port->setChanged();
            manager_->saveDedicatedToDefaults();
        }
    }
}

// Starts a drag of one port row; if several rows are given, only the first moves. The row and
// table are kept in the controller for acceptDrop, and each port table has its own drag type,
// which keeps inputs and outputs apart.
bool J5LightingPrefsController::writeRowsToPasteboard(ui::TableView* table, const std::vector<long>& rows,
                                                      ui::Pasteboard& pb) {
    const bool inputs = table && table == inputsTableView.get();
    if (!manager_ || rows.empty() || !(inputs || (table && table == outputsTableView.get()))) return false;
    const long count = long(inputs ? manager_->dedicatedInputs().size() : manager_->dedicatedOutputs().size());
    if (rows.front() < 0 || rows.front() >= count) return false;
    draggedRow_ = rows.front();
    dragTable_ = table;
    const char* type = inputs ? kInputDragType : kOutputDragType;
    pb.declareTypes({type});
    return pb.setPropertyList(Value::dictionary({{"draggedRow", Value(int64_t(draggedRow_))}}), type);
}

// Finishes a drag within one port table. The row given is the gap to drop into, from 0 (before the
// first) to count (after the last).
bool J5LightingPrefsController::acceptDrop(ui::TableView* table, const ui::Pasteboard& pb, long row) {
    const bool inputs = table && table == inputsTableView.get();
    if (!manager_ || !(inputs || (table && table == outputsTableView.get()))) return false;
    // Only a drag this pane started from this table moves anything; the pasteboard's own row
    // is not trusted.
    if (draggedRow_ < 0 || dragTable_ != table || !pb.propertyListForType(inputs ? kInputDragType : kOutputDragType))
        return false;
    const long count = long(inputs ? manager_->dedicatedInputs().size() : manager_->dedicatedOutputs().size());
    const long from = draggedRow_;
    // Forgotten before the remaining checks, so one drag can move a port at most once, even if the
    // drop is then refused.
    draggedRow_ = -1;
    dragTable_ = nullptr;
    if (row < 0 || row > count) return false;
    // Taking the port out shifts the rows after it up by one. Dragging row 1 into gap 3 gives 2,
    // while dragging row 3 into gap 0 stays 0.
    const long to = from < row ? row - 1 : row;
    // The cap matters if the list shrank during the drag: the target stays in range, and the
    // manager refuses a source row that no longer exists.
    if (!manager_->moveDedicatedPort(inputs, from, std::min(to, count - 1))) return false;
    table->reloadData();
    return true;
}

void J5LightingPrefsController::willDisplayCell(ui::TableView* table, ui::TableColumn*, long row,
                                                ui::CellAppearance& cell) {
    if (!table || table != universeTableView.get() || row < 0 || row >= 512) return;
    // Greys the same rows whose edits setObjectValue ignores.
    if (auto port = selectedInput(); port && shownBitDepth(*port, int(row + 1)) < 0)
        cell.textColor = ui::Color::system("disabledControlTextColor");
}

// Points the channel table and its caption at the selected input. deleteSelectedPort also calls
// it, since a deletion can change the port behind a row.
void J5LightingPrefsController::tableViewSelectionDidChange(ui::TableView* table) {
    if (!table || table != inputsTableView.get()) return;
    const long row = inputsTableView->selectedRow();
    if (universeTextField) {
        char caption[64];
        std::snprintf(caption, sizeof caption, "Editing Port %d Channels", int(row + 1));
        // Without a selection the row is -1 and the caption would name port 0, so the fixed text
        // is used instead.
        universeTextField->setStringValue(selectedInput() ? caption : "No Input Port Selected");
    }
    if (universeTableView) universeTableView->reloadData();
}

// Builds the controls, connects them to this controller, then fills the menu and watches for
// interface changes. The column identifiers given here are the strings that
// objectValueForTableColumn and setObjectValue compare with.
Ref<ui::View> J5LightingPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 640, 500));
    auto self = selfRef<J5LightingPrefsController>();
    // The tables get weak references, so a pane that outlives the controller does not keep it
    // alive.
    WeakRef<ui::TableViewDataSource> source = std::static_pointer_cast<ui::TableViewDataSource>(self);
    WeakRef<ui::TableViewDelegate> delegate = std::static_pointer_cast<ui::TableViewDelegate>(self);
    auto table = [&](const gfx::Rect& frame, std::initializer_list<const char*> columns, bool editable,
                     const char* dragType = nullptr) {
        Ref<ui::TableView> t;
        if (dragType) {
            // The port tables reorder by dragging a row above another.
            Ref<KXNSTableView> drags = KXNSTableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
            // The drag handlers are stored in the table itself; a counted reference there would
            // make the table own itself and never be freed. The plain pointer is also what
            // identifies the table in the drag methods.
            ui::TableView* raw = drags.get();
            WeakRef<J5LightingPrefsController> weak = self;
            drags->setRowDrags({{dragType},
                                [weak, raw](const std::vector<long>& rows, ui::Pasteboard& pb) {
                                    Ref<J5LightingPrefsController> o = weak.lock();
                                    return o && o->writeRowsToPasteboard(raw, rows, pb);
                                },
                                [weak, raw](const ui::Pasteboard& pb, long row) {
                                    Ref<J5LightingPrefsController> o = weak.lock();
                                    return o && o->acceptDrop(raw, pb, row);
                                }});
            t = drags;
        } else {
            t = ui::TableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
        }
        for (const char* id : columns) {
            auto c = ui::TableColumn::initWithIdentifier(id);
            c->setWidth(frame.width() / double(columns.size()));
            // Row and channel numbers come from the position in the list, so those two columns
            // stay read-only even in editable tables.
            c->setEditable(editable && std::string(id) != "port" && std::string(id) != "index");
            t->addTableColumn(c);
        }
        t->setHeaderVisible(true);
        t->setDataSource(source);
        t->setDelegate(delegate);
        auto scroll = ui::ScrollView::initWithFrame(frame);
        scroll->setDocumentView(t);
        pane->addSubview(scroll);
        return t;
    };
    auto button = [&](const char* title, void (J5LightingPrefsController::*h)(Object*), int x, int y) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(self, h));
        b->setFrame(gfx::Rect(x, y, 96, 22));
        pane->addSubview(b);
    };
    auto countField = [&](int x, int y, void (J5LightingPrefsController::*h)(Object*)) {
        auto f = ui::TextField::initWithFrame(gfx::Rect(x, y, 40, 20));
        // A typed count is applied when editing ends; applyCount ignores it if it equals the
        // present number.
        f->setSendsActionOnEndEditing(true);
        f->setAction(ui::Action::bind(self, h));
        pane->addSubview(f);
        return f;
    };
    auto label = [&](const char* text, const gfx::Rect& frame) {
        auto l = ui::TextField::labelWithString(text);
        l->setFrame(frame);
        pane->addSubview(l);
        return l;
    };
    // Each list says what it holds and each button which list it changes.
    label("Inputs", gfx::Rect(8, 7, 56, 18));
    numberOfDedicatedPortsField = countField(66, 6, &J5LightingPrefsController::numberOfDedicatedPortsFieldUsed);
    inputsTableView = table(gfx::Rect(8, 30, 200, 150), {"port", "subNet", "universe"}, true, kInputDragType);
    button("Add Input", &J5LightingPrefsController::addInputPortButtonUsed, 8, 184);
    button("Delete Input", &J5LightingPrefsController::deleteSelectedInputPortButtonUsed, 108, 184);
    button("Auto Setup", &J5LightingPrefsController::autoSetupArtNetInputPorts, 8, 210);
    label("Outputs", gfx::Rect(8, 247, 56, 18));
    numberOfDedicatedOutputsField = countField(66, 246, &J5LightingPrefsController::numberOfDedicatedOutputsFieldUsed);
    outputsTableView = table(gfx::Rect(8, 270, 200, 120), {"port", "subNet", "universe"}, true, kOutputDragType);
    button("Add Output", &J5LightingPrefsController::addOutputPortButtonUsed, 8, 394);
    button("Delete Output", &J5LightingPrefsController::deleteSelectedOutputPortButtonUsed, 108, 394);
    button("Auto Setup", &J5LightingPrefsController::autoSetupArtNetOutputPorts, 8, 420);
    universeTextField = ui::TextField::labelWithString("No Input Port Selected");
    universeTextField->setFrame(gfx::Rect(220, 6, 200, 18));
    pane->addSubview(universeTextField);
    universeTableView = table(gfx::Rect(220, 30, 410, 250), {"index", "name", "value", "bitDepth"}, true);
    networkBrowserTableView =
        table(gfx::Rect(220, 310, 410, 130), {"longName", "ip", "port", "portMode", "subNet", "universe"}, false);
    button("Discover", &J5LightingPrefsController::discoverButtonUsed, 220, 446);
    networkAddressesButton = ui::PopUpButton::initWithFrame(gfx::Rect(440, 446, 190, 24));
    networkAddressesButton->setAction(ui::Action::bind(self, &J5LightingPrefsController::networkAddressesButtonUsed));
    pane->addSubview(networkAddressesButton);
    networkNoteField = label("", gfx::Rect(8, 476, 622, 18));
    showCounts();
    // Set before the menu is filled, because restoring the saved interface can start Art-Net and a
    // failed start is reported only through the delegate.
    if (manager_) manager_->setDelegate(std::static_pointer_cast<DMXPortDelegate>(self));
    popuplateNetworkAddressesButton();
    // If the pane is built a second time, the earlier observer goes first, so one interface change
    // does not rebuild the menu twice.
    if (interfacesObserver_) NotificationCenter::defaultCenter().removeObserver(interfacesObserver_);
    WeakRef<J5LightingPrefsController> weak = self;
    interfacesObserver_ = NotificationCenter::defaultCenter().addObserver(
        KXNetworkInterfacesChangedNotification, nullptr, [weak](const Notification&) {
            // The menu is rebuilt on the main thread whichever thread posts the notification, and
            // not at all once the controller is gone.
            dispatch::asyncMainOrNow([weak] {
                if (auto s = weak.lock()) s->popuplateNetworkAddressesButton();
            });
        });
    return pane;
}
