#pragma once
// The frame-sharing output ("Syphon Output" in the plug-in list): a table of the taps (all but
// those received from other programs), a name and an "On" check box each; a ticked tap is
// published to other programs under its name. Where frame sharing is not available the panel
// shows a page that says so in place of the table. The tick lives in the tap, so every such
// plug-in shows the same, and the plug-in saves the ticks of every tap with the project.
// Deleting the last one stops every publication. Main thread only.

#include <string>
#include <vector>

#include "app/plugins/base/KXPlugin.h"
#include "platform/ui/TableView.h"

class KXNSTabView;
class KXNSTableView;

inline constexpr const char* kTapSyphonEnableChangeNotification = "TapSyphonEnableChangeNotification";

class SyphonOutput : public KXPlugin, public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kListedTapMask = 0x9FDF;

    static Ref<SyphonOutput> make();
    static std::vector<Ref<SyphonOutput>> livePlugins();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The listed taps, in the tap list's order.
    std::vector<std::string> tapNames() const;
    bool tapEnabled(const std::string& name) const;
    // Ticks or clears a tap and tells every such plug-in.
    void setTapEnabled(const std::string& name, bool enabled);
    // Whether frame sharing is available (its page of the panel is shown only when it is not).
    static bool frameSharingAvailable();

    // The tap table: a row per listed tap; the enable column is 1 for a published tap, 0 for
    // another, nothing for a tap that is gone. Only the enable column is set.
    long numberOfRowsInTableView(ui::TableView*) override;
    Value objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) override;

    // The panel's outlets (held weakly): its first tab says frame sharing is not available, its
    // last holds the table.
    WeakRef<KXNSTabView> snowTabView;
    WeakRef<KXNSTableView> tableView;
    WeakRef<ui::TableColumn> nameColumn, enableColumn;
    // Shows the page for the availability and reloads the table.
    void refreshPanel();

protected:
    SyphonOutput() = default;

private:
    void reloadTapNames();

    mutable std::mutex lock_;
    std::vector<std::string> tapNameArray_;
    std::vector<NotificationToken> observers_;
};
