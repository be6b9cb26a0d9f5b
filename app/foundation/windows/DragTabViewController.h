#pragma once
// The base of every panel that lives as a tab of a drag-tab window. A panel owns one content
// view from the interface named like its class, shown in at most one place: as the selected
// tab of a window or inside its inspector. A boolean receiver lets hardware select its tab.
// Its window membership, tab index and selection and its last window frame are part of its
// snapshot. The tab title may be set from any thread; window and view work happens on the
// main thread.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/windows/DragTabReceiver.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Object.h"
#include "platform/ui/InterfaceRegistry.h"

namespace ui {
class View;
}
class DragTabWindow;
class InspectorObject;
class KXSprite;

class DragTabViewController : public Object,
                              public KXSnapshotProtocol,
                              public DragTabReceiverDelegate,
                              public ui::InterfaceAwakable {
public:
    // A new panel of class T with its interface loaded (main thread).
    template <class T, class... Args>
    static Ref<T> makePanel(Args&&... args) {
        Ref<T> panel = makeObject<T>(std::forward<Args>(args)...);
        static_cast<DragTabViewController&>(*panel).finishInit();
        return panel;
    }
    static Ref<DragTabViewController> make() { return makePanel<DragTabViewController>(); }
    ~DragTabViewController() override;

    std::string description() const override;
    void awakeFromNib() override {}
    // Tears the receiver down and takes the panel out of its window (on the main thread).
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Ascending by desired index; 1 for no other panel.
    int desiredIndexCompare(const DragTabViewController* other) const;
    // After the panel left its window through the close button or a snapshot without window.
    virtual void postCloseWindowCallback() {}

    // The inspector that shows panels of this class when they are in no window (nullptr: none).
    virtual Ref<InspectorObject> inspectorInstance() const { return nullptr; }
    // Panels of layers answer true (they are not inspected again on leaving the inspector).
    virtual bool isLayerPanel() const { return false; }

    void boolReceiverValueReceived(DragTabReceiver& receiver, bool value) override;
    void boolReceiverToggleReceived(DragTabReceiver& receiver) override;
    void boolReceiverValReceivedButNoActionTaken(DragTabReceiver& receiver) override;

    std::string controllerTabTitle() const;
    // Any thread: stored at once; the window's strip and title follow on the main thread.
    virtual void setControllerTabTitle(const std::string& title);
    virtual std::string controllerWindowTitle() const { return controllerTabTitle(); }

    int32_t desiredIndex() const { return desiredIndex_.load(); }
    void setDesiredIndex(int32_t index) { desiredIndex_.store(index); }
    Ref<DragTabWindow> dragTabWindow() const;
    void setDragTabWindow(const Ref<DragTabWindow>& window);
    // A panel whose views are made on first use makes them here; its window and the inspector
    // call it before they show it, whichever road brought it there (main thread).
    virtual void ensurePanel() {}
    Ref<ui::View> contentView() const { return contentView_.lock(); }
    // Outlet, connected by the interface.
    void setContentView(const Ref<ui::View>& view) { contentView_ = view; }
    gfx::Size minViewSize() const { return minViewSize_.get(); }
    void setMinViewSize(gfx::Size s) { minViewSize_.set(s); }
    gfx::Size defaultViewSize() const { return defaultViewSize_.get(); }
    void setDefaultViewSize(gfx::Size s) { defaultViewSize_.set(s); }
    Ref<KXSprite> tabSprite() const;
    void setTabSprite(const Ref<KXSprite>& sprite);
    Ref<DragTabReceiver> tabSpriteReceiver() const;
    bool restoreWin() const { return restoreWin_.load(); }
    void setRestoreWin(bool f) { restoreWin_.store(f); }
    bool restoreContent() const { return restoreContent_.load(); }
    void setRestoreContent(bool f) { restoreContent_.store(f); }
    bool inspectButtonVisibility() const { return inspectButtonVisibility_; }
    gfx::Rect lastWinFrame() const { return lastWinFrame_.get(); }
    void setLastWinFrame(const gfx::Rect& r) { lastWinFrame_.set(r); }

protected:
    DragTabViewController();
    friend struct ::ObjectFactory;
    // Loads the interface and makes the receiver (after construction).
    void finishInit();

    bool inspectButtonVisibility_ = false;  // subclasses set it in their constructor

private:
    void selectInWindow(DragTabReceiver& receiver);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> restoreWin_{true};
    std::atomic<bool> restoreContent_{true};
    std::atomic<int32_t> desiredIndex_{-1};
    mutable std::mutex fieldLock_;  // dragTabWindow_, tabSprite_, tabSpriteReceiver_
    WeakRef<DragTabWindow> dragTabWindow_;
    WeakRef<KXSprite> tabSprite_;
    Ref<DragTabReceiver> tabSpriteReceiver_;
    std::vector<Ref<Object>> nibTopLevelObjects_;
    WeakRef<ui::View> contentView_;
    LockedValue<gfx::Size> minViewSize_, defaultViewSize_;
    mutable std::mutex tabTitleLock_;
    std::string controllerTabTitle_ = "nil title";
    LockedValue<gfx::Rect> lastWinFrame_;
};
