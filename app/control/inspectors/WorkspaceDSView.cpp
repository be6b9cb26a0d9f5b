/*
 * Builds one row from a label and an inspect button, and turns the row's object into label text,
 * an inspection or a drag. refreshUIWithWorkspaceDSObject stores the object and its holder under
 * delegateHolderLock_, and the click, inspect and drag paths start from those two fields. For a
 * drag, the label records the press point, asks its row view for the receiver's snapshot, writes
 * that to the pasteboard and then starts the session. The session callbacks move and hide the
 * shared drag window.
 */
#include "app/control/inspectors/WorkspaceDSView.h"

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/ui/Image.h"

namespace {
// The receiver kind's class name, or "".
std::string receiverClassName(const Ref<Object>& o) {
    // The empty result doubles as the test for "not a receiver": refreshUIWithWorkspaceDSObject
    // blocks drags on it and dsDragSourceSnapshotsDict answers null.
    if (std::dynamic_pointer_cast<FloatNodeReceiver>(o)) return "FloatNodeReceiver";
    if (std::dynamic_pointer_cast<BoolNodeReceiver>(o)) return "BoolNodeReceiver";
    if (std::dynamic_pointer_cast<StringNodeReceiver>(o)) return "StringNodeReceiver";
    if (std::dynamic_pointer_cast<ColorNodeReceiver>(o)) return "ColorNodeReceiver";
    return "";
}
}  // namespace

Hook<void()> WorkspaceDSView::uninspectEverything{"WorkspaceDSView::uninspectEverything"};

Ref<WorkspaceDSView> WorkspaceDSView::initWithFrame(const gfx::Rect& frame) {
    auto v = makeObject<WorkspaceDSView>(frame);
    // For a frame 200 wide the label spans 0 to 176 and the button 178 to 198, which leaves a gap
    // of 2 on both sides of the button.
    v->textField = WorkspaceDSViewDragSource::initWithFrame(gfx::Rect(0, 0, frame.size.width - 24, frame.size.height));
    // The link back is a raw pointer, so it makes no reference cycle with textField.
    v->textField->view = v.get();
    v->addSubview(v->textField);
    v->inspectButton = ui::Button::buttonWithTitle("i", ui::Action::bind(v, &WorkspaceDSView::inspectButtonUsed));
    v->inspectButton->setFrame(gfx::Rect(frame.size.width - 22, 0, 20, frame.size.height));
    v->addSubview(v->inspectButton);
    return v;
}

Ref<WorkspaceDSObject> WorkspaceDSView::currentObject() const {
    std::lock_guard lk(delegateHolderLock_);
    return currentObject_;
}

void WorkspaceDSView::refreshUIWithWorkspaceDSObject(const Ref<WorkspaceDSObject>& object) {
    Ref<Object> o;
    {
        // Both fields change under one lock, so a reader sees a holder and an object of the same
        // row. The strong reference o lets the label and button be updated after the lock is
        // released.
        std::lock_guard lk(delegateHolderLock_);
        delegateHolder_ = object ? object->delegate() : nullptr;
        currentObject_ = object;
        o = delegateHolder_ ? delegateHolder_->object() : nullptr;
    }
    if (textField) {
        textField->setPreventDrag(receiverClassName(o).empty());
        std::string text;
        // The delegate's description wins over the object's name; with no object the label is
        // emptied.
        if (object) text = object->delegateDescription().value_or(object->name());
        textField->setStringValue(text);
    }
    if (inspectButton) inspectButton->setHidden(!object || !object->inspectDelegateButtonVisibility());
}

void WorkspaceDSView::toggleItemExpand() {
    // currentObject() has released the lock when the callback runs, so the callback can refresh
    // this row without deadlocking on the non-recursive mutex.
    if (toggleExpand) toggleExpand(currentObject());
}

void WorkspaceDSView::inspectButtonUsed(Object*) {
    Ref<Object> o;
    {
        std::lock_guard lk(delegateHolderLock_);
        o = delegateHolder_ ? delegateHolder_->object() : nullptr;
    }
    // Tested before anything is emptied, so a row that can't be inspected leaves the open
    // inspectors as they are.
    if (!o || !WorkspaceDSObject::canInspect(o)) return;
    uninspectEverything();
    appservices::uninspectLowLevelUIItems();
    FloatNodeReceiver::uninspectAll();
    BoolNodeReceiver::uninspectAll();
    StringNodeReceiver::uninspectAll();
    ColorNodeReceiver::uninspectAll();
    WorkspaceDSObject::inspect(o);
}

Value WorkspaceDSView::dsDragSourceSnapshotsDict() const {
    Ref<Object> o;
    {
        std::lock_guard lk(delegateHolderLock_);
        o = delegateHolder_ ? delegateHolder_->object() : nullptr;
    }
    const std::string name = receiverClassName(o);
    auto r = std::dynamic_pointer_cast<KXNodeReceiver>(o);
    if (name.empty() || !r) return {};
    Value snap = r->createSnapshot();
    // Without a dictionary snapshot the result is null, which writeDragToPasteboard takes as
    // nothing to drag.
    if (!snap.isDictionary()) return {};
    Value dict;
    dict.set(name, snap);
    return dict;
}

// ---- the row's label

Ref<WorkspaceDSViewDragSource> WorkspaceDSViewDragSource::initWithFrame(const gfx::Rect& frame) {
    return makeLabel<WorkspaceDSViewDragSource>(frame);
}

void WorkspaceDSViewDragSource::mouseDown(const ui::Event& e) {
    // Kept in the label's own coordinates, the same conversion that mouseDragged compares against.
    mouseDownLoc_ = convertPointFromView(e.locationInWindow, nullptr);
}

void WorkspaceDSViewDragSource::mouseUp(const ui::Event&) {
    if (view) view->toggleItemExpand();
}

bool WorkspaceDSViewDragSource::writeDragToPasteboard(ui::Pasteboard& pb) const {
    if (!view) return false;
    Value dict = view->dsDragSourceSnapshotsDict();
    if (!dict.isDictionary() || dict.empty()) return false;
    // The dictionary holds a single entry, receiver name to snapshot. The bindings refer into
    // dict, so it must outlive their use.
    const auto& [name, snap] = *dict.asDictionary().begin();
    auto data = dragpayloads::encodeDataSource(name, snap);
    if (!data) return false;
    // Cleared after encoding has succeeded, so a row without drag data leaves the pasteboard's
    // contents in place.
    pb.clearContents();
    pb.declareTypes({dragpayloads::kDataSourceDragType});
    return pb.setData(*data, dragpayloads::kDataSourceDragType);
}

void WorkspaceDSViewDragSource::mouseDragged(const ui::Event& e) {
    if (preventDrag_ || !view) return;
    // A drag event at the press point doesn't start a session.
    if (convertPointFromView(e.locationInWindow, nullptr) == mouseDownLoc_) return;
    auto pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!writeDragToPasteboard(*pb)) return;
    dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationEvery);
}

void WorkspaceDSViewDragSource::draggingSessionMovedToPoint(gfx::Point screenPoint) {
    DataSourceDragWin::mainDataSourceDragWin()->dragMovedTo(screenPoint,
                                                            views::displayCoordsOfLocalPoint(this, mouseDownLoc_));
}

void WorkspaceDSViewDragSource::draggingSessionEnded(unsigned) { DataSourceDragWin::mainDataSourceDragWin()->hide(); }
