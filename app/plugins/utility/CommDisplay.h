#pragma once
// The message display: the ten newest incoming messages of one kind (MIDI, OSC or HID) as text,
// newest at the top. It listens to the detect notifications the device managers and the HID
// input post, and publishes nothing.
//
// The notifications arrive on the managers' receive threads: entries are made there and the
// list is changed under its lock; the text view is touched on the main thread only, by at most
// one pending update however fast messages come.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/plugins/base/KXPlugin.h"

namespace ui {
class TextView;
}  // namespace ui
class ButtonUIObject;
class OSCMessage;
class PopUpButtonUIObject;

inline constexpr const char* KXHIDButtonDetectNotification = "KXHIDButtonDetectNotification";
inline constexpr const char* KXHIDNonButtonDetectNotification = "KXHIDNonButtonDetectNotification";

class CommDisplay : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    // The type pop-up's items.
    enum class Kind : int32_t { None = 0, MIDI = 1, OSC = 2, HID = 3 };
    static constexpr size_t kMaxEntries = 10;
    // An OSC entry lists at most this many values, then a line "…".
    static constexpr size_t kMaxValuesPerEntry = 16;
    // Bytes of one entry, beyond which it is cut and ends in "…".
    static constexpr size_t kMaxEntryLength = 1024;

    static Ref<CommDisplay> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // The controls' actions (their models call them on the thread that fired them).
    void typePopUpButtonUsed();
    void pauseButtonUsed();
    void clearButtonUsed();

    // One entry per notification.
    void midiCallback(const Notification& note);
    void oscCallback(const Notification& note);
    void hidCallback(const Notification& note);
    static std::string oscEntry(const OSCMessage& msg);
    static std::string hidEntry(const std::string& msgString, double value);

    Kind kind() const { return Kind(kind_.load()); }
    bool paused() const { return paused_.load(); }
    std::vector<std::string> entries() const;
    // The text the list makes (each entry followed by a line break).
    std::string displayText() const;
    // Main thread: the text the view shows.
    std::string shownText() const;
    // Main-thread updates asked for so far (one at most is pending at any time).
    uint64_t viewUpdatesPosted() const { return updatesPosted_.load(); }

    const Ref<PopUpButtonUIObject>& typeModel() const { return typeModel_; }
    const Ref<ButtonUIObject>& pauseModel() const { return pauseModel_; }
    const Ref<ButtonUIObject>& clearModel() const { return clearModel_; }
    // Outlets, connected by the interface.
    void setContentsView(const Ref<ui::TextView>& contents);
    const Ref<ui::TextView>& contentsField() const { return contentsView_; }

protected:
    CommDisplay();

private:
    void addEntry(std::string entry);
    void showText();
    void stopObserving();
    void syncViews();

    Ref<PopUpButtonUIObject> typeModel_;
    Ref<ButtonUIObject> pauseModel_, clearModel_;
    Ref<ui::TextView> contentsView_;

    mutable std::mutex listLock_;  // entries_, text_
    std::vector<std::string> entries_;
    std::string text_;
    std::mutex observersLock_;
    std::vector<NotificationToken> observers_;
    std::atomic<int32_t> kind_{0};
    std::atomic<bool> paused_{false};
    std::atomic<bool> updatePending_{false};
    std::atomic<uint64_t> updatesPosted_{0};
    std::atomic<bool> gone_{false};
};
