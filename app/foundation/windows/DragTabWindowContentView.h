#pragma once
// The content view of a drag-tab window: a modular-window content view with an inspect
// button (a magnifying glass) at the left of the title bar and a close button (an X) at the
// right, which takes the selected panel out of the window. It flashes the window to point
// the user at it. Its class methods save and restore the whole set of drag-tab windows.

#include <mutex>

#include "app/foundation/windows/ModularWindowContentView.h"

class Timer;

class DragTabWindowContentView : public ModularWindowContentView {
public:
    static Ref<DragTabWindowContentView> initWithFrame(const gfx::Rect& frame);

    void generalInit() override;
    void prepareToBeDeleted() override;
    bool isDragTabContentView() const override { return true; }

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void updateSprites() override;
    void drawTitleBarSprite(const Ref<KXSprite>& sprite) override;
    void drawInspectSprite(const Ref<KXSprite>& sprite);
    void drawCloseWindowSprite(const Ref<KXSprite>& sprite);
    void inspectSpriteAction(const Ref<KXSprite>& sprite);
    void closeWindowSpriteAction(const Ref<KXSprite>& sprite);

    // Any thread: full redraws at about 0.1 s steps, the first and third lightened.
    void setNeedsFlashRedraw();
    void setFlashRedrawCount(int count);
    int flashRedrawCount() const;
    void redrawTimerMethod();

    Ref<KXSprite> inspectSprite() const;
    Ref<KXSprite> closeWindowSprite() const;
    const gfx::Path& closeWindowPath() const { return closeWindowPath_; }

    // The snapshots of every open drag-tab window, in registry order.
    static std::vector<Value> createAllWindowSnapArray();
    // Makes the open drag-tab windows match the target snapshots: pairs are moved, windows
    // the target lacks are closed, missing ones are made.
    static void loadAllWindowSnapArray(const std::vector<Value>& target);

protected:
    using ModularWindowContentView::ModularWindowContentView;
    friend struct ::ObjectFactory;

private:
    static std::vector<OpenSnapshot> openWindowSnapshots();

    mutable std::mutex spriteLock_;
    Ref<KXSprite> inspectSprite_;
    Ref<KXSprite> closeWindowSprite_;
    gfx::Path closeWindowPath_;
    mutable std::mutex flashRedrawLock_;
    Ref<Timer> flashRedrawTimer_;
    int flashRedrawCount_ = 0;
};
