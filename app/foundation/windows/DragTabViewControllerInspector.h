#pragma once
// Showing a panel that is in no window: the inspector that embeds the panel's content view in
// its container (a workspace pane that always shows exactly one panel), and the pane view
// whose title bar carries the button that moves the inspected panel into a window.

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/inspectors/InspectorObjectView.h"

class DragTabViewControllerInspector : public InspectorObject {
public:
    static Ref<DragTabViewControllerInspector> make() { return makeElement<DragTabViewControllerInspector>(); }

    bool refresh() override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    Ref<ui::View> containerView() const { return containerView_.lock(); }
    // Outlet.
    void setContainerView(const Ref<ui::View>& view) { containerView_ = view; }
    // The interface of a panel inspector, for the subclasses' interfaces too.
    static std::vector<Ref<Object>> buildInterface(const Ref<Object>& owner);

protected:
    DragTabViewControllerInspector() { setWorkspaceInspector(true); }
    friend struct ::ObjectFactory;

private:
    WeakRef<ui::View> containerView_;
};

class DragTabViewInspectorView : public InspectorObjectView {
public:
    static Ref<DragTabViewInspectorView> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;
    void drawNewWindowSprite(const Ref<KXSprite>& sprite);
    void newWindowSpriteAction(const Ref<KXSprite>& sprite);
    bool drawsNewWindowSprite() const { return drawNewWindowSprite_; }
    void setDrawNewWindowSprite(bool flag) { drawNewWindowSprite_ = flag; }
    Ref<KXSprite> openInNewWindowSprite() const { return openInNewWindowSprite_.lock(); }
    const gfx::Path& openInNewWindowPath() const { return openInNewWindowPath_; }
    // Moves the inspected panel into a window (the button's press).
    void openInNewWindow();

protected:
    using InspectorObjectView::InspectorObjectView;
    friend struct ::ObjectFactory;

private:
    bool drawNewWindowSprite_ = true;
    WeakRef<KXSprite> openInNewWindowSprite_;
    gfx::Path openInNewWindowPath_;
};
