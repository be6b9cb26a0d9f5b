#pragma once
// Followers of a clock, or of a clock or a timecode plug-in, picked by name in a pop-up model
// (its views show it; its receivers choose a source too). They
// do not talk to the clock objects: two decimal receivers are bound to the picked plug-in's
// published nodes ("/<name>/BPM" and "/<name>/Time" of a clock, "/<name>/FPS" and
// "/<name>/Timecode" of a timecode plug-in) and the values go to the owner through its
// delegate. A picked name is remembered while its plug-in is missing and bound again when one
// of that name appears; after a rename the picker shows the receivers' new first path
// component.
//
// Pickers, notifications and rebinding run on the main thread; values arrive on the thread
// that dispatches the nodes (the clock pass) and are handed on there.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"

class PopUpButtonUIObject;

// Posted by the timecode plug-ins when one is made, renamed or goes.
inline constexpr const char* KXTimecodePluginsChangedNotification = "KXTimecodePluginsChangedNotification";

class ClockReceiver;
class TimeCodeClockReceiver;

class ClockReceiverDelegate {
public:
    virtual ~ClockReceiverDelegate() = default;
    virtual void clockReceiverClockChanged(ClockReceiver* receiver) = 0;
    virtual void clockReceiverBpmUpdated(ClockReceiver* receiver, double bpm) = 0;
    virtual void clockReceiverTimeUpdated(ClockReceiver* receiver, double time) = 0;
};

class TimeCodeClockReceiverDelegate {
public:
    virtual ~TimeCodeClockReceiverDelegate() = default;
    virtual void timeCodeClockReceiverChanged(TimeCodeClockReceiver* receiver) = 0;
    virtual void timeCodeClockReceiverBpmUpdated(TimeCodeClockReceiver* receiver, double bpm) = 0;
    virtual void timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps) = 0;
    virtual void timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double time) = 0;
};

// What both followers share: the picker, the two receivers and the remembered name.
class SourceFollower : public Object, public FloatReceiverDelegateProtocol {
public:
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    Ref<PopUpButtonUIObject> popUpButton() const;
    std::string desiredName() const;
    void setDesiredName(const std::string& name);
    const Ref<FloatNodeReceiver>& firstReceiver() const { return first_; }
    const Ref<FloatNodeReceiver>& secondReceiver() const { return second_; }
    // The picker's choice (its action).
    virtual void popUpButtonUsed() = 0;

    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return !deleted(); }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    SourceFollower() = default;
    void makeReceiversIfMissing();
    void describeReceivers(const std::string& first, const std::string& second);
    // Keeps the picker weakly and makes the follower its target (its choices run on the main
    // thread).
    void adoptPopUp(const Ref<PopUpButtonUIObject>& popUp);
    void fillPicker(const std::vector<std::pair<std::string, long>>& items);
    // Points a receiver at the path and enables it; with `onlyWhenPresent` only when the node
    // exists (then disabled otherwise).
    static bool bind(const Ref<FloatNodeReceiver>& receiver, const std::string& path, bool onlyWhenPresent);
    // The first path component of the deciding receiver's source, when it is enabled.
    static std::string boundName(const Ref<FloatNodeReceiver>& receiver);
    void observe(const char* notification);
    virtual void pluginsChanged() = 0;
    // The receiver whose source the picker shows.
    virtual const Ref<FloatNodeReceiver>& decidingReceiver() const { return second_; }

    std::atomic<bool> deleted_{false};
    WeakRef<PopUpButtonUIObject> popUp_;
    Ref<FloatNodeReceiver> first_, second_;
    mutable std::mutex nameLock_;
    std::string desiredName_;
    std::vector<NotificationToken> observers_;
};

class ClockReceiver : public SourceFollower {
    friend struct ::ObjectFactory;

public:
    static Ref<ClockReceiver> make();
    void setDelegate(const Ref<ClockReceiverDelegate>& delegate) { delegate_ = delegate; }
    void setPopUpButton(const Ref<PopUpButtonUIObject>& popUp);
    void popUpButtonUsed() override;
    void clockPluginsChangedNotification() { pluginsChanged(); }
    // Both receivers: "<description> -> Internal receiver for transport controls".
    void setUIItemDescription(const std::string& description);
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;

protected:
    ClockReceiver() = default;
    void pluginsChanged() override;
    const Ref<FloatNodeReceiver>& decidingReceiver() const override { return first_; }

private:
    Ref<ClockReceiverDelegate> delegate() const { return deleted() ? nullptr : delegate_.lock(); }
    WeakRef<ClockReceiverDelegate> delegate_;
};

class TimeCodeClockReceiver : public SourceFollower {
    friend struct ::ObjectFactory;

public:
    enum Mode : int64_t { kNone = 0, kClock = 1, kTimecode = 2 };
    // The timecode plug-ins by name with their frame rate, installed by the timecode plug-in.
    static Hook<std::vector<std::pair<std::string, double>>()> timecodePlugins;

    static Ref<TimeCodeClockReceiver> make();
    void setDelegate(const Ref<TimeCodeClockReceiverDelegate>& delegate) { delegate_ = delegate; }
    void setPopUpButton(const Ref<PopUpButtonUIObject>& popUp);
    void popUpButtonUsed() override;
    void refreshPopUpButton();
    void selectFirstClock();
    int64_t timeMode() const { return timeMode_.load(); }
    // "<description> -> Receiver for timecode metadata" and "... -> Receiver for timecode".
    void setUIItemDescription(const std::string& description);
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;

protected:
    TimeCodeClockReceiver() = default;
    void pluginsChanged() override;

private:
    Ref<TimeCodeClockReceiverDelegate> delegate() const { return deleted() ? nullptr : delegate_.lock(); }
    WeakRef<TimeCodeClockReceiverDelegate> delegate_;
    std::atomic<int64_t> timeMode_{kNone};
};
