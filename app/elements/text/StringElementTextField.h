#pragma once
// One text value as a control item: string receivers set it, OSC string senders send it out
// and the receivers' OSC sources get it echoed; snapshots keep receivers, senders and the text
// ("rcvrs", "sndrs", "txt", "NoRcrNoVis"). The item's inspector is the "String Field
// Inspector". A view (StringElementTextFieldView) shows and edits the text.
//
// Strings arrive from receivers on the delivering thread; the text, the action and the output
// that follows run on the main thread in one queued step, which reaches the item through a weak
// reference and does nothing once the item is deleted. A received string goes to the senders
// without echo; a committed edit and a loaded snapshot text go to both. The text sent is the
// committed one, read under the item's lock.

#include <functional>
#include <mutex>
#include <string>

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/uiobjects/base/KXUIObject.h"

// The one "String Field Inspector" as the items use it; installed by the inspector.
class TextFieldInspectorHook : public ReceiverInspectorHook {
public:
    virtual void setTablesNeedRefresh(bool flag) = 0;
};
class TextFieldInspectorSlot : public ReceiverInspectorSlot {
public:
    void setTablesNeedRefresh() const {
        if (auto hook = std::dynamic_pointer_cast<TextFieldInspectorHook>(get())) hook->setTablesNeedRefresh(true);
    }
};

// What the item tells the view that shows it (main thread).
class StringElementTextFieldViewProtocol {
public:
    virtual ~StringElementTextFieldViewProtocol() = default;
    virtual void textFieldItemTextChanged() = 0;
    // Whether the view is in a window with a visible area.
    virtual bool textFieldItemHasVisibleView() const = 0;
};

class StringElementTextField;
// What the field's delegate (KXUIObject::setDelegate) hears: its inspection changed.
class StringElementTextFieldDelegate {
public:
    virtual ~StringElementTextFieldDelegate() = default;
    virtual void inspectDidChange(StringElementTextField* field) = 0;
};

class StringElementTextField : public KXUIObject, public StringReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<StringElementTextField> make();
    void prepareToBeDeleted() override;

    // The text (the empty string at first). Setting it tells the view and sends nothing.
    std::string stringValue() const;
    void setStringValue(const std::string& text);
    // An edit committed in a view: the text, the action, then the senders with echo.
    void textCommitted(const std::string& text);
    // Sends the text to every enabled OSC string sender, and with echo to the receivers' sources.
    void outputStringToSendersPerformEcho(bool echo);
    void setView(const Ref<Object>& view);

    // The shared inspector. inspectThisObject first stops the inspection of every low-level
    // item, so the inspector shows this one alone.
    static TextFieldInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<StringElementTextField>& field);
    static void uninspectThisObject(const StringElementTextField* field);
    static void uninspectAll();
    // A change reaches the delegate.
    void setInspected(bool flag) override;

    // Receivers are string receivers; senders OSC string senders.
    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    ReceiverInspectorSlot& receiverInspector() const override;
    Ref<DataSender> createNewSender() override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override { return OSCSenderType::String; }

    // A receiver may bind to a path the guard allows (every path without one).
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string& path) override;
    void setPathGuard(std::function<bool(const std::string&)> guard);
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& value) override;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const override;

    // The receivers' and senders' keys plus "txt" (the text, when not empty). Loading queues
    // the text (empty without "txt") to the main thread and sends it with echo there.
    Value createLocalSnapshot() override;
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    Value createSnapshot() override { return createLocalSnapshot(); }
    void loadSnapshotAndOutput(const Value& snap, bool output) override { loadLocalSnapshotAndOutput(snap, output); }

    // Strings larger than this are refused (logged): a text field holds a line, not a file.
    static constexpr size_t kMaxLength = 64 * 1024;
    // Logs the refusal of a longer string.
    static bool tooLong(const std::string& text, const char* where);

protected:
    StringElementTextField() = default;

private:
    mutable std::mutex guardLock_;
    std::function<bool(const std::string&)> pathGuard_;  // guarded by guardLock_
    // On the main thread: the text (when it differs), then the action and the output.
    // On the main thread: a received string (unlessHidden) is dropped there while the view is
    // not visible and "ignore receivers if not visible" is on, since only main reads the view.
    void takeString(const std::string& text, bool fireAction, bool echo, bool unlessHidden = false);
    void tellView() const;

    mutable std::mutex textLock_;
    std::string text_;
    WeakRef<Object> view_;
};
