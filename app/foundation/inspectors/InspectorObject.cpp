/*
 * Keeps the list of inspected objects in step with the objects' inspected state and with the
 * inspector's place in a chain. The inspect and uninspect methods edit the list under its lock,
 * then raise the refresh flag and notify the objects; the chain is left alone until refresh
 * compares the list with the membership. Copy stores an archived snapshot, both pastes read it
 * back through pastedSnapshotFor, and a success ends in a flash of the pane that a later refresh
 * clears.
 */
#include "app/foundation/inspectors/InspectorObject.h"

#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"

JEXO_REGISTER_CLASS(InspectorObject, "ObjectChainObject", [] { return InspectorObject::make(); })

namespace {
// Objects that don't adopt the protocol are passed over, so the list may hold them too. A null
// reference fails the cast and is passed over as well.
void tellInspected(const Ref<Object>& object, bool inspected) {
    if (auto inspectable = std::dynamic_pointer_cast<InspectableObjectProtocol>(object))
        inspectable->setInspected(inspected);
}
}  // namespace

// The array is made once and only its contents change afterwards, so the methods use it without a
// null check.
InspectorObject::InspectorObject() : inspectedObjects_(MutLockArray<Object>::initWithCapacity(0)) {}

Ref<InspectorObject> InspectorObject::make() { return makeElement<InspectorObject>(); }

void InspectorObject::awakeFromNib() {
    // An outlet that was never connected is null, fails the cast and is skipped.
    for (const auto& button : {closeButton_, copyButton_, pasteButton_, pasteLocalButton_})
        if (auto control = std::dynamic_pointer_cast<InspectorControlProtocol>(button))
            control->setPreventClickInspect(true);
    ObjectChainObject::awakeFromNib();
}

void InspectorObject::prepareToBeDeleted() {
    if (deleted()) return;
    // The lambda holds its own reference to the button, which keeps it alive until the main thread
    // gets to it, even if this inspector is gone by then.
    for (const auto& button : {copyButton_, pasteButton_, pasteLocalButton_})
        if (button) {
            // Buttons are views: torn down on the main thread.
            dispatch::asyncMainOrNow([button] { button->prepareToBeDeleted(); });
        }
    ObjectChainObject::prepareToBeDeleted();
}

// Makes the object the sole one inspected, unless it is listed already. With A and B listed, a
// call for C tells A and B false and then C true, while a call for B returns early and leaves A
// listed too.
void InspectorObject::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    bool already = false;
    std::vector<Ref<Object>> former;
    // The check, the copy and the replacement share one write lock, so no other thread can change
    // the list between them. The objects are told after it is released, so their setInspected may
    // read this list.
    inspectedObjects_->writeLocked([&] {
        if (inspectedObjects_->containsIdenticalPtr(object)) {
            already = true;
            return;
        }
        former = inspectedObjects_->createArrayCopy();
        inspectedObjects_->removeAllObjects();
        inspectedObjects_->addObject(object);
    });
    if (already) return;
    for (const auto& old : former) tellInspected(old, false);
    setNeedsRefresh();
    tellInspected(object, true);
}

// Extends the selection: objects listed earlier stay and are not told again.
void InspectorObject::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    inspectedObjects_->lockAddObject(object);
    setNeedsRefresh();
    tellInspected(object, true);
}

void InspectorObject::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    // An object that wasn't listed causes neither a refresh nor a callback, so calling this twice
    // for the same object is harmless.
    if (!inspectedObjects_->lockRemoveIdenticalPtr(object)) return;
    setNeedsRefresh();
    tellInspected(object, false);
}

void InspectorObject::uninspectAll() {
    if (deleted()) return;
    std::vector<Ref<Object>> former;
    // Copying and clearing under one lock means that an object added meanwhile by another thread
    // is either in the copy and gets told, or stays listed.
    inspectedObjects_->writeLocked([&] {
        former = inspectedObjects_->createArrayCopy();
        inspectedObjects_->removeAllObjects();
    });
    if (former.empty()) return;
    setNeedsRefresh();
    for (const auto& old : former) tellInspected(old, false);
}

int InspectorObject::countOfObjectsInInspector() const { return int(inspectedObjects_->lockCount()); }

Ref<Object> InspectorObject::firstInspectedObject() const { return inspectedObjects_->lockFirstObject(); }

// Acts only where list and membership disagree: 2 objects and no chain joins, 0 objects and a
// chain leaves, the other two cases return false. The workspace flag is read at joining, so
// changing it later does not move an inspector already in a chain.
bool InspectorObject::quietlyAddOrRemoveFromChainIfNecessary() {
    bool inspecting = countOfObjectsInInspector() > 0;
    bool inChain = chain() != nullptr;
    if (inspecting && !inChain) {
        auto me = selfRef<InspectorObject>();
        return workspaceInspector() ? InspectorChainManager::quietlyAddInspectorToWorkspaceChain(me)
                                    : InspectorChainManager::quietlyAddInspectorToChain(me);
    }
    if (!inspecting && inChain) return quietlyRemoveFromChain();
    return false;
}

bool InspectorObject::refresh() {
    if (deleted()) return false;
    // Cleared before the list is read: a request arriving during the work raises the flag again
    // and gets its own refresh. Clearing it at the end would lose that request.
    setNeedsRefresh(false);
    bool changed = quietlyAddOrRemoveFromChainIfNecessary();
    // Ends a flash. The pane asked for this refresh after painting its tint, and clearing the flag
    // marks it for display again, now without the tint.
    if (auto pane = std::dynamic_pointer_cast<InspectorObjectView>(objectView())) {
        if (pane->needsCopyFlashRedraw()) pane->setNeedsCopyFlashRedraw(false);
        if (pane->needsPasteFlashRedraw()) pane->setNeedsPasteFlashRedraw(false);
    }
    return changed;
}

void InspectorObject::uninspect(Object*) {
    // One pass over a copy: an object whose inspector is another one leaves that inspector
    // and, should it still be listed here, this one.
    for (const auto& object : inspectedObjects_->lockCreateArrayCopy()) {
        // An object without the protocol has no inspector to look up and leaves just this one.
        auto inspectable = std::dynamic_pointer_cast<InspectableObjectProtocol>(object);
        auto inspector = inspectable ? inspectable->inspectorInstance() : nullptr;
        if (inspector && inspector.get() != this) inspector->uninspectThisObject(object);
        uninspectThisObject(object);
    }
}

void InspectorObject::flashPane(bool copy) {
    auto pane = std::dynamic_pointer_cast<InspectorObjectView>(objectView());
    if (!pane) return;
    // The pane is held by the lambda, and its setters check for deletion when they run, so a wait
    // for the main thread does no harm.
    dispatch::asyncMainOrNow([pane, copy] {
        if (copy)
            pane->setNeedsCopyFlashRedraw();
        else
            pane->setNeedsPasteFlashRedraw();
    });
}

// Any step that fails ends the copy before the store, leaving the pasteboard entry as it was and
// the pane without a flash.
void InspectorObject::copyFirstInspectedObject() {
    auto object = firstInspectedObject();
    auto snapshotting = std::dynamic_pointer_cast<KXSnapshotProtocol>(object);
    if (!snapshotting) return;
    Value snap = snapshotting->createSnapshot();
    if (!snap.isDictionary()) return;
    auto archived = keyedarchive::archive(snap);
    if (!archived) return;
    KXPasteboard::storeObject(Value(*archived), object->className(), kPasteboardName);
    flashPane(true);
}

Value InspectorObject::pastedSnapshotFor(Object& object) {
    auto* snapshotting = dynamic_cast<KXSnapshotProtocol*>(&object);
    if (!snapshotting) return Value();
    // The class name is the key, so a snapshot is found only by an object with the class name it
    // was copied from. Missing, unreadable or non-dictionary content gives a null value, which the
    // callers test for.
    auto stored = keyedarchive::unarchiveStored(KXPasteboard::objectForKey(object.className(), kPasteboardName));
    if (!stored || !stored->isDictionary()) return Value();
    Value pasted = *stored;
    Value own = snapshotting->createSnapshot();
    // Pasting {grdFrm: A, x: 1} onto an object whose own grdFrm is B gives {grdFrm: B, x: 1}. If
    // the object has none, the key is dropped and {x: 1} remains.
    if (own.has("grdFrm"))
        pasted.set("grdFrm", own["grdFrm"]);
    else
        pasted.remove("grdFrm");
    return pasted;
}

void InspectorObject::pasteFirstInspectedObject() {
    auto object = firstInspectedObject();
    if (!object) return;
    Value pasted = pastedSnapshotFor(*object);
    if (pasted.isNull()) return;
    // The cast can't fail here: pastedSnapshotFor returns a non-null value only for an object that
    // adopts the snapshot protocol.
    std::dynamic_pointer_cast<KXSnapshotProtocol>(object)->loadSnapshot(pasted);
    flashPane(false);
}

void InspectorObject::pasteLocalFirstInspectedObject() {
    auto object = firstInspectedObject();
    if (!object) return;
    Value pasted = pastedSnapshotFor(*object);
    if (pasted.isNull()) return;
    auto inspectable = std::dynamic_pointer_cast<InspectableObjectProtocol>(object);
    // loadSnapshot is the fallback both for objects that aren't inspectable and for those that
    // answer false.
    if (!inspectable || !inspectable->loadLocalPasteSnapshot(pasted))
        std::dynamic_pointer_cast<KXSnapshotProtocol>(object)->loadSnapshot(pasted);
    flashPane(false);
}

void InspectorObject::setName(const std::string& name) {
    // The base must store the name first, because the reset reads it back through name(). Renaming
    // therefore also replaces a description set earlier.
    ObjectChainObject::setName(name);
    resetUIItemDescription();
}

void InspectorObject::setUIItemDescription(const std::string& description) {
    std::string text = description.empty() ? name() : description;
    ObjectChainObject::setUIItemDescription(text);
    for (const auto& button : {closeButton_, copyButton_, pasteButton_})
        if (auto described = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(button))
            described->setUIItemDescription(text);
}
