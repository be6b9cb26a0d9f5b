#pragma once
// The model every element box shares: the key (the host parameter's name), the title and an
// optional user label that replaces it, the frame in grid cells, the item description and the
// weakly held delegate that the kind tells when it is used. Each kind adds its controls, its
// value and its snapshot keys, and stores only a delegate that answers its "used" callback.
// Key, title, label and description are each guarded by the element's lock, held only for the
// copy, so they may be read on any thread.

#include <mutex>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

class ElementBox : public Object, public KXSnapshotProtocol, public UIItemDescriptionProtocol {
public:
    void setKey(const std::string& key);
    std::string key() const;
    void setTitle(const std::string& title);
    // The label while it is in use, else the title.
    std::string title() const;
    void setLabel(const std::string& label);
    std::string label() const;
    void setUseLabel(bool flag);
    bool useLabel() const;
    void setGridFrame(const gfx::Rect& frame);
    gfx::Rect gridFrame() const;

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

private:
    mutable std::mutex lock_;
    std::string key_, title_ = "DefaultTitle", label_, description_;
    bool useLabel_ = false;
    gfx::Rect gridFrame_;
    WeakRef<Object> delegate_;
};
