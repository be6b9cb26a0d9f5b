#pragma once
// The base of every inspector pane: a chain element that keeps the objects it inspects
// (compared by identity), joins the inspector chain (or the workspace chain) when it inspects
// something and leaves it when it inspects nothing. Inspect requests may come from any thread
// and only mark the inspector; the inspector chain manager's 0.1 s tick calls refresh on the
// main thread. Copy, paste and paste-local move the first inspected object's snapshot through
// the internal pasteboard "copypasta", keyed by the object's class name.

#include <atomic>
#include <optional>

#include "app/foundation/chains/ObjectChainObject.h"
#include "platform/basics/MutLockArray.h"

class InspectorObject;

// Adopted by inspectable objects: the class's one inspector and the inspected look.
class InspectableObjectProtocol {
public:
    virtual ~InspectableObjectProtocol() = default;
    virtual Ref<InspectorObject> inspectorInstance() const = 0;
    virtual void setInspected(bool inspected) {}
    virtual bool inspected() const { return false; }
    // Paste-local: loads the snapshot the object's local way and answers true, or answers
    // false when the object has none (then loadSnapshot is used).
    virtual bool loadLocalPasteSnapshot(const Value& snap) { return false; }
};

// Adopted by the controls used as an inspector's buttons.
class InspectorControlProtocol {
public:
    virtual ~InspectorControlProtocol() = default;
    virtual void setPreventClickInspect(bool prevent) = 0;
};

// A workspace pane that wants a call once per rendered frame (at most 20 a second).
class InspectorRenderCallbackProtocol {
public:
    virtual ~InspectorRenderCallbackProtocol() = default;
    virtual void inspectorRenderCallback() = 0;
};

class InspectorObject : public ObjectChainObject {
public:
    static Ref<InspectorObject> make();

    void awakeFromNib() override;
    void prepareToBeDeleted() override;
    bool isInspector() const override { return true; }

    virtual void inspectThisObject(const Ref<Object>& object);
    virtual void inspectThisObjectToo(const Ref<Object>& object);
    virtual void uninspectThisObject(const Ref<Object>& object);
    virtual void uninspectAll();
    int countOfObjectsInInspector() const;
    Ref<Object> firstInspectedObject() const;
    const Ref<MutLockArray<Object>>& inspectedObjects() const { return inspectedObjects_; }

    // Joins or leaves its chain; true when it did. Main thread (the manager's tick).
    virtual bool refresh();
    virtual bool quietlyAddOrRemoveFromChainIfNecessary();

    virtual void copyFirstInspectedObject();
    virtual void pasteFirstInspectedObject();
    void pasteLocalFirstInspectedObject();
    void copyButtonUsed(Object*) { copyFirstInspectedObject(); }
    void pasteButtonUsed(Object*) { pasteFirstInspectedObject(); }
    void pasteLocalButtonUsed(Object*) { pasteLocalFirstInspectedObject(); }
    // The close button: every inspected object leaves its inspector.
    void uninspect(Object* sender);

    bool needsRefresh() const { return needsRefresh_.load(std::memory_order_acquire); }
    void setNeedsRefresh(bool flag) { needsRefresh_.store(flag, std::memory_order_release); }
    void setNeedsRefresh() { setNeedsRefresh(true); }
    bool workspaceInspector() const { return workspaceInspector_.load(std::memory_order_acquire); }
    void setWorkspaceInspector(bool flag) { workspaceInspector_.store(flag, std::memory_order_release); }

    void setName(const std::string& name) override;
    // nullopt: the inspector's name. Given to the element and the close, copy and paste buttons.
    void setUIItemDescription(const std::string& description) override;
    void resetUIItemDescription() { setUIItemDescription(name()); }

    // Outlets.
    void setCloseButton(const Ref<Object>& b) { closeButton_ = b; }
    void setCopyButton(const Ref<Object>& b) { copyButton_ = b; }
    void setPasteButton(const Ref<Object>& b) { pasteButton_ = b; }
    void setPasteLocalButton(const Ref<Object>& b) { pasteLocalButton_ = b; }

    static constexpr const char* kPasteboardName = "copypasta";

protected:
    InspectorObject();
    friend struct ::ObjectFactory;
    // The pasted state with the object's own "grdFrm" kept; null when there is nothing to paste.
    Value pastedSnapshotFor(Object& object);
    void flashPane(bool copy);

private:
    Ref<MutLockArray<Object>> inspectedObjects_;
    std::atomic<bool> needsRefresh_{false};
    std::atomic<bool> workspaceInspector_{false};
    Ref<Object> closeButton_, copyButton_, pasteButton_, pasteLocalButton_;
};
