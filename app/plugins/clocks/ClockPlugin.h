#pragma once
// The clock plug-in: owns one tempo engine that publishes below the plug-in's name. The class
// keeps the process-wide list of live clocks (held weakly, in creation order), answers the
// clock look-ups and runs the per-frame clock pass: every engine's step, then the reset of
// the numeric-effects completion flags and the time-based plug-in passes in their fixed order.
//
// Clocks are made, renamed and deleted on the main thread; the list is read under its read
// lock from any thread (the render thread, "DSProc", the main thread).

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/ClockDS.h"
#include "platform/basics/MutNRLockArray.h"

inline constexpr const char* KXClockPluginsChangedNotification = "KXClockPluginsChangedNotification";

class ClockPlugin : public KXPlugin, public ClockDSDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<ClockPlugin> make();
    void prepareToBeDeleted() override;

    // Moves the node tree and tells the clock pickers.
    void setPluginName(const std::string& name) override;
    const Ref<ClockDS>& clockDS() const { return clockDS_; }

    // Class side.
    static const Ref<MutNRLockArray<ClockPlugin>>& clockList();
    // "-" and one item per live clock, or the single "No clocks..." item.
    static Ref<KXMenuRep> menuRepOfClockPlugins();
    static Ref<ClockPlugin> findClockNamed(const std::string& name);
    static Ref<ClockPlugin> firstClockPluginInstance();
    // The clock pass: one step of every live clock engine, then the control passes.
    static void startEvaluatingClocks();

protected:
    ClockPlugin() = default;

private:
    static void classInit();

    Ref<ClockDS> clockDS_;
};
