#pragma once
// The controller of the lighting (Art-Net) preferences pane: the dedicated DMX input and
// output lists of the DMX manager with their Art-Net addresses, set up by hand or from the
// nodes found, the names and bit depths of an input's 512 channels, and the nodes found. It is
// a view a preferences window hosts (makePane builds it); there is no such window yet.
// Art-Net addresses and bit depths take whole numbers only (0..15, 0..2); other text keeps the
// old value. Main thread.

#include "app/devices/J5DMXManager.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class J5LightingPrefsController : public Object, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The count fields take at most this many ports.
    static constexpr long kMaxDedicatedPorts = 64;

    static Ref<J5LightingPrefsController> make(Ref<J5DMXManager> manager);
    // The pane (inputs, outputs, channels and nodes tables, the count fields), with the outlets
    // below connected.
    Ref<ui::View> makePane();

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
    // −1 for a channel taken by a wider value before it, else the channel's flag.
    static int shownBitDepth(const J5DMXPort& port, int channel);

    // Outlets.
    Ref<ui::TableView> inputsTableView, outputsTableView, universeTableView, networkBrowserTableView;
    Ref<ui::TextField> numberOfDedicatedPortsField, numberOfDedicatedOutputsField, universeTextField;

protected:
    explicit J5LightingPrefsController(Ref<J5DMXManager> manager) : manager_(std::move(manager)) {}
    friend struct ::ObjectFactory;

private:
    void applyCount(long wanted, bool inputs);
    void showCounts();
    void deleteSelectedPort(bool inputs);
    Ref<J5DMXPort> selectedInput() const;
    Ref<J5DMXManager> manager_;
};
