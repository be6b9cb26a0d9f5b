#pragma once
// The model every element box shares: the key (the host parameter's name), the title and an
// optional user label that replaces it, the frame in grid cells, the item description and the
// weakly held delegate that the kind tells when it is used. Each kind adds its controls, its
// value and its snapshot keys, and stores only a delegate that answers its "used" callback.
// Key, title, label and description are each guarded by the element's lock, held only for the
// copy, so they may be read on any thread. ElementBoxView shows an element: the title strip
// over a content view that holds the kind's controls.

#include <atomic>
#include <mutex>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

// What an element tells the view that shows it (any thread).
class PopUpButtonUIObject;

class ElementBoxViewProtocol {
public:
    virtual ~ElementBoxViewProtocol() = default;
    virtual void elementTitleChanged() = 0;
};

class ElementBox;

// Who stands for an element in an inspector of its own (a remote-bound control's pane): told
// when the element's inner control (its group, wheel or pad) was inspected or let go, and when
// the box was pressed (on the thread of the change; presses on the main thread).
class ElementInspectFollower {
public:
    virtual ~ElementInspectFollower() = default;
    virtual void elementInspectDidChange(ElementBox* element, bool inspected) = 0;
    virtual void elementPressed(ElementBox* element, bool shift) = 0;
};

class ElementBox : public Object, public KXSnapshotProtocol, public UIItemDescriptionProtocol {
public:
    void setKey(const std::string& key);
    std::string key() const;
    void setTitle(const std::string& title);
    // The label while it is in use, else the title.
    std::string title() const;
    void setLabel(const std::string& label);
    std::string label() const;
    // Turning the label off shows the key again: for a key of the form address "_" index (an
    // element of one value of a remote node) the address's last path component.
    void setUseLabel(bool flag);
    bool useLabel() const;
    void setGridFrame(const gfx::Rect& frame);
    gfx::Rect gridFrame() const;
    // In grid cells (width x height): at least 3 x 2, new elements 8 x 2; kinds override them.
    virtual gfx::Size minGridSize() const { return {3, 2}; }
    virtual gfx::Size initialGridSize() const { return {8, 2}; }
    // Shown vertically (taller than wide); never turned with skipBoundsRotation.
    void setVertFlag(bool flag) { vertFlag_.store(flag); }
    bool vertFlag() const { return vertFlag_.load(); }
    void setSkipBoundsRotation(bool flag) { skipBoundsRotation_.store(flag); }
    bool skipBoundsRotation() const { return skipBoundsRotation_.load(); }
    // The host parameter the element drives, and the value of a remote node; -1 for none.
    void setParameterIndex(int32_t index) { parameterIndex_.store(index); }
    int32_t parameterIndex() const { return parameterIndex_.load(); }
    void setOSCQValIndex(int32_t index) { oscqValIndex_.store(index); }
    int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    // Each kind keeps only a delegate that answers its "used" callback; the base keeps none
    // and logs.
    virtual void setDelegate(const Ref<Object>& delegate);
    // The view that shows the element (held weakly; one at a time).
    void setView(const Ref<Object>& view);
    // Held weakly; kept only when it is an ElementInspectFollower.
    void setInspectFollower(const Ref<Object>& follower);
    void tellInspectFollower(bool inspected);
    // A press on the box (or on a control that inspects nothing of its own); false when no
    // follower took it.
    bool boxPressed(bool shift);

    // "grdFrm" (the grid frame as a rectangle string, when not all zero) and "label" (while the
    // label is in use); empty once deleted.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& description) override;

protected:
    ElementBox() = default;
    // The delegate as the kind stored it; nullptr when gone.
    Ref<Object> delegateObject() const;
    void storeDelegate(const Ref<Object>& delegate);
    void tellViewTitleChanged() const;
    // For kinds whose state is one pop-up: the box's snapshot with the pop-up's own under "PUB"
    // (empty once deleted), and its load (the pop-up loads without output; a "PUB" that is not a
    // dictionary is logged for caller and skipped).
    Value createSnapshotWithPopUp(PopUpButtonUIObject& popUp);
    void loadSnapshotWithPopUp(const Value& snap, PopUpButtonUIObject& popUp, const char* caller);

private:
    mutable std::mutex lock_;
    std::string key_, title_ = "DefaultTitle", label_, description_;
    bool useLabel_ = false;
    gfx::Rect gridFrame_;
    WeakRef<Object> delegate_, view_, follower_;
    std::atomic<bool> vertFlag_{false}, skipBoundsRotation_{false};
    std::atomic<int32_t> parameterIndex_{-1}, oscqValIndex_{-1};
};
