#pragma once
// The controller of the DMX (Art-Net) preferences pane: the dedicated DMX input and
// output lists of the DMX manager with their Art-Net addresses, set up by hand or from the
// nodes found, the names and bit depths of an input's 512 channels, and the nodes found. It is
// a view a preferences window hosts (makePane builds it); there is no such window yet.
// Art-Net addresses and bit depths take whole numbers only (0..15, 0..2); other text keeps the
// old value. Main thread.

#include "app/devices/J5DMXManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

inline constexpr const char* KXNetworkInterfacesChangedNotification = "KXNetworkInterfacesChangedNotification";

class J5LightingPrefsController : public Object,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public DMXPortDelegate {
public:
    // The count fields take at most this many ports.
    static constexpr long kMaxDedicatedPorts = 64;
    // "Disabled", "Automatic" or the name of the chosen interface.
    static constexpr const char* kPreferredInterfaceKey = "preferredArtNetInterface";

    static Ref<J5LightingPrefsController> make(Ref<J5DMXManager> manager);
    void prepareToBeDeleted() override;
    // The pane (interface pop-up, inputs, outputs, channels and nodes tables, the count fields),
    // with the outlets below connected; it becomes the manager's delegate and applies the saved
    // interface choice.
    Ref<ui::View> makePane();

    // The interface choice: "Disabled", "Automatic", then one item per Ethernet interface;
    // selects and applies the saved choice unless a failure alert is pending.
    void popuplateNetworkAddressesButton();
    void networkAddressesButtonUsed(Object* sender);
    // From the manager, on any thread: the work runs on the main thread.
    void portSetupChanged(J5DMXPort* port) override;
    void handleArtNetError();
    bool didShowSetupWarning() const { return didShowSetupWarning_; }

    // Actions.
    void numberOfDedicatedPortsFieldUsed(Object* sender);
    void numberOfDedicatedOutputsFieldUsed(Object* sender);
    void addInputPortButtonUsed(Object* sender);
    void addOutputPortButtonUsed(Object* sender);
    void deleteSelectedInputPortButtonUsed(Object* sender);
    void deleteSelectedOutputPortButtonUsed(Object* sender);
    void autoSetupArtNetInputPorts(Object* sender);
    void autoSetupArtNetOutputPorts(Object* sender);
    void discoverButtonUsed(Object* sender);

    // Ports get the addresses of the nodes found: inputs those of the nodes that send, outputs
    // those of the nodes that only take DMX, in ascending order.
    void doAutoSetupInputs();
    void doAutoSetupOutputs();

    // Tables. Port tables: column "port" (row from 1), "subNet", "universe". Channel table:
    // "index", "name", "value", "bitDepth". Nodes table: the node records' entries.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    // A channel taken by the wider value before it shows dimmed (and takes no edits).
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;
    // Reordering the port tables by drag: the first dragged row is remembered and written as
    // {"draggedRow": row} under the table's drag type; a drop (above a row) moves the
    // remembered port there. Nothing is saved by a reorder alone.
    static constexpr const char* kInputDragType = "dmxinputportdragtype";
    static constexpr const char* kOutputDragType = "dmxoutputportdragtype";
    bool writeRowsToPasteboard(ui::TableView* table, const std::vector<long>& rows, ui::Pasteboard& pb);
    bool acceptDrop(ui::TableView* table, const ui::Pasteboard& pb, long row);
    long draggedRow() const { return draggedRow_; }
    // −1 for a channel taken by a wider value before it, else the channel's flag.
    static int shownBitDepth(const J5DMXPort& port, int channel);

    // Outlets.
    Ref<ui::PopUpButton> networkAddressesButton;
    Ref<ui::TableView> inputsTableView, outputsTableView, universeTableView, networkBrowserTableView;
    Ref<ui::TextField> numberOfDedicatedPortsField, numberOfDedicatedOutputsField, universeTextField;
    // Says when what the outputs send cannot leave the machine.
    Ref<ui::TextField> networkNoteField;

protected:
    explicit J5LightingPrefsController(Ref<J5DMXManager> manager) : manager_(std::move(manager)) {}
    friend struct ::ObjectFactory;

private:
    bool artNetDisabled() const;
    void showDisabled();
    void applyCount(long wanted, bool inputs);
    void showCounts();
    void deleteSelectedPort(bool inputs);
    Ref<J5DMXPort> selectedInput() const;
    Ref<J5DMXManager> manager_;
    bool didShowSetupWarning_ = false;
    long draggedRow_ = -1;
    ui::TableView* dragTable_ = nullptr;  // the table the remembered row belongs to
    std::vector<Value> itemInterfaces_;   // per pop-up item: its interface, or none
    NotificationToken interfacesObserver_;
};
