#pragma once
// The view of one mappings-window row: its label (which starts drags) and the button that
// shows the row's object in its inspector. Main thread; the row fields are guarded for the
// drag source's reads.

#include <mutex>

#include "app/control/inspectors/WorkspaceDSObject.h"
#include "app/control/inspectors/WorkspaceDSViewDragSource.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class WorkspaceDSView : public ui::View {
public:
    static Ref<WorkspaceDSView> initWithFrame(const gfx::Rect& frame);

    void refreshUIWithWorkspaceDSObject(const Ref<WorkspaceDSObject>& object);
    void toggleItemExpand();
    // Empties every inspector before a row's object is inspected (installed by the shell; until
    // then only the low-level items' inspectors are emptied).
    static Hook<void()> uninspectEverything;
    void inspectButtonUsed(Object* sender);
    // {class name: snapshot} of the row's receiver; null when it is not one of the four kinds.
    Value dsDragSourceSnapshotsDict() const;
    Ref<WorkspaceDSObject> currentObject() const;

    // Outlets.
    Ref<ui::Button> inspectButton;
    Ref<WorkspaceDSViewDragSource> textField;
    std::function<void(const Ref<WorkspaceDSObject>&)> toggleExpand;  // set by the window's controller

protected:
    using ui::View::View;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex delegateHolderLock_;
    Ref<ObjectHolder> delegateHolder_;
    Ref<WorkspaceDSObject> currentObject_;
};
