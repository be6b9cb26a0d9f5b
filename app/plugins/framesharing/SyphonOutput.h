#pragma once
// The frame-sharing output ("Syphon Output" in the plug-in list): lists the taps (all but those
// received from other programs) with a check box each; a ticked tap is published to other
// programs under its name. The tick lives in the tap, so every such plug-in shows the same, and
// the plug-in saves the ticks of every tap with the project. Deleting the last one stops every
// publication. Main thread only.

#include <string>
#include <vector>

#include "app/plugins/base/KXPlugin.h"

inline constexpr const char* kTapSyphonEnableChangeNotification = "TapSyphonEnableChangeNotification";

class SyphonOutput : public KXPlugin {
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
    // The window's table follows the names and ticks.
    void setPanelRefresh(std::function<void()> refresh);

protected:
    SyphonOutput() = default;

private:
    void reloadTapNames();
    void refreshPanel();

    mutable std::mutex lock_;
    std::vector<std::string> tapNameArray_;
    std::function<void()> panelRefresh_;
    std::vector<NotificationToken> observers_;
};
