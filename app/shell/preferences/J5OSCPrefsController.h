#pragma once
// The "OSC" section: input and output ports, dedicated OSC sources, wildcard matching, the
// default trigger mode of boolean receivers that learn an OSC source, and the OSCQuery server
// with the addresses it can be reached at. Port numbers outside 1-65535 are refused and the
// old port kept; output addresses must be numeric IPv4 addresses.

#include "app/devices/J5OSCManager.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "app/shell/preferences/DedicatedSourcesTable.h"
#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/TextField.h"

class J5OSCPrefsController : public PrefsPane, public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    static Ref<J5OSCPrefsController> make(Ref<J5OSCManager> manager, Ref<OSCAddressSpace> space);
    void awakeFromNib() override;
    void stopDetecting() override;
    void prepareToBeDeleted() override;

    void oscRegexToggleUsed(Object* sender);
    void createNewInPortPressed(Object* sender);
    void deleteSelectedInPortPressed(Object* sender);
    void createNewOutPortPressed(Object* sender);
    void deleteSelectedOutPortPressed(Object* sender);
    void createNewDedicatedPressed(Object* sender);
    void deleteSelectedDedicatedPressed(Object* sender);
    void toggleOrValMatrixUsed(Object* sender);
    void oscqEnableButtonUsed(Object* sender);

    // The status text for a server state (pure, for the field).
    static std::string statusText(bool running, const std::vector<std::string>& addresses, int port);
    // This computer's IPv4 addresses.
    static std::vector<std::string> hostIPv4Addresses();

    // Input table ("port", "dropped": what the kernel dropped before the input read it,
    // "label"); output table ("address", "port", "label").
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

    Ref<ui::Button> oscRegexToggle, oscqEnabledButton;
    Ref<ui::TableView> inPortTableView, outPortTableView;
    Ref<DedicatedSourcesTable> dedicated;
    Ref<RadioMatrix> toggleOrValMatrix;
    Ref<ui::TextView> oscqStatusField;
    // Names the input ports that are not open (empty when all are).
    Ref<ui::TextField> inPortStatusField;

protected:
    J5OSCPrefsController(Ref<J5OSCManager> manager, Ref<OSCAddressSpace> space)
        : manager_(std::move(manager)), space_(std::move(space)) {}
    Ref<ui::View> makePane() override;

private:
    void updateOSCQStatusField();
    // Reloads the input table and its status line.
    void reloadInPorts();
    void postPortNotifications(bool about);
    // The inputs' kernel drops in all.
    uint64_t inputDrops() const;

    Ref<J5OSCManager> manager_;
    Ref<OSCAddressSpace> space_;
    std::vector<NotificationToken> observers_;
    Ref<Timer> dropsTimer_;
    uint64_t shownDrops_ = 0;  // what the input table shows, in all
};
