#pragma once
// The performance display: samples the render timings of the canvas and of every layer 30 times
// a second and keeps the last 60 samples of each (two seconds), shown by its panel as one graph
// per key beside the key's frame interval. Nothing of the history is saved; the type pop-up, Pause
// and Clear are item controls over the plug-in's models, saved as their item snapshots.
//
// The sampling loop runs on its own thread; the history is guarded by one lock; the panel is
// redrawn on the main thread.

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/plugins/base/KXPlugin.h"
#include "app/render/services/LayerTimingDescriptor.h"

class ButtonUIObject;
class KXThreadLoop;
class KXUIObject;
class PopUpButtonUIObject;
class PerformanceGraphView;

class Performance : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kHistoryLength = 60;
    static constexpr double kSamplingInterval = 1.0 / 30;
    // Which time the graphs show: the type pop-up's items.
    enum class Shown : int { Total = 0, Source = 1, Effects = 2 };

    static Ref<Performance> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // One sample from the canvas (nothing without one).
    void timingCallback();
    // One sample of the given timings.
    void takeSample(const std::map<std::string, Ref<LayerTimingDescriptor>>& timings);
    void setSampling(bool on);
    bool sampling() const;

    // While paused the graphs hold still; clearing drops every history. The models call these on
    // the thread that fired them.
    void pauseButtonUsed(bool paused);
    void clearButtonUsed();
    void typePopUpButtonUsed(int index);
    bool paused() const { return paused_.load(); }
    Shown shown() const { return Shown(shown_.load()); }

    std::vector<std::string> keys() const;
    std::vector<LayerTimingDescriptor::Times> historyFor(const std::string& key) const;
    // How often the set of keys changed (the rows were rebuilt).
    uint64_t rowReloads() const { return rowReloads_.load(); }

    // A tab bound to a control source does not select itself.
    void boolReceiverValueReceived(DragTabReceiver&, bool) override {}
    void boolReceiverToggleReceived(DragTabReceiver&) override {}
    void boolReceiverValReceivedButNoActionTaken(DragTabReceiver&) override {}

    const Ref<PopUpButtonUIObject>& typeModel() const { return typeModel_; }
    const Ref<ButtonUIObject>& pauseModel() const { return pauseModel_; }
    const Ref<ButtonUIObject>& clearModel() const { return clearModel_; }

    void setGraphView(const Ref<PerformanceGraphView>& view);
    Ref<PerformanceGraphView> graphView() const;

protected:
    Performance();

private:
    void redrawPanel(bool keysChanged);
    std::vector<Ref<KXUIObject>> models() const;
    // The controls under their snapshot keys.
    std::vector<std::pair<const char*, Ref<KXUIObject>>> keyedModels() const;

    Ref<PopUpButtonUIObject> typeModel_;
    Ref<ButtonUIObject> pauseModel_, clearModel_;

    mutable std::mutex historyLock_;
    std::map<std::string, std::deque<LayerTimingDescriptor::Times>> history_;
    Ref<KXThreadLoop> timingThread_;
    std::atomic<bool> paused_{false};
    std::atomic<int> shown_{0};
    std::atomic<uint64_t> rowReloads_{0};
    std::atomic<bool> redrawPending_{false};
    std::atomic<bool> gone_{false};
    WeakRef<PerformanceGraphView> graphView_;
};
