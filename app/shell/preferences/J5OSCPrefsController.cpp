/*
 * Builds the OSC section's controls and keeps them, the port manager and the stored defaults in
 * step. makePane creates the controls; awakeFromNib then loads the saved ports, fills the
 * controls, applies the stored OSCQuery choice and starts the observers and a timer. Port edits go
 * to the manager, whose ports are then saved. Edits to inputs refresh their table directly, while
 * edits to outputs are wrapped in two rounds of notifications, the second of which makes the
 * observers reload both tables.
 */
#include "app/shell/preferences/J5OSCPrefsController.h"

#include "app/control/ground/ControlNotifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetAddress.h"
#include "platform/net/NetInterfaces.h"

namespace {
constexpr const char* kOutAboutToChange = "OSCOutPortsAboutToChangeNotification";
constexpr const char* kInAboutToChange = "OSCInPortsAboutToChangeNotification";
}  // namespace

Ref<J5OSCPrefsController> J5OSCPrefsController::make(Ref<J5OSCManager> manager, Ref<OSCAddressSpace> space) {
    return makeObject<J5OSCPrefsController>(std::move(manager), std::move(space));
}

// The pane's y runs upward, so the port tables at y 400 sit above their buttons at y 374. The
// controls must exist before awakeFromNib, which uses them without checking for null.
Ref<ui::View> J5OSCPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 600, 560));
    auto self = selfRef<J5OSCPrefsController>();
    // This object serves both port tables, and its data source methods tell them apart by table
    // pointer; the dedicated table has a source of its own.
    auto source = std::static_pointer_cast<ui::TableViewDataSource>(self);
    auto button = [&](const char* title, void (J5OSCPrefsController::*h)(Object*), double x, double y) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(self, h));
        b->setFrame(gfx::Rect(x, y, 30, 22));
        pane->addSubview(b);
    };
    inPortTableView = prefsupport::table(pane, gfx::Rect(10, 400, 180, 130), {"port", "dropped", "label"}, source);
    // What the kernel dropped before the input could read it (a full queue).
    if (auto dropped = inPortTableView->tableColumnWithIdentifier("dropped")) dropped->setEditable(false);
    button("+", &J5OSCPrefsController::createNewInPortPressed, 10, 374);
    button("-", &J5OSCPrefsController::deleteSelectedInPortPressed, 44, 374);
    outPortTableView = prefsupport::table(pane, gfx::Rect(200, 400, 390, 130), {"address", "port", "label"}, source);
    button("+", &J5OSCPrefsController::createNewOutPortPressed, 200, 374);
    button("-", &J5OSCPrefsController::deleteSelectedOutPortPressed, 234, 374);
    dedicated = DedicatedSourcesTable::make(space_, "OSC", KXOSCDetectNotification, true,
                                            DedicatedSourcesTable::managerOf(manager_, "Ded. OSC 2"));
    dedicated->tableView = prefsupport::table(pane, gfx::Rect(10, 200, 580, 140), {"oscName", "publishedName"},
                                              std::static_pointer_cast<ui::TableViewDataSource>(dedicated));
    button("+", &J5OSCPrefsController::createNewDedicatedPressed, 10, 174);
    button("-", &J5OSCPrefsController::deleteSelectedDedicatedPressed, 44, 174);
    oscRegexToggle = ui::Button::checkboxWithTitle("Wildcard matching",
                                                   ui::Action::bind(self, &J5OSCPrefsController::oscRegexToggleUsed));
    oscRegexToggle->setFrame(gfx::Rect(10, 140, 200, 22));
    pane->addSubview(oscRegexToggle);
    // This object holds the matrix, so a strong reference in the matrix's handler would form a
    // cycle and keep both alive.
    WeakRef<J5OSCPrefsController> weak = self;
    toggleOrValMatrix = RadioMatrix::make({"Toggle", "Follow value"}, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->toggleOrValMatrixUsed(m);
    });
    toggleOrValMatrix->view()->setFrameOrigin(gfx::Point(10, 90));
    pane->addSubview(toggleOrValMatrix->view());
    oscqEnabledButton = ui::Button::checkboxWithTitle(
        "OSCQuery server", ui::Action::bind(self, &J5OSCPrefsController::oscqEnableButtonUsed));
    oscqEnabledButton->setFrame(gfx::Rect(300, 140, 200, 22));
    pane->addSubview(oscqEnabledButton);
    inPortStatusField = ui::TextField::labelWithString("");
    inPortStatusField->setFrame(gfx::Rect(80, 374, 510, 22));
    pane->addSubview(inPortStatusField);
    oscqStatusField = prefsupport::note(pane, gfx::Rect(300, 10, 290, 124), "Not Running.");
    return pane;
}

void J5OSCPrefsController::awakeFromNib() {
    if (manager_) {
        // The ports are loaded before the observers below exist, so this pane does not react to
        // notifications from loading; reloadInPorts further down shows the inputs.
        manager_->loadPortsFromDefaults();
        manager_->loadDedicatedFromDefaults();
    }
    dedicated->prepTableData();
    dedicated->tableView->reloadData();
    WeakRef<J5OSCPrefsController> weak = selfRef<J5OSCPrefsController>();
    // Both names are handled alike, so a change of either kind reloads both tables. The weak
    // reference turns a reload that was queued before the pane went away into a no-op.
    for (const char* name : {OSCOutPortsChangedNotification, OSCInPortsChangedNotification})
        observers_.push_back(
            NotificationCenter::defaultCenter().addObserver(name, manager_, [weak](const Notification&) {
                dispatch::asyncMainOrNow([weak] {
                    if (auto s = weak.lock()) {
                        s->outPortTableView->reloadData();
                        s->reloadInPorts();
                    }
                });
            }));
    UserDefaults& d = UserDefaults::standard();
    oscRegexToggle->setState(d.boolForKey("oscRegexEnabled") ? ui::ControlState::On : ui::ControlState::Off);
    toggleOrValMatrix->selectRow(d.integerForKey("BoolRxrDefOSCTriggerMode") == 1 ? 1 : 0);
    // A missing key counts as enabled. The object is read instead of a bool so that "not set" can
    // be told from a stored false.
    const Value stored = d.objectForKey("oscqEnabled");
    const bool enabled = stored.isNull() ? true : stored.toBool();
    oscqEnabledButton->setState(enabled ? ui::ControlState::On : ui::ControlState::Off);
    if (auto server = KXOSCQueryServer::mainServer()) {
        if (enabled)
            server->start();
        else
            server->stop();
    }
    updateOSCQStatusField();
    reloadInPorts();
    // The inputs' drop counts, kept current while the pane lives.
    dropsTimer_ = Timer::scheduledTimer(1.0, true, weak, [](J5OSCPrefsController& pane) {
        // The table is reloaded only when the total differs from the one last shown: with 5 shown
        // and 7 counted it reloads once and remembers 7, and later ticks at 7 leave it alone.
        if (const uint64_t drops = pane.inputDrops(); drops != pane.shownDrops_) {
            pane.shownDrops_ = drops;
            pane.inPortTableView->reloadData();
        }
    });
}

// Sums over the present inputs, so deleting one can lower the total; that is why the timer tests
// for a difference and not for growth. Without a manager the result is 0.
uint64_t J5OSCPrefsController::inputDrops() const {
    uint64_t n = 0;
    if (manager_)
        for (const auto& p : manager_->inputs()) n += p->kernelDrops();
    return n;
}

// Stops the timer and any learning before the observers and the dedicated table go, and leaves the
// base class for last. The null checks allow for a pane that was not built or woken.
void J5OSCPrefsController::prepareToBeDeleted() {
    if (dropsTimer_) dropsTimer_->invalidate();
    stopDetecting();
    for (auto& t : observers_) NotificationCenter::defaultCenter().removeObserver(t);
    observers_.clear();
    if (dedicated) dedicated->prepareToBeDeleted();
    PrefsPane::prepareToBeDeleted();
}

void J5OSCPrefsController::stopDetecting() {
    if (dedicated) dedicated->stopDetecting();
}

void J5OSCPrefsController::oscRegexToggleUsed(Object*) {
    const bool on = oscRegexToggle->state() == ui::ControlState::On;
    if (manager_) manager_->setOSCRegexEnabled(on);
    // Stored too, so the next launch starts with the same matching.
    UserDefaults::standard().setObject("oscRegexEnabled", Value(on));
    UserDefaults::standard().synchronize();
}

// Stores the row index itself, 0 for "Toggle" and 1 for "Follow value", and awakeFromNib reads it
// back. Reordering the titles in makePane would change the meaning of settings already stored.
void J5OSCPrefsController::toggleOrValMatrixUsed(Object*) {
    UserDefaults::standard().setObject("BoolRxrDefOSCTriggerMode", Value(int64_t(toggleOrValMatrix->selectedRow())));
}

// The choice is stored even when there is no server, so awakeFromNib can apply it at the next
// launch.
void J5OSCPrefsController::oscqEnableButtonUsed(Object*) {
    const bool on = oscqEnabledButton->state() == ui::ControlState::On;
    UserDefaults::standard().setObject("oscqEnabled", Value(on));
    UserDefaults::standard().synchronize();
    if (auto server = KXOSCQueryServer::mainServer()) {
        if (on)
            server->start();
        else
            server->stop();
    }
    updateOSCQStatusField();
    reloadInPorts();
}

// Flattens the address lists of the interfaces into one, keeping their order. Interfaces without
// an address array and entries that are not strings are passed over, so the result may be empty.
std::vector<std::string> J5OSCPrefsController::hostIPv4Addresses() {
    std::vector<std::string> out;
    for (const Value& interface : net::allInterfaces()) {
        const Value& list = interface[net::kInterfaceIPv4Addresses];
        if (!list.isArray()) continue;
        for (const Value& a : list.asArray())
            if (a.isString()) out.push_back(a.asString());
    }
    return out;
}

// Lists each address twice, first as the server root and then as its HTML page. Two addresses give
// the plural heading and two lines per block; one or none gives the singular heading, and with
// none the headings stand without lines.
std::string J5OSCPrefsController::statusText(bool running, const std::vector<std::string>& addresses, int port) {
    if (!running) return "Not Running.";
    std::string s = addresses.size() < 2 ? "Server Address:\n\n" : "Server Addresses:\n\n";
    for (const auto& a : addresses) s += "http://" + a + ":" + std::to_string(port) + "\n";
    s += "\n\nInteractive HTML Interface:\n\n";
    for (const auto& a : addresses) s += "http://" + a + ":" + std::to_string(port) + "/index.html?HTML\n";
    return s;
}

void J5OSCPrefsController::updateOSCQStatusField() {
    auto server = KXOSCQueryServer::mainServer();
    const bool running = server && server->isRunning();
    // Addresses and port are looked up only for a running server; otherwise an empty list and 0
    // are passed, which statusText ignores.
    oscqStatusField->setString(statusText(running, running ? hostIPv4Addresses() : std::vector<std::string>{},
                                          running ? server->webServerPort() : 0));
}

void J5OSCPrefsController::reloadInPorts() {
    inPortTableView->reloadData();
    // Recording the total here keeps the timer from reloading the table again for drops that are
    // already shown.
    shownDrops_ = inputDrops();
    // Collects the closed ports with separators between them: with 1234 and 1236 closed the field
    // ends in "1234, 1236". With none closed the field is cleared.
    std::string closed;
    if (manager_)
        for (const auto& p : manager_->inputs())
            if (!p->isOpen()) closed += (closed.empty() ? "" : ", ") + std::to_string(p->port());
    inPortStatusField->setStringValue(closed.empty() ? "" : "Not open (held by another program?): " + closed);
}

// With true it posts the two warnings, with false the two Changed notifications. Input and output
// names both go out, although the callers in this class change outputs only. A call with true
// needs one with false after the change, since the Changed posts are what reloads the output
// table.
void J5OSCPrefsController::postPortNotifications(bool about) {
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(about ? kOutAboutToChange : OSCOutPortsChangedNotification, manager_);
    nc.post(about ? kInAboutToChange : OSCInPortsChangedNotification, manager_);
}

void J5OSCPrefsController::createNewInPortPressed(Object*) {
    if (!manager_) return;
    // The first free port from the usual OSC port up.
    for (int port = 1234; port < 65536; ++port) {
        bool taken = false;
        for (auto& p : manager_->inputs()) taken |= p->port() == port;
        // A failed creation is treated like a taken port, and the search moves on to the next
        // number.
        if (!taken && manager_->createNewInputForPort(uint16_t(port))) break;
        // Tested after the attempt, so the last port tried is 1491 (1491 - 1234 = 257). If nothing
        // worked by then, no input is added.
        if (port - 1234 > 256) break;
    }
    reloadInPorts();
    manager_->savePortsToDefaults();
}

void J5OSCPrefsController::deleteSelectedInPortPressed(Object*) {
    if (!manager_) return;
    const long row = inPortTableView->selectedRow();
    // A local copy of the list, so the entry handed to deleteInput stays valid while the manager
    // removes it from its own.
    auto ins = manager_->inputs();
    if (row < 0 || row >= long(ins.size())) return;
    manager_->deleteInput(ins[size_t(row)]);
    reloadInPorts();
    manager_->savePortsToDefaults();
}

void J5OSCPrefsController::createNewOutPortPressed(Object*) {
    if (!manager_) return;
    postPortNotifications(true);
    manager_->createNewOutputToAddress("127.0.0.1", 1234, "");
    // This also refreshes the output table, through the observers added in awakeFromNib.
    postPortNotifications(false);
    manager_->savePortsToDefaults();
}

void J5OSCPrefsController::deleteSelectedOutPortPressed(Object*) {
    if (!manager_) return;
    const long row = outPortTableView->selectedRow();
    auto outs = manager_->outputs();
    // Checked before the first notification, so a missing selection does not announce a change
    // that will not come.
    if (row < 0 || row >= long(outs.size())) return;
    postPortNotifications(true);
    manager_->deleteOutput(outs[size_t(row)]);
    manager_->savePortsToDefaults();
    postPortNotifications(false);
}

void J5OSCPrefsController::createNewDedicatedPressed(Object*) { dedicated->startLearning(); }

void J5OSCPrefsController::deleteSelectedDedicatedPressed(Object*) {
    dedicated->deleteRow(dedicated->tableView->selectedRow());
}

long J5OSCPrefsController::numberOfRowsInTableView(ui::TableView* table) {
    if (!manager_) return 0;
    return long(table == inPortTableView.get() ? manager_->inputs().size() : manager_->outputs().size());
}

Value J5OSCPrefsController::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) {
    if (!manager_ || !column || row < 0) return {};
    const std::string& id = column->identifier();
    if (table == inPortTableView.get()) {
        auto ins = manager_->inputs();
        // The manager may have fewer ports than when the table last counted its rows, so a row
        // past the end yields an empty value.
        if (row >= long(ins.size())) return {};
        const Ref<J5OSCInPort>& p = ins[size_t(row)];
        if (id == "dropped") return Value(int64_t(p->kernelDrops()));
        return id == "label" ? Value(p->portLabel()) : Value(int64_t(p->port()));
    }
    auto outs = manager_->outputs();
    if (row >= long(outs.size())) return {};
    const auto& p = outs[size_t(row)];
    if (id == "address") return Value(p->addressString());
    if (id == "port") return Value(int64_t(p->port()));
    return Value(p->portLabel());
}

void J5OSCPrefsController::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) {
    if (!manager_ || !column || row < 0) return;
    const std::string& id = column->identifier();
    if (table == inPortTableView.get()) {
        auto ins = manager_->inputs();
        if (row >= long(ins.size())) return;
        // Refers into the local copy of the list, which keeps the input alive after deleteInput
        // removes it from the manager.
        const auto& old = ins[size_t(row)];
        if (id == "dropped") return;
        if (id == "label") {
            old->setPortLabel(value.toString());
        } else {
            auto port = prefsupport::portNumber(value);
            if (!port) {
                KXLog("\t\terr: refused OSC input port %s", value.toString().c_str());
                // Reloading puts the unchanged port back into the edited cell.
                reloadInPorts();
                return;
            }
            if (*port == old->port() && old->isOpen()) return;
            // A bound socket keeps its port: a new input takes the old one's place (an unopened
            // one retries its port).
            const std::string label = old->portLabel();
            const uint16_t oldPort = old->port();
            // The old input goes first, so that retrying the same port does not collide with its
            // own entry. If the new port can't be opened, an entry with the old port and label is
            // put back and the row is not lost.
            manager_->deleteInput(old);
            if (!manager_->createNewInputForPort(*port, label)) {
                KXLog("\t\terr: couldn't open OSC input port %d", int(*port));
                manager_->addInputForSetting(oldPort, label);
            }
        }
        reloadInPorts();
        manager_->savePortsToDefaults();
        return;
    }
    auto outs = manager_->outputs();
    if (row >= long(outs.size())) return;
    const auto& p = outs[size_t(row)];
    // Both refusals come before the first notification, so a warning is posted only when an edit
    // follows. This check also guarantees that the port dereferenced further down holds a value.
    if (id == "port" && !prefsupport::portNumber(value)) {
        KXLog("\t\terr: refused OSC output port %s", value.toString().c_str());
        outPortTableView->reloadData();
        return;
    }
    if (id == "address" && !net::parseIPv4(value.toString())) {
        KXLog("\t\terr: refused OSC output address %s", value.toString().c_str());
        outPortTableView->reloadData();
        return;
    }
    // setAddressString takes address and port together, so an edit of one passes the current value
    // of the other. Any other column is taken as the label.
    postPortNotifications(true);
    if (id == "address")
        p->setAddressString(value.toString(), p->port());
    else if (id == "port")
        p->setAddressString(p->addressString(), *prefsupport::portNumber(value));
    else
        p->setPortLabel(value.toString());
    postPortNotifications(false);
    manager_->savePortsToDefaults();
}
