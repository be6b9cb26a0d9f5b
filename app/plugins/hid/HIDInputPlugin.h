#pragma once
// The HID input plug-in: binds to one device of the HID manager and publishes each of its input
// elements as a float node "/<plug-in>/<element>", scaled from the element's logical range to
// 0–1 (not clamped). It remembers the chosen device by location, usage pair and name and links
// to it again when devices come and go or a snapshot loads, taking a free device of the same
// name, else of the same usage pair, when the exact one is missing. The device in use is kept
// while it stays attached, and edited ranges follow the elements' cookies when it comes back.
//
// Values arrive on the HID manager's thread and are dispatched there; the data sources are found
// under the array's read lock and published after it is released, so a control bound to a node
// may rebuild the array from its action. Menus, choices, snapshots and the inspector run on the
// main thread.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "platform/basics/MutLockArray.h"
#include "platform/hid/KXHIDDevice.h"
#include "platform/ui/TableView.h"

namespace ui {
class TextField;
}  // namespace ui
class KXHIDDeviceElement;
class OSCNode;
class KXPopUpButton;
class PopUpButtonUIObject;

// One published element.
class HIDInputPluginDS : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr unless both an element and a node are given.
    static Ref<HIDInputPluginDS> createWithHIDDeviceElement(const Ref<KXHIDDeviceElement>& element,
                                                            const Ref<OSCNode>& node);
    void prepareToBeDeleted() override;
    Value createSnapshot() const;  // {"logicalMin", "logicalMax"}; null once deleted
    void loadSnapshot(const Value& snap);

    std::optional<std::string> lengthyDescription() const;  // the node's name
    void setOSCNode(const Ref<OSCNode>& node);
    Ref<OSCNode> oscNode() const;

    const std::string& usageName() const { return usageName_; }
    int32_t cookie() const { return cookie_; }
    int32_t elementType() const { return elementType_; }
    int32_t logicalMin() const { return logicalMin_.load(); }
    int32_t logicalMax() const { return logicalMax_.load(); }
    void setLogicalMin(int32_t v) { logicalMin_.store(v); }
    void setLogicalMax(int32_t v) { logicalMax_.store(v); }
    double lastValue() const { return lastValue_.load(); }
    void setLastValue(double v) { lastValue_.store(v); }

protected:
    HIDInputPluginDS(const KXHIDDeviceElement& element, const Ref<OSCNode>& node);

private:
    std::atomic<bool> deleted_{false};
    mutable std::mutex nodeLock_;
    WeakRef<OSCNode> node_;
    const std::string usageName_;
    const int32_t cookie_, elementType_;
    std::atomic<int32_t> logicalMin_, logicalMax_;
    std::atomic<double> lastValue_{0};
};

class HIDInputPlugin;
class HIDInputOptionsInspector;
// What the options inspector shows: the plug-in's published elements.
using HIDInputOptionsController = InspectedPart<HIDInputPlugin, HIDInputOptionsInspector>;

class HIDInputPlugin : public KXPlugin, public KXHIDDeviceDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<HIDInputPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    void _updateDeviceMenu();
    // The pop-up's choice (its model's action).
    void deviceButtonUsed();
    // carryRanges: the ranges of the elements dropped wait for elements of the same cookie
    // (a device that comes back); else they are forgotten (the user chose, a snapshot says).
    void useHIDDevice(const Ref<KXHIDDevice>& device, bool carryRanges = true);
    void _populateElementsArray(bool carryRanges = true);
    std::string uniqueDataSourceNameForElementNamed(const std::optional<std::string>& name) const;
    bool isThisNameUnique(const std::optional<std::string>& name) const;
    void _relinkWithDeviceAllowingSubstitute(bool allowSubstitute, bool carryRanges = true);
    void _updateStatusText();

    void receivedHIDMessage(const Ref<KXHIDMessage>& message, const Ref<KXHIDDevice>& device) override;
    void deviceWasRemoved(const Ref<KXHIDDevice>& device) override;

    const Ref<MutLockArray<HIDInputPluginDS>>& dataSourcesArray() const { return dataSources_; }
    Ref<KXHIDDevice> hidDevice() const;
    std::string statusText() const;
    const Ref<PopUpButtonUIObject>& deviceModel() const { return deviceModel_; }
    const Ref<HIDInputOptionsController>& optionsController() const { return options_; }
    // Outlets, connected by the interface.
    void setViews(const Ref<KXPopUpButton>& device, const Ref<ui::TextField>& status);
    const Ref<KXPopUpButton>& deviceButton() const { return deviceView_; }
    const Ref<ui::TextField>& statusField() const { return statusView_; }
    // A node name made from an element's usage name: no slash, no pattern or reserved character.
    static std::string nodeNameForUsageName(const std::string& usageName);

protected:
    HIDInputPlugin();

private:
    struct Desired {
        std::optional<int64_t> location;
        std::optional<std::string> name;
        int32_t usage = -1, usagePage = -1;
    };
    void takeDesiredFrom(const KXHIDDevice& device);
    void syncViews();
    void devicesChanged();

    Ref<PopUpButtonUIObject> deviceModel_;
    Ref<HIDInputOptionsController> options_;
    Ref<KXPopUpButton> deviceView_;
    Ref<ui::TextField> statusView_;
    Ref<MutLockArray<HIDInputPluginDS>> dataSources_ = MutLockArray<HIDInputPluginDS>::make();
    mutable std::mutex lock_;  // hidDevice_, desired_, status_, carriedRanges_
    Ref<KXHIDDevice> hidDevice_;
    Desired desired_;
    std::string status_;
    // Ranges of elements that were published, by cookie: given back when the elements return.
    std::map<int32_t, std::pair<int32_t, int32_t>> carriedRanges_;
    NotificationToken devicesToken_;
    std::atomic<bool> gone_{false};
};

// "HID Input Options Inspector": one row per published element (name, type, logical minimum and
// maximum, the last two editable).
class HIDInputOptionsInspector : public SingleObjectInspector<HIDInputOptionsController>,
                                 public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    static Ref<HIDInputOptionsInspector> shared();
    bool refresh() override;
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    const Ref<ui::TableView>& tableView() const { return table_; }

protected:
    HIDInputOptionsInspector() = default;

private:
    void buildViews();
    Ref<HIDInputPluginDS> rowObject(long row) const;
    Ref<ui::TableView> table_;
};
