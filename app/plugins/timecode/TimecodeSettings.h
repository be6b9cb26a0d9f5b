/*
 * Ties timecode plug-ins to the inspector through weak references, so that showing settings never
 * keeps a plug-in, source or output alive. Control runs from the shared inspector to the source
 * controller and the output cell, each of which remembers the one model object it shows. The
 * handlers ending in Used run the other way, from a control back to that object. Since the weakly
 * held object can disappear between two calls, each lookup may come back empty and has to be
 * checked before use.
 */
#pragma once
// The timecode settings: one workspace inspector, "Timecode Settings", for all timecode
// plug-ins, with three tabs: the source controls (kind, MIDI source, audio input and channel,
// data-source node, start time, offset, jam sync, display rate), the outputs (a list with a
// plus/minus bar and the controls of the selected output) and the reference times (an
// editable list with a plus/minus bar). Each plug-in holds a small proxy that is what gets
// inspected. Main thread; the device and port notifications hop to the main queue.

#include <atomic>
#include <string>
#include <vector>

#include "app/control/inspectors/OSCNSPopUpButton.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/windows/BottomBarDelegateProtocol.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

namespace ui {
// Names are enough here because these types appear only behind Ref, WeakRef or a pointer; code
// that calls into them needs their full headers.
class Button;
class PopUpButton;
class TextField;
class View;
}  // namespace ui
class BottomBarPlusMinus;
class KXNSTabView;
class TimecodePlugin;
class TimecodePluginReceiver;
class TimecodePluginSender;

class TimecodePluginSettings : public Object, public InspectableObjectProtocol {
    // Lets the factory reach the protected constructor, which leaves make() as the way for outside
    // code to create one.
    friend struct ::ObjectFactory;

public:
    static Ref<TimecodePluginSettings> make(const Ref<TimecodePlugin>& plugin);
    // Locks anew on each call and gives an empty Ref once the plug-in is gone. Keep the returned
    // Ref for a whole operation instead of calling twice, as the second call may fail where the
    // first succeeded.
    Ref<TimecodePlugin> plugin() const { return plugin_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override;
    // Only records the flag and refreshes nothing. The flag is atomic, so it can be set and read
    // on different threads without a lock.
    void setInspected(bool inspected) override { inspected_ = inspected; }
    bool inspected() const override { return inspected_.load(); }

protected:
    explicit TimecodePluginSettings(const Ref<TimecodePlugin>& plugin) : plugin_(plugin) {}

private:
    WeakRef<TimecodePlugin> plugin_;
    std::atomic<bool> inspected_{false};
};

// Runs work on the main thread: at once there, else later while the holder lives.
void onMainThread(const Ref<Object>& holder, std::function<void()> work);

// The source controls.
class TimecodePluginReceiverUICtrlr : public Object, public OSCKXPopUpButtonDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<TimecodePluginReceiverUICtrlr> make();
    void prepareToBeDeleted() override;
    // The pane the controls sit in.
    const Ref<ui::View>& view() const { return view_; }

    // Takes the source to show, whereas refresh() has no argument and depends on the one already
    // held in rxr_.
    void refreshWithRxr(const Ref<TimecodePluginReceiver>& rxr);
    void refresh();

    // The handlers without arguments can learn the new value only from their control, so a caller
    // standing in for the user sets the control first and then calls the handler.
    void typePUBUsed();
    void midiPUBUsed();
    void audioPUBUsed(bool channel);
    void oscNodeChosen(const std::string& address);
    // The node picker's choice.
    void oscNodeChosen(const std::optional<std::string>& address) override {
        // No choice leaves the node as it was. Dereferencing gives a std::string, which matches
        // the other overload exactly; passing the optional itself would call this function again
        // without end.
        if (address) oscNodeChosen(*address);
    }
    void inspectReceiverButtonUsed();
    void startTimeFieldUsed();
    void offsetTimeFieldUsed();
    void jamSyncButtonUsed();
    void smpteDisplayPUBUsed();
    void populateMIDIPUB();
    void populateAudioPUB();
    void populateAudioChannelPUB();

    // The kind's group shown: 0 none, 1 MTC, 2 LTC, 3 data source, 4 generated.
    int sourceTab() const { return sourceTab_; }
    // Whether the display-rate pop-up shows (data source, generated).
    bool displayRateShown() const;
    // These accessors return references to the members, not copies. Copy the Ref if it must
    // outlast the controller.
    const Ref<ui::PopUpButton>& typePUB() const { return typePUB_; }
    const Ref<ui::PopUpButton>& midiPUB() const { return midiPUB_; }
    const Ref<ui::PopUpButton>& audioPUB() const { return audioPUB_; }
    const Ref<ui::PopUpButton>& audioChannelPUB() const { return audioChannelPUB_; }
    const Ref<ui::TextField>& audioStatusLabel() const { return audioStatusLabel_; }
    const Ref<ui::TextField>& dsField() const { return dsField_; }
    const Ref<OSCNSPopUpButton>& dsPUB() const { return dsPUB_; }
    const Ref<ui::TextField>& startTimeField() const { return startTimeField_; }
    const Ref<ui::TextField>& offsetTimeField() const { return offsetTimeField_; }
    const Ref<ui::Button>& jamSyncButton() const { return jamSyncButton_; }
    const Ref<ui::PopUpButton>& smpteDisplayPUB() const { return smpteDisplayPUB_; }

protected:
    TimecodePluginReceiverUICtrlr() = default;

private:
    void build();
    // Turns the weak reference into a strong one for the caller; the result is empty when no
    // source was set or it has been freed.
    Ref<TimecodePluginReceiver> rxr() const;
    void showTab(int tab);

    std::atomic<bool> deleted_{false};
    Ref<ui::View> view_;
    std::vector<Ref<ui::View>> groups_;  // per kind, 1...4
    Ref<ui::View> displayGroup_;
    Ref<ui::PopUpButton> typePUB_, midiPUB_, audioPUB_, audioChannelPUB_, smpteDisplayPUB_;
    Ref<ui::TextField> audioStatusLabel_, dsField_, startTimeField_, offsetTimeField_;
    Ref<ui::Button> inspectReceiverButton_, jamSyncButton_;
    Ref<OSCNSPopUpButton> dsPUB_;
    int sourceTab_ = 0;
    // Mutable so that the const rxr() can lock it.
    mutable std::mutex rxrLock_;
    WeakRef<TimecodePluginReceiver> rxr_;
    std::vector<NotificationToken> observers_;
};

// The controls of one output.
class TimecodePluginSenderCellView : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<TimecodePluginSenderCellView> make();
    void prepareToBeDeleted() override;
    const Ref<ui::View>& view() const { return view_; }

    // Points the same set of controls at another output, so one cell serves whichever output is
    // selected.
    void refreshWithSender(const Ref<TimecodePluginSender>& sender);
    void refresh();

    void typePUBUsed();
    void midiPUBUsed(bool format);
    // 0 device, 1 channel, 2 format.
    void audioPUBUsed(int which);
    void oscPUBUsed();
    void oscAddressFieldUsed();
    void offsetTimeFieldUsed();
    void populateMIDIPUB();
    void populateAudioPUB();
    void populateAudioChannelPUB();
    void populateOSCPUB();

    // 0 MTC, 1 LTC, 2 OSC; -1 without an output.
    int kindTab() const { return kindTab_; }
    const Ref<ui::PopUpButton>& typePUB() const { return typePUB_; }
    const Ref<ui::PopUpButton>& midiDstPUB() const { return midiDstPUB_; }
    const Ref<ui::PopUpButton>& midiSMPTEPUB() const { return midiSMPTEPUB_; }
    const Ref<ui::PopUpButton>& audioPUB() const { return audioPUB_; }
    const Ref<ui::PopUpButton>& audioChannelPUB() const { return audioChannelPUB_; }
    const Ref<ui::PopUpButton>& audioSMPTEPUB() const { return audioSMPTEPUB_; }
    const Ref<ui::PopUpButton>& oscPUB() const { return oscPUB_; }
    const Ref<ui::TextField>& oscAddressField() const { return oscAddressField_; }
    const Ref<ui::TextField>& offsetTimeField() const { return offsetTimeField_; }

protected:
    TimecodePluginSenderCellView() = default;

private:
    void build();
    Ref<TimecodePluginSender> sender() const;
    int64_t displayFPS() const;

    std::atomic<bool> deleted_{false};
    Ref<ui::View> view_;
    std::vector<Ref<ui::View>> groups_;  // MTC, LTC, OSC
    Ref<ui::PopUpButton> typePUB_, midiDstPUB_, midiSMPTEPUB_, audioPUB_, audioChannelPUB_, audioSMPTEPUB_, oscPUB_;
    Ref<ui::TextField> oscAddressField_, offsetTimeField_;
    // Numbered differently from the source kinds: LTC is 1 here but 2 in sourceTab(). The starting
    // -1 fits no entry of groups_, so test for it before indexing.
    int kindTab_ = -1;
    mutable std::mutex senderLock_;
    WeakRef<TimecodePluginSender> sender_;
    std::vector<NotificationToken> observers_;
};

// One object serves both tables and both plus/minus bars, so each callback has to compare the
// pointer it is given with the matching members to know whether outputs or reference times are
// meant.
class TimecodePluginSettingsInspector : public InspectorObject,
                                        public BottomBarDelegateProtocol,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<TimecodePluginSettingsInspector> shared();

    void inspectThisObject(const Ref<Object>& object) override;
    // Takes the same path as a plain inspect: asking for B too while A is shown does just what
    // inspecting B alone would, with no merging of the two.
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    // This class declares no field for the plug-in, and the proxy's link to it is weak, so callers
    // must expect an empty result.
    Ref<TimecodePlugin> plugin() const;

    void barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;
    void barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) override;

    // Has to agree with objectValueForTableColumn: a count of 3 means rows 0, 1 and 2 may be asked
    // for, counted separately for each table.
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;

    const Ref<KXNSTabView>& tabView() const { return tabView_; }
    const Ref<TimecodePluginReceiverUICtrlr>& rxrCtrlr() const { return rxrCtrlr_; }
    const Ref<TimecodePluginSenderCellView>& senderCell() const { return senderCell_; }
    const Ref<ui::TableView>& senderTV() const { return senderTV_; }
    const Ref<ui::TableView>& refTimesTV() const { return refTimesTV_; }
    const Ref<BottomBarPlusMinus>& senderBottomBar() const { return senderBottomBar_; }
    const Ref<BottomBarPlusMinus>& refTimesBottomBar() const { return refTimesBottomBar_; }

protected:
    // Builds nothing, so the view members start out empty and their accessors return empty Refs
    // until buildViews() has filled them.
    TimecodePluginSettingsInspector() = default;

private:
    void buildViews();
    void showSelectedSender();

    Ref<KXNSTabView> tabView_;
    Ref<TimecodePluginReceiverUICtrlr> rxrCtrlr_;
    Ref<TimecodePluginSenderCellView> senderCell_;
    Ref<ui::TableView> senderTV_, refTimesTV_;
    Ref<BottomBarPlusMinus> senderBottomBar_, refTimesBottomBar_;
};
