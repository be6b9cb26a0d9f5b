#pragma once
// The view of one chain element, stacked with its siblings in the chain's view: a title bar
// with an expand/collapse toggle, the element's name and a right-aligned string, a body for
// the element's controls and a resize handle in the bottom right corner. It collapses to its
// title bar, resizes, and is dragged by its title bar to another place in its chain or into
// another chain of the same chain type. It is the format supplier of the controls inside it,
// with the chain colour family (subclasses with colours of their own override
// getRelevantColorDict and the supplier operations). Main thread; prepareToBeDeleted may run
// on any thread.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSpriteView.h"

class KXSafeString;
class KXSprite;
class ObjectChainObject;
class ThemeColorManager;

class ObjectChainObjectView : public KXSpriteView, public FormatSupplier {
public:
    static Ref<ObjectChainObjectView> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    // After the interface is connected: sizes from the bounds, the name from the element.
    virtual void awakeFromNib();
    void prepareToBeDeleted() override;
    std::string description() const override;

    // The chain colour family.
    static Ref<ColorDict> _objectChainColorDict();
    static Ref<ThemeColorManager> _objectChainColorManager();
    static Value defaultObjectChainColors();
    virtual Ref<ColorDict> getRelevantColorDict();

    std::optional<TextAttribs> textLabelAttribs() override;
    std::optional<ui::Color> bgColor() override;
    std::optional<ui::Color> bgColorAtPoint(gfx::Point point) override;
    std::optional<TableAttribs> tableAttribs() override;

    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse() const { return true; }
    bool becomeFirstResponder() override;
    void viewDidMoveToSuperview() override;
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;

    void setFrame(const gfx::Rect& frame) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void updateSprites() override;
    virtual void drawTitleBarSprite(const Ref<KXSprite>& sprite);
    virtual void drawExpandToggleSprite(const Ref<KXSprite>& sprite);
    virtual void drawResizeHandleSprite(const Ref<KXSprite>& sprite);
    virtual void titleBarSpriteAction(const Ref<KXSprite>& sprite);
    virtual void expandToggleSpriteAction(const Ref<KXSprite>& sprite);
    virtual void resizeSpriteAction(const Ref<KXSprite>& sprite);
    void redrawNotification();

    Ref<ObjectChainObject> object() const { return object_.lock(); }
    // Outlet, connected by the element's interface.
    void setObject(const Ref<ObjectChainObject>& element) { object_ = element; }
    const Ref<KXSafeString>& objectNameString() const { return objectNameString_; }
    const Ref<KXSafeString>& rightJustifiedString() const { return rightJustifiedString_; }
    // nullopt stands for nil (always stored and redisplayed).
    void setRightJustifiedStringTitle(const std::optional<std::string>& title);
    // The title bar takes the element's name again (it was read when the pane was made).
    void showElementName();

    bool collapsedFlag() const { return collapsedFlag_; }
    void setCollapsedFlag(bool flag);
    bool autoCollapsed() const { return autoCollapsed_; }
    void setAutoCollapsed(bool flag) { autoCollapsed_ = flag; }
    gfx::Size minSize() const { return minSize_.get(); }
    void setMinSize(gfx::Size size) { minSize_.set(size); }
    gfx::Size expandedSize() const { return expandedSize_.get(); }
    void setExpandedSize(gfx::Size size) { expandedSize_.set(size); }
    int32_t barHeight() const { return barHeight_; }
    Ref<KXSprite> expandToggleSprite() const { return expandToggleSprite_.lock(); }
    Ref<KXSprite> titleBarSprite() const { return titleBarSprite_.lock(); }
    Ref<KXSprite> resizeHandleSprite() const { return resizeHandleSprite_.lock(); }
    const gfx::Path& collapsedPath() const { return collapsedPath_; }
    const gfx::Path& expandedPath() const { return expandedPath_; }
    const gfx::Path& resizePath() const { return resizePath_; }
    bool allowDrop() const { return allowDrop_; }
    void setAllowDrop(bool flag) { allowDrop_ = flag; }
    bool forceCopyOnDrag() const { return forceCopyOnDrag_; }
    void setForceCopyOnDrag(bool flag) { forceCopyOnDrag_ = flag; }
    bool processingDrop() const { return processingDrop_; }
    bool dragTopFlag() const { return dragTopFlag_; }
    bool startedDrag() const { return startedDrag_; }

    // Dragging source: the one type (the chain type of the element's chain's manager) and the
    // operations offered within the application (copy or move) and outside it (none).
    std::vector<std::string> writableTypes() const;
    unsigned sourceOperationMask(bool local) const;
    // Whether the pointer has moved far enough from the press to start a drag.
    static bool dragDistanceReached(gfx::Point delta) { return std::abs(delta.x) + std::abs(delta.y) > 15; }

    unsigned draggingEntered(const ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const ui::DraggingInfo& info) override { return draggingEntered(info); }
    void draggingExited() override;
    void draggingSessionEnded(unsigned operation) override;
    bool performDragOperation(const ui::DraggingInfo&) override { return true; }
    void concludeDragOperation(const ui::DraggingInfo& info) override;

protected:
    explicit ObjectChainObjectView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // Text attributes of the title bar from the colour dictionary.
    void applyTitleBarFonts();
    void stopObserving();
    void startDrag();
    void observe(const std::string& name);

private:
    WeakRef<ObjectChainObject> object_;
    Ref<KXSafeString> objectNameString_;
    Ref<KXSafeString> rightJustifiedString_;
    bool collapsedFlag_ = false;
    bool autoCollapsed_ = false;
    LockedValue<gfx::Size> minSize_, expandedSize_;
    int32_t barHeight_ = 15;
    WeakRef<KXSprite> expandToggleSprite_, titleBarSprite_, resizeHandleSprite_;
    gfx::Path collapsedPath_, expandedPath_, resizePath_;
    bool allowDrop_ = true;
    bool forceCopyOnDrag_ = false;
    bool startedDrag_ = false;
    bool processingDrop_ = false;
    bool dragTopFlag_ = false;
    std::mutex observerLock_;
    std::vector<NotificationToken> observers_;
};
