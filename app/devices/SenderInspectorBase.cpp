/*
 * Keeps a sender inspector, its tab view and the senders' inspected flags in step. The inspect and
 * uninspect overrides let InspectorObject change its list first and then update the flags of the
 * senders concerned. refresh carries the single inspected sender into the tab view and, through
 * showSender, into the subclass's controls, while tabViewUsed carries a chosen tab back into the
 * sender's type. Both use refreshing_, so that a tab selected by refresh is not written back to
 * the sender.
 */
#include "app/devices/SenderInspectorBase.h"

namespace {
void mark(const Ref<Object>& obj, bool on) {
    // Inspected objects that are not senders have no such flag and are passed over.
    if (auto s = std::dynamic_pointer_cast<MIDIOSCDMXSender>(obj)) s->setInspected(on);
}
}  // namespace

int SenderInspectorBase::intValueOf(Object* control) {
    auto c = dynamic_cast<ui::Control*>(control);
    return c ? c->intValue() : 0;
}

ui::ControlState SenderInspectorBase::stateOf(Object* control) {
    auto b = dynamic_cast<ui::Button*>(control);
    return b ? b->state() : ui::ControlState::Mixed;
}

int SenderInspectorBase::Matrix::selectedRow() const {
    for (int r = 0; r < 2; ++r)
        if (rows[r] && rows[r]->state() == ui::ControlState::On) return r;
    return -1;
}

void SenderInspectorBase::Matrix::selectRow(int row) {
    // Setting both buttons keeps the choice exclusive; a row other than 0 or 1 turns both off.
    for (int r = 0; r < 2; ++r)
        if (rows[r]) rows[r]->setState(r == row ? ui::ControlState::On : ui::ControlState::Off);
}

void SenderInspectorBase::Matrix::setHidden(bool hidden) {
    for (auto& b : rows)
        if (b) b->setHidden(hidden);
}

int SenderInspectorBase::Matrix::rowOf(const Object* control) const {
    for (int r = 0; r < 2; ++r)
        if (rows[r].get() == control) return r;
    return -1;
}

void SenderInspectorBase::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    // Copied before the base class changes the list, since the senders it drops could not be found
    // there afterwards.
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::inspectThisObject(object);
    // The object itself is skipped, so inspecting the same sender again does not switch its flag
    // off and on.
    for (const auto& old : former)
        if (old != object) mark(old, false);
    mark(object, true);
}

void SenderInspectorBase::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::inspectThisObjectToo(object);
    mark(object, true);
}

void SenderInspectorBase::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::uninspectThisObject(object);
    mark(object, false);
}

void SenderInspectorBase::uninspectAll() {
    if (deleted()) return;
    auto former = inspectedObjects()->lockCreateArrayCopy();
    InspectorObject::uninspectAll();
    for (const auto& old : former) mark(old, false);
}

void SenderInspectorBase::awakeFromNib() {
    if (tabView) {
        tabView->setPreventClickInspect(true);
        tabView->setAction(ui::Action::bind(selfRef<SenderInspectorBase>(), &SenderInspectorBase::tabViewUsed));
    }
    InspectorObject::awakeFromNib();
    // The interface's controls take the description given before they existed.
    setUIItemDescription(uiItemDescription());
}

void SenderInspectorBase::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (tabView) tabView->setUIItemDescription(uiItemDescription() + ", Tab View");
}

bool SenderInspectorBase::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    if (countOfObjectsInInspector() != 1 || !tabView) return changed;
    auto s = firstSenderOf<MIDIOSCDMXSender>();
    if (!s) return changed;
    refreshing_ = true;
    // The walk ends at the first index with type 0. In the OSC inspector tabs 0 to 5 give 1, 2, 4,
    // 8, 16 and 32, so a sender of type 4 selects tab 2.
    for (int i = 0; senderTypeForTab(i) != 0; ++i)
        if (senderTypeForTab(i) == s->senderType()) tabView->selectTabViewItemAtIndex(i);
    showSender(*s);
    tabView->setButtonEnableMask(s->supportedTypesMask());
    refreshing_ = false;
    return changed;
}

void SenderInspectorBase::tabViewUsed(Object*) {
    auto s = firstSenderOf<MIDIOSCDMXSender>();
    if (!s || !tabView || refreshing_) return;
    const int index = tabView->selectedTabViewIndex();
    const int32_t type = index >= 0 ? senderTypeForTab(index) : 0;
    // The sender is left alone when the tab already stands for its type.
    if (type != 0 && s->senderType() != type) s->setSenderType(type);
}
