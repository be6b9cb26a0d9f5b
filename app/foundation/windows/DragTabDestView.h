#pragma once
// The tab strip along the bottom edge of a drag-tab window: one tab per panel, right-aligned
// and as wide as the titles allow, squeezed when they do not fit. A press selects the tab's
// panel; a drag moves the tab within the strip, into another window's strip, or onto empty
// space, where it is torn off into a new window. Main thread.

#include <optional>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSpriteView.h"

class DragTabWindow;
class KXSprite;

inline constexpr const char* kDragTabPasteboardType = "com.tallok.DragTabDestViewPasteboard";

// One tab of a layout: its full rectangle and the part that is drawn and takes clicks.
struct DragTabPlaceholder {
    gfx::Rect spriteRect;
    gfx::Rect visibleRect;
    bool selected = false;
    bool leftOfSelected = false;  // the selected tab or one left of it
};

class DragTabDestView : public KXSpriteView {
public:
    static Ref<DragTabDestView> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;

    // The layout of tabs with the given title widths (panel order) in the bounds.
    static std::vector<DragTabPlaceholder> layoutTabs(const std::vector<double>& titleWidths, long selected,
                                                      const gfx::Rect& bounds);
    void updateSprites() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void drawTab(const Ref<KXSprite>& sprite);
    bool isOpaque() const override { return false; }
    ui::View* hitTest(gfx::Point pointInSuperview) override;
    void tabAction(const Ref<KXSprite>& sprite);
    static bool tabDragDistanceReached(gfx::Point delta) { return std::abs(delta.x) >= 30 || std::abs(delta.y) >= 30; }

    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override { return draggingEntered(info); }
    void draggingExited() override;
    bool performDragOperation(const ui::DraggingInfo&) override { return true; }
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    // Tear-off when nobody took the drop: the panel named by the drag pasteboard goes to a new
    // window whose top-left corner is 60 left of and 15 above the end point (screen coordinates).
    void draggingSessionEnded(unsigned operation) override;
    void dragEndedAtPoint(gfx::Point endPoint, unsigned operation);

    // The drag data: a keyed archive of the dragged panel's index.
    static Value::Data dragDataForIndex(long index);
    static std::optional<long> indexFromDragData(const std::optional<Value::Data>& data);

    Ref<DragTabWindow> dragTabWindow() const { return dragTabWindow_.lock(); }
    void setDragTabWindow(const Ref<DragTabWindow>& window) { dragTabWindow_ = window; }
    bool receivingDrag() const { return receivingDrag_; }
    long dropIndex() const { return dropIndex_; }

protected:
    explicit DragTabDestView(const gfx::Rect& frame) : KXSpriteView(frame) {}
    friend struct ::ObjectFactory;

private:
    void startDrag(const Ref<KXSprite>& sprite);

    WeakRef<DragTabWindow> dragTabWindow_;
    bool receivingDrag_ = false;
    long dropIndex_ = -1;
    bool dragStarted_ = false;
    NotificationToken learnObserver_;
};
