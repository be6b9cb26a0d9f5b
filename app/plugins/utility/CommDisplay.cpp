/*
 * Turns incoming MIDI, OSC or HID notifications into lines of text in a panel, newest first.
 * Picking a type drops the old observers and entries and subscribes to that type's notifications.
 * Each callback builds an entry and hands it to addEntry, which changes the list and its joined
 * text under listLock_; showText then posts an update that copies the text to the view on the main
 * thread. gone_, set once at deletion, makes late callbacks, control actions and updates return
 * early.
 */
#include "app/plugins/utility/CommDisplay.h"

#include <algorithm>
#include <cmath>

#include "app/plugins/base/PluginKind.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextView.h"

JEXO_REGISTER_KIND(
    CommDisplay, "KXPlugin", [] { return CommDisplay::make(); },
    (ClassRegistry::Kind{std::nullopt, 100, PluginKind{{{100, "Comm Display"}}}}))

namespace {
// The order matches CommDisplay::Kind, because the selected index is stored as the kind: "OSC" at
// index 2 is Kind::OSC.
const char* const kKindTitles[] = {"None", "MIDI", "OSC", "HID"};
constexpr const char* kEllipsis = "\u2026";

// Cuts text to at most `limit` bytes on a character boundary and marks the cut.
std::string bounded(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the byte
    // that starts one. With limit 4, "abc" followed by a two-byte character and "d" has a
    // continuation byte at index 4, so end becomes 3 and the result is "abc…".
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    // The mark comes on top of the limit, so a cut text can be longer than `limit` by the bytes of
    // the mark.
    return text + kEllipsis;
}

// One line of text: line breaks of the sender's become blanks, so each value keeps its line.
std::string oneLine(std::string text, size_t limit) {
    // Each byte is replaced singly, so a "\r\n" pair becomes two blanks and the length stays the
    // same.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return bounded(std::move(text), limit);
}

std::string valueText(const OSCValue& value) { return oneLine(value.calculateStringValue(), 256); }

// Builds the controls over the display's own models, so the panel holds views while the state
// stays with the plug-in. An owner of another class gets an empty list.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto display = std::dynamic_pointer_cast<CommDisplay>(owner);
    if (!display) return {};
    const gfx::Rect frame(0, 0, 300, 220);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    Ref<KXPopUpButton> type = KXPopUpButton::initShowing(gfx::Rect(4, 4, 110, 22), display->typeModel());
    Ref<KXButton> pause = KXButton::initShowing(gfx::Rect(120, 4, 70, 22), display->pauseModel());
    Ref<KXButton> clear = KXButton::initShowing(gfx::Rect(196, 4, 60, 22), display->clearModel());
    clear->setPreventClickInspect(true);  // clearing leaves the inspectors as they are
    // In the 300 by 220 frame the text view starts at 30 and measures 292 by 186, which leaves 4
    // units at the sides and at the far edge.
    auto contents = ui::TextView::initWithFrame(gfx::Rect(4, 30, frame.width() - 8, frame.height() - 34));
    contents->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    contents->setEditable(false);
    for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{type, pause, clear, contents}) content->addSubview(v);
    display->setContentsView(contents);
    display->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(CommDisplay, buildPanel)

// The panel is built while the plug-in is made, so its models exist first.
CommDisplay::CommDisplay()
    : typeModel_(PopUpButtonUIObject::make()),
      pauseModel_(ButtonUIObject::make()),
      clearModel_(ButtonUIObject::make()) {}

Ref<CommDisplay> CommDisplay::make() {
    auto display = makePanel<CommDisplay>();
    for (const char* title : kKindTitles) display->typeModel_->addItemWithTitle(std::string(title));
    // The first item is selected before the action is bound, so making the display does not run
    // typePopUpButtonUsed; kind_ already starts at 0, which is the same item.
    display->typeModel_->selectItemAtIndex(0, false);
    bindModelAction(display->typeModel_, display,
                    [](CommDisplay& d, PopUpButtonUIObject&) { d.typePopUpButtonUsed(); });
    display->pauseModel_->setButtonType(ButtonUIObject::kToggle);
    display->pauseModel_->setTitle("Pause");
    bindModelAction(display->pauseModel_, display, [](CommDisplay& d, ButtonUIObject&) { d.pauseButtonUsed(); });
    display->clearModel_->setTitle("Clear");
    bindModelAction(display->clearModel_, display, [](CommDisplay& d, ButtonUIObject&) { d.clearButtonUsed(); });
    display->nameFromBase("Comm Display");
    return display;
}

void CommDisplay::setContentsView(const Ref<ui::TextView>& contents) { contentsView_ = contents; }

void CommDisplay::prepareToBeDeleted() {
    // The exchange lets the first call through and turns later ones away. Setting the flag before
    // anything is taken down also makes a callback that starts from here on drop its message.
    if (gone_.exchange(true)) return;
    stopObserving();
    for (const Ref<KXUIObject>& model : std::vector<Ref<KXUIObject>>{typeModel_, pauseModel_, clearModel_})
        if (model) model->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

void CommDisplay::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    for (const Ref<KXUIObject>& model : std::vector<Ref<KXUIObject>>{typeModel_, pauseModel_, clearModel_})
        if (model) model->setUIItemDescription(description);
}

// ---- controls

void CommDisplay::stopObserving() {
    // The tokens are swapped out under the lock and invalidated after it is released, so the wait
    // for a running delivery does not hold up another thread that needs observersLock_.
    std::vector<NotificationToken> old;
    {
        std::lock_guard guard(observersLock_);
        old.swap(observers_);
    }
    // Dropping a token waits for a delivery in progress on another thread.
    for (auto& token : old)
        if (token) token->invalidate();
}

void CommDisplay::typePopUpButtonUsed() {
    if (gone_.load()) return;
    // The observers go before the list is cleared; otherwise a message of the old type could still
    // be added to the emptied list.
    stopObserving();
    {
        std::lock_guard guard(listLock_);
        entries_.clear();
        text_.clear();
    }
    const int32_t index = typeModel_ ? typeModel_->indexOfSelectedItem() : 0;
    // An index outside 1 to 3 counts as None, so kind() yields a declared enumerator: -1 (no
    // selection) or 4 both become 0.
    kind_.store(index >= 1 && index <= 3 ? index : 0);
    // The observers hold a weak reference, so a subscription does not keep the display alive; the
    // lock in the lambda keeps it alive for the length of one callback.
    WeakRef<CommDisplay> weak = selfRef<CommDisplay>();
    auto observe = [&](const char* name, void (CommDisplay::*callback)(const Notification&)) {
        NotificationToken token =
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, callback](const Notification& note) {
                if (auto d = weak.lock()) ((*d).*callback)(note);
            });
        std::lock_guard guard(observersLock_);
        observers_.push_back(std::move(token));
    };
    switch (kind()) {
        case Kind::MIDI: observe("KXMIDIDetectNotification", &CommDisplay::midiCallback); break;
        case Kind::OSC:
            observe("KXOSCDetectNotification", &CommDisplay::oscCallback);
            // Both OSC notifications lead to the same callback, so the list does not tell detected
            // messages from the others. The HID pair below works the same way.
            observe("KXOSCNonDetectNotification", &CommDisplay::oscCallback);
            break;
        case Kind::HID:
            observe(KXHIDButtonDetectNotification, &CommDisplay::hidCallback);
            observe(KXHIDNonButtonDetectNotification, &CommDisplay::hidCallback);
            break;
        case Kind::None: break;
    }
    showText();
}

void CommDisplay::pauseButtonUsed() {
    if (gone_.load() || !pauseModel_) return;
    // Messages that arrive while paused are dropped, not queued, so the list goes on with the
    // first message after the pause ends.
    paused_.store(pauseModel_->boolValue());
    showText();
}

void CommDisplay::clearButtonUsed() {
    if (gone_.load()) return;
    {
        // Entries and text are emptied under one lock, so a reader does not find one cleared and
        // the other not. The type and its observers stay, and the next message starts a new list.
        std::lock_guard guard(listLock_);
        entries_.clear();
        text_.clear();
    }
    showText();
}

// ---- entries

std::string CommDisplay::oscEntry(const OSCMessage& msg) {
    const OSCValueList values = msg.valueArray();
    const size_t n = values.size();
    const std::string address = oneLine(msg.address(), 256);
    // Returning here also protects values[n - 1] below, where an n of 0 would wrap around to a
    // huge index.
    if (n == 0) return " : " + address;
    // The last value with the address, then the earlier ones from the second-last back.
    std::string entry = valueText(values[n - 1]) + " : " + address;
    const size_t shown = std::min(n, kMaxValuesPerEntry);
    // For address "/a" with the values 1, 2, 3 the entry reads "3 : /a", then "2", then "1" on
    // lines of their own. With 20 values the loop ends at index 4, giving 16 values in all, and
    // the mark follows.
    for (size_t i = 1; i < shown; ++i) entry += "\n" + valueText(values[n - 1 - i]);
    if (n > shown) entry += std::string("\n") + kEllipsis;
    return bounded(std::move(entry), kMaxEntryLength);
}

std::string CommDisplay::hidEntry(const std::string& msgString, double value) {
    // Kept inside the 64-bit range before the conversion (larger values are not integers there).
    const double v = std::isfinite(value) ? std::clamp(std::trunc(value), -9.2e18, 9.2e18) : 0;
    // The message is bounded before the number is added, so a long message cannot push the value
    // out. The fraction is cut toward zero (-1.7 gives -1), NaN and infinities give 0, and 1e30
    // gives 9200000000000000000.
    return oneLine(msgString, kMaxEntryLength) + ": " + std::to_string(static_cast<long long>(v));
}

void CommDisplay::midiCallback(const Notification& note) {
    if (gone_.load() || paused_.load() || !note.object) return;
    auto msg = std::dynamic_pointer_cast<OSCMessage>(note.object);
    if (!msg) return;
    std::string entry = oscEntry(*msg);
    // The info is added after oscEntry has bounded the text, so it survives when the entry is cut.
    // With several values it stands at the end of the last line.
    if (!msg->msgInfo().empty()) entry += " (" + oneLine(msg->msgInfo(), 128) + ")";
    addEntry(std::move(entry));
}

void CommDisplay::oscCallback(const Notification& note) {
    if (gone_.load() || paused_.load() || !note.object) return;
    if (auto msg = std::dynamic_pointer_cast<OSCMessage>(note.object)) addEntry(oscEntry(*msg));
}

void CommDisplay::hidCallback(const Notification& note) {
    if (gone_.load() || paused_.load() || !note.object) return;
    const Value& text = note.userInfo["msgString"];
    // An HID entry is made from userInfo alone; the object is just checked for presence above.
    // Without a string under "msgString" no entry is made.
    if (!text.isString()) return;
    addEntry(hidEntry(text.asString(), note.userInfo["value"].toDouble(0)));
}

void CommDisplay::addEntry(std::string entry) {
    {
        std::lock_guard guard(listLock_);
        entries_.insert(entries_.begin(), std::move(entry));
        // The newest entry is at the front, so shrinking drops the oldest from the end: an
        // eleventh entry pushes out the first one received.
        if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
        text_.clear();
        for (const std::string& e : entries_) text_ += e + "\n";
    }
    // This has to come after the lock is released: the update may run at once on this thread, and
    // displayText takes listLock_ again, which would deadlock on a std::mutex.
    showText();
}

void CommDisplay::showText() {
    // However many messages come, one update waits for the main thread; it shows the list as
    // it stands when it runs.
    if (updatePending_.exchange(true)) return;
    ++updatesPosted_;
    WeakRef<CommDisplay> weak = selfRef<CommDisplay>();
    dispatch::asyncMainOrNow([weak] {
        auto d = weak.lock();
        if (!d) return;
        // The flag is cleared before the text is read. An entry added during syncViews then posts
        // an update of its own; clearing afterwards could leave that entry unshown until the next
        // message.
        d->updatePending_.store(false);
        d->syncViews();
    });
}

void CommDisplay::syncViews() {
    if (gone_.load()) return;
    // displayText returns a copy, so the view is changed without listLock_ held and receive
    // threads are not kept waiting by it.
    if (contentsView_) contentsView_->setString(displayText());
}

std::vector<std::string> CommDisplay::entries() const {
    std::lock_guard guard(listLock_);
    return entries_;
}

std::string CommDisplay::displayText() const {
    std::lock_guard guard(listLock_);
    return text_;
}

// Can lag behind displayText while an update is pending.
std::string CommDisplay::shownText() const { return contentsView_ ? contentsView_->string() : std::string(); }

// ---- snapshot

Value CommDisplay::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    // The keys must match those read in loadSnapshot. Only the controls are added here; the listed
    // messages are not saved.
    if (typeModel_) snap.set("type", typeModel_->createSnapshot());
    if (pauseModel_) snap.set("pause", pauseModel_->createSnapshot());
    if (clearModel_) snap.set("clear", clearModel_->createSnapshot());
    return snap;
}

void CommDisplay::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // The controls are restored only once the content is back. Restoring the type then runs its
    // action, which empties the list and subscribes to the saved type.
    if (!restoreContent()) return;
    // Each control outputs its restored value, so that its action runs.
    if (snap["type"].isDictionary() && typeModel_) typeModel_->loadSnapshotAndOutput(snap["type"], true);
    if (snap["pause"].isDictionary() && pauseModel_) pauseModel_->loadSnapshotAndOutput(snap["pause"], true);
    // Clear passes false where the others pass true, so its settings come back without an output.
    if (snap["clear"].isDictionary() && clearModel_) clearModel_->loadSnapshotAndOutput(snap["clear"], false);
}
