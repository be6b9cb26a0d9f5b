#pragma once
// The Wii remote plug-in: connects one remote through the Wii remote backend and publishes its
// accelerometer, an orientation derived from it, the IR point and the buttons, with those of a
// nunchuk or classic controller in its extension port, as nodes below "/<name>": the trees
// "/<name>/WiiMote", "/<name>/Nunchuk" and "/<name>/Classic". The panel has a detect button, a
// status line and a battery indicator; "WiiMote Options Inspector" edits the per-axis orientation
// offsets, clip ranges and inverts and the four player LEDs.
//
// Remote events are handled and their values dispatched on the backend's thread, through node
// references that are refreshed whenever a tree is built, removed or renamed. Every other
// callback (connection, discovery, devices, status and battery, extension changes) is moved to
// the main thread, where the library objects are made and dropped; the panel, the inspector and
// snapshots run there too. A device that stays busy is closed again a bounded number of times,
// off the main thread, until detect or teardown cancels it.

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "platform/wiimote/WiiBackend.h"

namespace ui {
class Button;
class Slider;
class TextField;
}  // namespace ui
class ButtonUIObject;
class ButtonUIObjectControl;
class ColorChangePanel;
class OSCNode;
class WiiMote;
class WMOptionsInspector;
// What the options inspector shows: the plug-in's orientation settings and LEDs.
using WMOptionsController = InspectedPart<WiiMote, WMOptionsInspector>;

class WiiMote : public KXPlugin, public wiikit::Delegate {
    friend struct ::ObjectFactory;

public:
    enum class Axis { Pitch = 0, Roll = 1, Yaw = 2 };
    // The orientation settings of one axis of the remote or the nunchuk; a change takes effect
    // with the next acceleration report.
    struct AxisSettings {
        std::atomic<double> offset{0}, clipLow{0}, clipHigh{1};
        std::atomic<bool> invert{false};
    };
    static constexpr int kOrientationSmoothingCount = 5;
    static constexpr int kBusyRetries = 10;
    static constexpr double kBusyRetryInterval = 0.1;

    static Ref<WiiMote> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    void createBaseNodes();
    void createNunchukNodes();
    void createClassicNodes();
    void destroyAllNodes();
    void destroyBaseNodes();
    void destroyNunchukNodes();
    void destroyClassicNodes();

    void detectButtonUsed();
    // source 0 the remote, 1 the nunchuk; others are ignored.
    void accelerationChanged(int32_t source, double x, double y, double z);
    void irPointMovedX(double x, double y);
    void parseButtonEvent(const wiikit::Event& event, bool pressed);
    void parseJoystickEvent(const wiikit::Event& event);
    void wiiRemoteExpansionPortChanged();
    void batteryLevelChanged(double level);
    void setLedState(int32_t mask);
    int32_t ledState() const { return ledState_.load(); }
    void applicationWillTerminateNotification();

    // An axis's normalised value: the angle in degrees as a turn, offset, wrapped once, inverted
    // and clipped to lo…hi as 0…1 (0 when hi ≤ lo).
    static double normalisedAngle(double degrees, double offset, double lo, double hi, bool invert);

    // The remote's or the nunchuk's settings (any other source: the remote's).
    AxisSettings& settings(wiikit::Source source, Axis axis);
    const AxisSettings& settings(wiikit::Source source, Axis axis) const;

    // The library's callbacks.
    void deviceFound(wiikit::DeviceManager& manager, const std::shared_ptr<wiikit::Device>& device) override;
    void deviceLost(wiikit::DeviceManager& manager, const std::shared_ptr<wiikit::Device>& device) override;
    void discoveryStateChanged(wiikit::Discovery& discovery) override;
    void discoveryStopped(wiikit::Discovery& discovery, int32_t code) override;
    void remoteConnected(wiikit::Remote& remote) override;
    void remoteDisconnected(wiikit::Remote& remote) override;
    void remoteEvent(wiikit::Remote& remote, const wiikit::Event& event) override;

    std::string statusText() const;
    double batteryLevel() const { return batteryLevel_.load(); }
    bool batteryShown() const { return batteryShown_.load(); }
    wiikit::Extension currentExpPort() const { return currentExpPort_.load(); }
    bool restoringPreset() const { return restoringPreset_.load(); }
    bool hasRemote() const;
    // Busy retries scheduled and not yet run (cancelled ones included).
    int busyRetriesInFlight() const { return busyRetriesInFlight_.load(); }
    // The node a leaf address below "/<name>" names, as the plug-in holds it (nullptr: none held).
    Ref<OSCNode> heldNode(const std::string& relativeAddress) const;

    const Ref<ButtonUIObject>& detectButton() const { return detectButton_; }
    const Ref<WMOptionsController>& optionsController() const { return options_; }
    // Outlets, connected by the interface.
    void setViews(const Ref<ButtonUIObjectControl>& detect, const Ref<ui::TextField>& status,
                  const Ref<ColorChangePanel>& battery);
    const Ref<ButtonUIObjectControl>& detectControl() const { return detectView_; }
    const Ref<ui::TextField>& statusField() const { return statusView_; }
    const Ref<ColorChangePanel>& batteryIndicator() const { return batteryView_; }

protected:
    WiiMote();

private:
    // A tree's leaves, by its own table's order.
    static constexpr int kTrees = 3;
    void createTree(int tree);
    void destroyTree(int tree);
    void refreshNodeReferences();
    Ref<OSCNode> node(int tree, int leaf) const;
    void publish(const Ref<OSCNode>& node, double value);
    void setStatus(const std::string& text);
    void setBatteryShown(bool shown);
    void syncViews();
    void dropLibraryObjects(bool remote, bool discovery, bool manager);
    void onMain(std::function<void(WiiMote&)> fn);
    void retryBusyClose(const std::shared_ptr<wiikit::Device>& device, uint64_t generation, int tries);

    Ref<ButtonUIObject> detectButton_;
    Ref<WMOptionsController> options_;
    Ref<ButtonUIObjectControl> detectView_;
    Ref<ui::TextField> statusView_;
    Ref<ColorChangePanel> batteryView_;

    std::array<AxisSettings, 3> wiiSettings_, chukSettings_;
    std::atomic<int32_t> ledState_{1};
    std::atomic<wiikit::Extension> currentExpPort_{wiikit::Extension::None};
    std::atomic<bool> restoringPreset_{false};
    std::atomic<bool> gone_{false};

    mutable std::mutex nodesLock_;  // nodes_
    std::array<std::vector<WeakRef<OSCNode>>, kTrees> nodes_;
    std::mutex smoothLock_;  // the six smoothing lists
    std::array<std::deque<float>, 6> smooth_;

    // Library objects: made, used and dropped on the main thread.
    mutable std::mutex libraryLock_;
    std::shared_ptr<wiikit::Remote> mote_;
    std::shared_ptr<wiikit::Discovery> discovery_;
    std::shared_ptr<wiikit::DeviceManager> hidManager_;
    std::shared_ptr<wiikit::Backend> backend_;

    mutable std::mutex statusLock_;
    std::string status_;
    std::atomic<double> batteryLevel_{0};
    std::atomic<bool> batteryShown_{false}, viewSyncPending_{false};
    std::atomic<uint64_t> busyGeneration_{0};
    std::atomic<int> busyRetriesInFlight_{0};
    NotificationToken presetStartObserver_, presetDoneObserver_, terminateObserver_;
};

// "WiiMote Options Inspector": the remote's and the nunchuk's per-axis offset slider, clip fields
// and invert box side by side, and the four LED boxes.
class WMOptionsInspector : public SingleObjectInspector<WMOptionsController> {
    friend struct ::ObjectFactory;

public:
    struct AxisRow {
        Ref<ui::Slider> offset;
        Ref<ui::TextField> clipLow, clipHigh;
        Ref<ui::Button> invert;
    };
    static Ref<WMOptionsInspector> shared();
    bool refresh() override;
    void wimElementUsed(Object* sender);
    void nunElementUsed(Object* sender);
    void ledButtonUsed();

    // Rows by axis (pitch, roll, yaw).
    const std::array<AxisRow, 3>& wimRows() const { return wim_; }
    const std::array<AxisRow, 3>& nunRows() const { return nun_; }
    const std::array<Ref<ui::Button>, 4>& ledButtons() const { return leds_; }
    std::string titleText() const { return title_; }

protected:
    WMOptionsInspector() = default;

private:
    void buildViews();
    void elementUsed(Object* sender, wiikit::Source source, const std::array<AxisRow, 3>& rows);
    Ref<WiiMote> wiimote() const;
    std::array<AxisRow, 3> wim_, nun_;
    std::array<Ref<ui::Button>, 4> leds_;
    std::string title_;
};
