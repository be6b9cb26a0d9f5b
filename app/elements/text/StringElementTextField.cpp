/*
 * Holds one string under textLock_ and passes it between a view, string receivers, snapshots and
 * OSC string senders. Received and loaded strings are checked for size and then go through
 * takeString, which stores, fires and sends in one main-thread step. A committed edit does the
 * same work directly in textCommitted, on the caller's thread. setStringValue only stores the text
 * and tells the view. The path guard has a lock of its own, apart from the text's.
 */
#include "app/elements/text/StringElementTextField.h"

#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// Counts bytes, not characters: a string of exactly 65536 bytes passes, one of 65537 is logged and
// refused.
bool StringElementTextField::tooLong(const std::string& text, const char* where) {
    if (text.size() <= StringElementTextField::kMaxLength) return false;
    KXLog("\t\terr: %s - refused a string of %zu bytes", where, text.size());
    return true;
}

Ref<StringElementTextField> StringElementTextField::make() { return makeItem<StringElementTextField>(); }

void StringElementTextField::prepareToBeDeleted() {
    if (deleted()) return;
    view_.reset();
    if (inspected()) uninspectThisObject(this);
    KXUIObject::prepareToBeDeleted();
}

std::string StringElementTextField::stringValue() const {
    std::lock_guard lock(textLock_);
    return text_;
}

void StringElementTextField::setStringValue(const std::string& text) {
    if (deleted() || tooLong(text, "-[StringElementTextField setStringValue:]")) return;
    {
        // The lock ends with this block, before tellView: a view that refreshes at once calls
        // stringValue, which takes the same non-recursive mutex and would deadlock.
        std::lock_guard lock(textLock_);
        text_ = text;
    }
    tellView();
}

void StringElementTextField::setView(const Ref<Object>& view) { view_ = view; }

TextFieldInspectorSlot& StringElementTextField::inspectorInstance() {
    // Allocated once and not destroyed, so items that go away during exit can still reach the
    // slot.
    static auto* slot = new TextFieldInspectorSlot;
    return *slot;
}

void StringElementTextField::inspectThisObject(const Ref<StringElementTextField>& field) {
    if (!field) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(field);
}

void StringElementTextField::uninspectThisObject(const StringElementTextField* field) {
    inspectorInstance().uninspectThisObject(field);
}

void StringElementTextField::uninspectAll() { inspectorInstance().uninspectAll(); }

void StringElementTextField::setInspected(bool flag) {
    // Read before the base call, which replaces the flag; the delegate hears only of a real
    // change.
    const bool old = inspected();
    KXUIObject::setInspected(flag);
    if (old == flag) return;
    if (auto d = std::dynamic_pointer_cast<StringElementTextFieldDelegate>(delegate())) d->inspectDidChange(this);
}

void StringElementTextField::tellView() const {
    WeakRef<Object> weak = view_;
    dispatch::asyncMainOrNow([weak] {
        if (auto v = std::dynamic_pointer_cast<StringElementTextFieldViewProtocol>(weak.lock()))
            v->textFieldItemTextChanged();
    });
}

void StringElementTextField::textCommitted(const std::string& text) {
    if (deleted() || tooLong(text, "-[StringElementTextField textDidEndEditing:]")) return;
    {
        std::lock_guard lock(textLock_);
        text_ = text;
    }
    // The view is not told, as the edit comes from there. The action runs before the output, which
    // reads the text again, so a text changed by the action is the one sent.
    actualBang();
    outputStringToSendersPerformEcho(true);
}

void StringElementTextField::outputStringToSendersPerformEcho(bool echo) {
    if (deleted()) return;
    // One copy serves every sender and receiver of this pass, and textLock_ is not held while they
    // run.
    const std::string text = stringValue();
    senderArray()->lockForEach([&](const Ref<DataSender>& sender) {
        if (!sender->enabled() || sender->dataSenderType() != kDataSenderTypeOSC) return;
        if (Ref<OSCSender> osc = sender->oscSender(); osc && osc->oscType() == OSCSenderType::String)
            osc->sendString(text);
    });
    if (echo) receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { r->echoStringVal(text); });
}

Ref<KXNodeReceiver> StringElementTextField::makeReceiverWithSrc(const std::string& src, bool enabled) {
    return StringNodeReceiver::createWithSrc(src, enabled);
}

ReceiverInspectorSlot& StringElementTextField::receiverInspector() const {
    return StringNodeReceiver::inspectorInstance();
}

// Narrows the base's sender to OSC strings, the only kind outputStringToSendersPerformEcho sends
// to; MIDI and DMX are zeroed.
Ref<DataSender> StringElementTextField::createNewSender() {
    Ref<DataSender> sender = KXUIObject::createNewSender();
    if (!sender) return nullptr;
    sender->setOscSenderType(OSCSenderType::String);
    sender->setMidiSenderTypesMask(0);
    sender->setMidiSenderType(0);
    sender->setDmxSenderTypesMask(0);
    sender->setDmxSenderType(0);
    sender->useOSC();
    return sender;
}

void StringElementTextField::stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) {
    if (inspected()) inspectorInstance().setTablesNeedRefresh();
    if (receiver && receiver->enabled()) receiver->bang();
}

// Visibility alone decides here. With the option on, an item whose view is gone or was not set
// counts as hidden.
bool StringElementTextField::skipReceivedValBecauseMouseDownOrNotVisible() const {
    if (!ignoreReceiversIfNotVisible()) return false;
    auto v = std::dynamic_pointer_cast<StringElementTextFieldViewProtocol>(view_.lock());
    return !v || !v->textFieldItemHasVisibleView();
}

void StringElementTextField::stringReceiverValueReceived(StringNodeReceiver*, const std::string& value) {
    if (deleted()) return;
    // Checked before queueing, so an oversized string is not copied into the main-thread step.
    if (tooLong(value, "-[StringElementTextField stringReceiver:valueReceived:]")) return;
    takeString(value, true, false, true);
}

void StringElementTextField::takeString(const std::string& text, bool fireAction, bool echo, bool unlessHidden) {
    WeakRef<StringElementTextField> weak = std::static_pointer_cast<StringElementTextField>(shared_from_this());
    dispatch::asyncMainOrNow([weak, text, fireAction, echo, unlessHidden] {
        Ref<StringElementTextField> self = weak.lock();
        if (!self || self->deleted()) return;
        if (unlessHidden && self->skipReceivedValBecauseMouseDownOrNotVisible()) return;
        // An equal text skips only the store and the view's refresh. If "go" is received twice by
        // an empty field, the view is told once, but the action and the output run twice.
        if (self->stringValue() != text) self->setStringValue(text);
        if (fireAction) self->actualBang();
        self->outputStringToSendersPerformEcho(echo);
    });
}

Value StringElementTextField::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    if (std::string text = stringValue(); !text.empty()) snap.set("txt", std::move(text));
    return snap;
}

void StringElementTextField::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    // The base goes first so that the receivers and senders it loads are in place when the text is
    // sent; on the main thread takeString may run at once.
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    const Value& txt = snap["txt"];
    // An empty text is written as no "txt": its absence empties the field.
    if (txt.isString() || txt.isNull()) {
        const std::string text = txt.isString() ? txt.asString() : std::string();
        if (!tooLong(text, "-[StringElementTextField loadSnapshot:]")) takeString(text, false, true);
    } else {
        KXLog("\t\terr: %s - bad value for \"txt\"", "-[StringElementTextField loadSnapshot:]");
    }
}

bool StringElementTextField::stringReceiverIsPathSafe(StringNodeReceiver*, const std::string& path) {
    std::function<bool(const std::string&)> guard;
    {
        // The guard is copied under the lock and called outside it, so a guard that itself calls
        // setPathGuard does not deadlock.
        std::lock_guard lock(guardLock_);
        guard = pathGuard_;
    }
    return !guard || guard(path);
}

void StringElementTextField::setPathGuard(std::function<bool(const std::string&)> guard) {
    std::lock_guard lock(guardLock_);
    pathGuard_ = std::move(guard);
}
