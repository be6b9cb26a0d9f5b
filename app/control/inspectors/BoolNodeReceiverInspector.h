#pragma once
// The inspector of boolean receivers ("Boolean Data Receiver"): source path and picker,
// learning, enable, list index, threshold, trigger mode (toggle on rises and/or falls, or the
// value, optionally inverted), latch and a level meter of the source's last value. Every edit
// goes to every inspected receiver. The level meter hears from receiving threads: the value
// is stored atomically and shown on the main thread, one redraw queued at a time.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/control/inspectors/KXNodeReceiverInspector.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

class SimpleLevelView;

class BoolNodeReceiverInspector : public KXNodeReceiverInspector {
public:
    static Ref<BoolNodeReceiverInspector> make();
    // The one inspector, made on first use and installed in BoolNodeReceiver's class slot.
    static Ref<BoolNodeReceiverInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;
    void updateLevelViewImmediately(double value) override;
    // The value the meter shows next (any thread).
    double pendingLevel() const { return pendingLevel_.load(std::memory_order_acquire); }

    void selectedItemNameUsed(Object* sender);
    void detectButtonUsed(Object* sender);
    void enableToggleUsed(Object* sender);
    void oscNodeChosen(const std::optional<std::string>& address) override;
    void listItemIndexUsed(Object* sender);
    void threshControlUsed(Object* sender);
    void latchButtonUsed(Object* sender);
    void triggerMatrixUsed(Object* sender);
    void triggerOnRiseUsed(Object* sender);
    void triggerOnFallUsed(Object* sender);
    void invertButtonUsed(Object* sender);

    // Outlets.
    Ref<ui::TextField> selectedItemName, listItemField, threshField;
    Ref<ui::Button> enableToggle, valLatchButton, toggleLatchButton, triggerOnRiseButton, triggerOnFallButton,
        invertButton;
    // Item controls (InspectorItemControls.h): learning and what it listens for.
    Ref<ui::View> detectButton, detectKindButton;
    Ref<ui::Button> triggerRows[2];  // the trigger matrix: row 0 toggle, row 1 value
    Ref<OSCNSPopUpButton> dataSourcesPUB;
    Ref<ui::Slider> threshSlider;
    Ref<KXNSTabView> triggerModeTabView;
    Ref<SimpleLevelView> levelView;

protected:
    BoolNodeReceiverInspector();
    friend struct ::ObjectFactory;

private:
    std::vector<Ref<BoolNodeReceiver>> boolReceivers() const { return receiversAs<BoolNodeReceiver>(); }
    void showLevelOnMain();

    std::atomic<double> pendingLevel_{0};
    std::mutex levelLock_;       // the pending level and its count change together
    uint64_t levelUpdates_ = 0;  // under levelLock_: values handed over by receiving threads
    std::atomic<bool> levelRedrawQueued_{false};
};
