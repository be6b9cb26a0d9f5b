// PopUpButtonUIObject: navigation receivers, the output pass, echo and senders.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace {
constexpr const char* kFloatReceived = "-[PopUpButtonUIObject floatReceiver:valueReceived:]";

// A value any sender can repeat at will: counted per receiver.
void logReceived(const FloatNodeReceiver* receiver, const std::string& line) {
    static logging::RepeatedLines lines;
    lines.log(std::to_string(reinterpret_cast<uintptr_t>(receiver)), line + ", " + kFloatReceived);
}

// The upper bound goes first so that an empty menu ends at 0: n = 0 turns t into -1, which the
// second test raises.
int32_t clampPosition(int64_t t, int32_t n) {
    if (t >= n) t = n - 1;
    if (t < 0) t = 0;
    return static_cast<int32_t>(t);
}
}  // namespace

// ---- navigation (on the thread that delivered the value)

void PopUpButtonUIObject::navigate(BoolNodeReceiver* receiver) {
    // Only made receivers deliver.
    const NavReceivers* made = madeNav();
    if (!made) return;
    int32_t n = menuItemCount();
    int32_t i = selectedItemIndex();
    int64_t t;
    if (receiver == made->moveUp.get()) {
        // Widened to 64 bits so that the step cannot overflow. Up from the first entry wraps to
        // the last: with n = 5, position 0 gives -1 and then 4, and no selection (-1) gives -2 and
        // also 4.
        t = int64_t(i) - 1;
        if (t >= n || t < 0) t = n - 1;
    } else if (receiver == made->moveDown.get()) {
        // Past the last entry the step wraps to 0, as it does from a position beyond the end of a
        // menu that has shrunk. With nothing selected, -1 + 1 picks the first entry.
        t = int64_t(i) + 1;
        if (t >= n || t < 0) t = 0;
    } else if (receiver == made->random.get()) {
        // random() can return its maximum, making r exactly 1 and n * r equal to n; the clamp
        // brings that back to the last entry. With n = 4, r = 0.6 gives 2.4 and picks 2.
        double r = static_cast<double>(::random()) / 2147483647.0;
        t = clampPosition(static_cast<int64_t>(n * r), n);
    } else {
        return;
    }
    // Set before the selection, so whatever selectItemAtIndex sets off can already see that a
    // receiver made the choice.
    receiverChoseItem_.store(true);
    selectItemAtIndex(static_cast<int32_t>(t));
}

// The value acts as a trigger: false is dropped, so a button that sends true on press and false on
// release moves one step, not two.
void PopUpButtonUIObject::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    if (deleted() || !value || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    navigate(receiver);
}

// A toggle carries no value to filter, so each one received moves the selection.
void PopUpButtonUIObject::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    navigate(receiver);
}

// The sender's display may have moved although nothing changed here, so the last echo is repeated.
// Just visibility is tested, not the mouse.
void PopUpButtonUIObject::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver || skipReceivedValBecauseNotVisible()) return;
    receiver->resendLastEchoMsg();
}

void PopUpButtonUIObject::floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) {
    const NavReceivers* made = madeNav();
    if (!made || skipReceivedValBecauseMouseDownOrNotVisible()) return;
    if (receiver != made->floatPos.get() && receiver != made->index.get()) return;
    // Handled before any arithmetic: NaN would fail every comparison in the clamp, and converting
    // it to an integer is undefined.
    if (std::isnan(x)) {
        logReceived(receiver, "\t\terr: value was not a number, ignored");
        return;
    }
    const int32_t n = menuItemCount();
    // floatPos carries a fraction of the menu and index a position. With n = 4, floatPos 0.5 gives
    // 2, 0.99 gives 3.96 and so entry 3, and 1.0 gives 4, which is clamped to 3.
    const double y = receiver == made->floatPos.get() ? x * n : x;
    // Clamped as a double: infinities and values past the integers stay defined.
    if (!(std::fabs(y) < double(INT32_MAX))) {
        char text[64];
        std::snprintf(text, sizeof text, "\t\terr: value %g out of range, clamped", x);
        logReceived(receiver, text);
    }
    // An empty menu is split off because std::clamp needs its lower bound not to exceed the upper,
    // and n - 1 would be -1. It is also where y can be NaN, as infinity times 0. Fractions are cut
    // towards zero: 2.9 picks 2 and -0.5 picks 0.
    const double t = n > 0 ? std::clamp(std::trunc(std::isnan(y) ? 0.0 : y), 0.0, double(n - 1)) : 0.0;
    receiverChoseItem_.store(true);
    selectItemAtIndex(static_cast<int32_t>(t));
}

void PopUpButtonUIObject::stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& s) {
    const NavReceivers* made = madeNav();
    if (deleted() || !made || skipReceivedValBecauseMouseDownOrNotVisible() || receiver != made->itemName.get()) return;
    receiverChoseItem_.store(true);
    selectItemWithTitle(s);
}

void PopUpButtonUIObject::boolReceiverEnableFlagChanged(BoolNodeReceiver*) {
    receiverChoseItem_.store(true);
    refreshInspectorTables();
    // Label fonts are refreshed just for views that draw in GL; all views are then asked to
    // render.
    forEachPopUpView([](UIObjectViewProtocol& v, PopUpButtonViewProtocol& p) {
        if (v.drawsInGL()) p._updateLabelFontAttribs();
    });
    allViewsNeedRender();
}

void PopUpButtonUIObject::floatReceiverEnableFlagChanged(FloatNodeReceiver*) {
    refreshInspectorTables();
    allViewsNeedRender();
}

void PopUpButtonUIObject::stringReceiverEnableFlagChanged(StringNodeReceiver*) {
    refreshInspectorTables();
    allViewsNeedRender();
}

// A path is turned down solely by a delegate that says no; without a delegate, or once the model
// is torn down, it passes. The checks for the model's own receivers and for those of its menu
// items all end here.
bool PopUpButtonUIObject::pathSafe(KXNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    auto d = popUpDelegate();
    return !d || d->isReceiverPathSafeForPopUpButton(receiver, path, this);
}

bool PopUpButtonUIObject::boolReceiverIsPathSafe(BoolNodeReceiver* r, const std::string& path) {
    return pathSafe(r, path);
}
bool PopUpButtonUIObject::floatReceiverIsPathSafe(FloatNodeReceiver* r, const std::string& path) {
    return pathSafe(r, path);
}
bool PopUpButtonUIObject::stringReceiverIsPathSafe(StringNodeReceiver* r, const std::string& path) {
    return pathSafe(r, path);
}
bool PopUpButtonUIObject::isReceiverPathSafeForItem(KXNodeReceiver* r, const std::string& path, PUBMenuItem*) {
    return pathSafe(r, path);
}

void PopUpButtonUIObject::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    refreshInspectorTables();
}

void PopUpButtonUIObject::nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) {
    refreshInspectorTables();
    KXUIObject::nodeReceiverNodeDeleted(receiver, node);
}

namespace {
// Searches depth first for an enabled receiver. The block returns false after a hit to end the
// walk, and the !found test before descending keeps a submenu's false from overwriting a hit on
// the item itself.
bool menuUsesAReceiver(const KXMenuRep& menu) {
    bool found = false;
    menu.itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
        if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item))
            if (auto r = editable->boolReceiver(); r && r->enabled()) found = true;
        if (!found)
            if (Ref<KXMenuRep> below = item->submenu()) found = menuUsesAReceiver(*below);
        return !found;
    });
    return found;
}
}  // namespace

bool PopUpButtonUIObject::usingAReceiver() const {
    if (deleted()) return false;
    // The navigation receivers are asked first, so the menu lock is taken just when none of them
    // is enabled; it is then held for the whole search of the nested menus.
    for (const auto& r : navReceivers())
        if (r->enabled()) return true;
    std::shared_lock lk(menuLock_);
    return buttonMenuRep_ && menuUsesAReceiver(*buttonMenuRep_);
}

void PopUpButtonUIObject::loadReceiverSources(const std::vector<std::string>& paths,
                                              const std::string& echoOutPortName) {
    if (deleted() || paths.empty()) return;
    // Holds references to the entries, so they outlive the menu lock. The receivers are set up
    // after it is released, which leaves calls back into the model free to take it.
    std::vector<Ref<PUBMenuItem>> leaves;
    {
        std::shared_lock lk(menuLock_);
        if (!buttonMenuRep_) return;
        buttonMenuRep_->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
            if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) editable->addToArray(leaves);
        });
    }
    // Paths and leaves are paired by order and the surplus on either side is ignored: with three
    // leaves and two paths the third leaf is left as it was.
    for (size_t k = 0; k < leaves.size() && k < paths.size(); ++k) {
        auto r = leaves[k]->createBoolReceiver();
        if (!r) continue;
        r->setSrcString(paths[k]);
        r->setEnabled(true);
        r->setEchoOutPortName(echoOutPortName);
    }
}

// ---- the output pass (after every selection of a new title, with or without output)

void PopUpButtonUIObject::outputPass() {
    if (deleted()) return;
    int32_t n, i;
    std::string display;
    {
        // Both under their locks (menu first), so the position is one of the count's.
        std::shared_lock menu(menuLock_);
        std::shared_lock lk(selectedItemLock_);
        n = menuItemCount();
        // The stored position may lie beyond a menu that has shrunk: 7 with three entries becomes
        // 2. An empty menu gives -1, which the test on i below keeps from the senders.
        i = static_cast<int32_t>(std::min<int64_t>(selectedItemIndex_, int64_t(n) - 1));
        display = displayString_;
    }
    // Works on copies, after both locks are released. Senders need a selection and at least two
    // entries, while the echo goes out regardless.
    if (senderArray()->count() > 0 && i >= 0 && n >= 2) pushToSenders(i, n, display);
    echoSelection(n);
}

void PopUpButtonUIObject::pushToSenders(int32_t i, int32_t n, const std::string& display) {
    const SentValue value = PopUpSentValue{i, n, display};
    senderArray()->lockForEach([&](const Ref<DataSender>& ds) { ds->sendValue(value); });
}

void PopUpButtonUIObject::echoItems(const Title& name) {
    // Read once before the walk, so all items get the same pair of velocities even if one is
    // changed meanwhile.
    int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    std::shared_lock lk(menuLock_);
    if (!buttonMenuRep_) return;
    buttonMenuRep_->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
        if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item))
            editable->echoHierSelectItemWithTitle(name, off, on);
    });
}

void PopUpButtonUIObject::echoSelection(int32_t n) {
    Title name;
    int64_t p;
    {
        // Title and position are copied under one lock, so they describe the same selection; the
        // position is cut to the count in the same way as in outputPass.
        std::shared_lock lk(selectedItemLock_);
        name = lastSelectedItemName_;
        p = std::min<int64_t>(selectedItemIndex_, int64_t(n) - 1);
    }
    echoItems(name);
    // Unmade receivers have no source to echo to.
    const NavReceivers* made = madeNav();
    if (!made) return;
    // Divides by n - 1 so that the last entry echoes exactly 1: with n = 5, position 2 gives 0.5
    // and 4 gives 1. Fed back into floatPos, 0.5 * 5 = 2.5 picks 2 again. The first entry and no
    // selection both echo 0. When not normalized, the position itself is sent.
    if (n <= 0 || p <= 0)
        made->floatPos->echoNormalizedDouble(0);
    else if (made->floatPos->normalizedFlag())
        made->floatPos->echoNormalizedDouble(n > 1 ? double(p) / double(n - 1) : 0);
    else
        made->floatPos->echoNonNormalizedDouble(double(p));
    // index echoes the position unchanged, so -1 goes out when nothing is selected. A title is
    // echoed just when there is one.
    made->index->echoNonNormalizedDouble(double(p));
    if (name) made->itemName->echoStringVal(*name);
}

// ---- echo upkeep

void PopUpButtonUIObject::resendLastEchoMsg() {
    if (deleted()) return;
    {
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_)
            buttonMenuRep_->itemArray()->lockForEach([](const Ref<KXMenuItemRep>& item) {
                if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) editable->echoHierResendLastMsg();
            });
    }
    // These three are the receivers echoSelection writes to; the move and random triggers get no
    // resend here. Nothing is worked out anew, the last messages are repeated.
    if (const NavReceivers* made = madeNav()) {
        made->floatPos->resendLastEchoMsg();
        made->index->resendLastEchoMsg();
        made->itemName->resendLastEchoMsg();
    }
}

void PopUpButtonUIObject::setEchoNoteOnVel(int32_t velocity) {
    if (deleted()) return;
    // Limited to the MIDI range, so 200 is stored as 127 and -5 as 0. It has to be stored before
    // echoItems, which reads it back to send the current selection with the new velocity.
    echoNoteOnVel_.store(std::clamp(velocity, 0, 127));
    echoItems(lastSelectedItemName());
    refreshInspectorTables();
}

void PopUpButtonUIObject::setEchoNoteOffVel(int32_t velocity) {
    if (deleted()) return;
    echoNoteOffVel_.store(std::clamp(velocity, 0, 127));
    echoItems(lastSelectedItemName());
    refreshInspectorTables();
}

// ---- senders

Ref<DataSender> PopUpButtonUIObject::createNewSender() {
    Ref<DataSender> sender =
        createNewSenderWithTypes(MIDISenderType::NoteRange | MIDISenderType::Controller, MIDISenderType::NoteRange,
                                 DMXSenderType::ChannelValue, DMXSenderType::ChannelValue);
    // When no sender was made the tables have nothing new to show and are left alone.
    if (sender) refreshInspectorTables();
    return sender;
}

void PopUpButtonUIObject::deleteSenderAtIndex(int32_t index) {
    KXUIObject::deleteSenderAtIndex(index);
    refreshInspectorTables();
}

void PopUpButtonUIObject::senderDetailsChanged(const Ref<DataSender>&) { refreshInspectorTables(); }
