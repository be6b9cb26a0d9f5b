#pragma once
// The content view of every modular window. It draws the window frame with sprites: a title
// bar 15 points high along the top with the title, a bar along the bottom, border strips on
// the left, right and bottom edges and a resize corner. Dragging the bars or borders moves the
// window and dragging the corner resizes it, snapping to other modular windows' edges (Command
// at the press takes the windows stacked below along, Option every window snapped to it). It
// collapses the window to its title bar, describes the window's place in a snapshot and is the
// format supplier of the controls inside the window (the window colour family).
//
// Class-level state: the registry of live content views (in order of creation), the window
// colour dictionary with its "locked" and "unlocked" sets, its colour manager, and the switch
// that keeps windows on the primary screen. Main thread.

#include <atomic>
#include <mutex>
#include <vector>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXSpriteView.h"

class KXSafeString;
class KXSprite;
class ThemeColorManager;
namespace ui {
class Window;
}

class ModularWindowContentView : public KXSpriteView, public KXSnapshotProtocol, public FormatSupplier {
public:
    static Ref<ModularWindowContentView> initWithFrame(const gfx::Rect& frame);

    // Class-level state.
    static const Ref<MutLockArray<ModularWindowContentView>>& _modWinContentViewArray();
    static Ref<ColorDict> _windowColorDict();
    static Ref<ThemeColorManager> _modWinColorManager();
    static Value defaultWindowColors();
    static bool lockWindowsToMainScreen();
    static void setLockWindowsToMainScreen(bool flag);
    // The move rule of moveRectSoWithinScreen with a fixed menu-bar height of 22.
    static gfx::Rect moveRectSoWithinScreen(const gfx::Rect& r, const gfx::Rect& screen);
    static constexpr double kMenuBarHeight = 22;
    static constexpr double kBarHeight = 15;

    void generalInit() override;
    void awakeFromNib();
    void prepareToBeDeleted() override;
    std::string description() const override;
    // True for the content views of drag-tab windows (window-set restore uses only those).
    virtual bool isDragTabContentView() const { return false; }

    // {"frm": top-left frame, "clps": YES and "exSz" while collapsed}.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    Ref<ColorDict> getRelevantColorDict();
    std::optional<TextAttribs> textLabelAttribs() override;
    std::optional<ui::Color> bgColor() override;
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return bgColor(); }
    std::optional<TableAttribs> tableAttribs() override;
    std::optional<ui::Color> backgroundColor() { return bgColor(); }
    std::optional<ui::Color> titleBarColor();
    std::optional<ui::Color> frameColor() { return titleBarColor(); }

    bool acceptsFirstResponder() const override { return true; }
    bool isOpaque() const override { return false; }
    void mouseDown(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void setFrame(const gfx::Rect& frame) override;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void updateSprites() override;
    void redrawNotification();
    virtual void drawTitleBarSprite(const Ref<KXSprite>& sprite);
    void drawResizeHandleSprite(const Ref<KXSprite>& sprite);
    void drawBorderSprite(const Ref<KXSprite>& sprite);
    // The text the title bar shows: the size while the resize corner is dragged, else the title.
    Ref<KXSafeString> titleBarText() const;

    // Moving, resizing and snapping.
    void moveSpriteAction(const Ref<KXSprite>& sprite);
    void resizeSpriteAction(const Ref<KXSprite>& sprite);
    gfx::Rect snapRectForLeftSprite() const;
    gfx::Rect snapRectForRightSprite() const;
    gfx::Rect snapRectForTopSprite() const;
    gfx::Rect snapRectForBottomSprite() const;
    void addWindowsSnappedToMyBottomToThisArray(std::vector<Ref<ModularWindowContentView>>& array);
    void addWindowsSnappedToMeToThisArray(std::vector<Ref<ModularWindowContentView>>& array, bool callRecursively);
    // A move of the window to the frame the pointer asks for, snapped to the candidates.
    gfx::Rect snappedMoveFrame(gfx::Point delta) const;
    gfx::Rect snappedResizeFrame(gfx::Point delta) const;
    const Ref<MutLockArray<ModularWindowContentView>>& draggedWindows() const { return draggedWindows_; }

    void setWindow(const Ref<ui::Window>& window) { window_ = window; }
    Ref<ui::Window> contentWindow() const { return window_.lock(); }
    bool collapsedFlag() const { return collapsedFlag_; }
    void setCollapsedFlag(bool flag);
    const Ref<KXSafeString>& titleString() const { return titleString_; }
    const Ref<KXSafeString>& sizeString() const { return sizeString_; }
    gfx::Rect screenFrame() const { return screenFrame_; }
    void screenChangeNotification();
    gfx::Rect moveRectSoWithinScreen(const gfx::Rect& r) const { return moveRectSoWithinScreen(r, screenFrame_); }
    gfx::Rect clipRectSoWithinScreen(const gfx::Rect& r) const { return r.intersection(screenFrame_); }

    gfx::Size minSize() const { return minSize_.get(); }
    void setMinSize(gfx::Size size) { minSize_.set(size); }
    gfx::Size expandedSize() const { return expandedSize_.get(); }
    void setExpandedSize(gfx::Size size) { expandedSize_.set(size); }
    Ref<KXSprite> titleBarSprite() const { return titleBarSprite_.lock(); }
    Ref<KXSprite> resizeHandleSprite() const { return resizeHandleSprite_.lock(); }
    Ref<KXSprite> bottomTitleBarSprite() const { return bottomTitleBarSprite_; }
    Ref<KXSprite> leftBorderSprite() const { return leftBorderSprite_.lock(); }
    Ref<KXSprite> rightBorderSprite() const { return rightBorderSprite_.lock(); }
    Ref<KXSprite> bottomBorderSprite() const { return bottomBorderSprite_.lock(); }

    // Layout matching of window snapshots (see the window-set restore). With dragTabOnly only
    // the content views of drag-tab windows are considered.
    static Ref<ModularWindowContentView> findViewMatchingSnapshot(const Value& snap, bool dragTabOnly = false);
    static void applySnapshotToWindowMatchingSnap(const Value& apply, const Value& match, bool dragTabOnly = false);
    // An open window's content view and its present snapshot. The level matches pair each open
    // view with at most one saved snapshot and each snapshot with at most one view, load the
    // snapshot into its own view, and leave only the unpaired entries in both lists.
    struct OpenSnapshot {
        Ref<ModularWindowContentView> view;
        Value snap;
    };
    static void findFirstLevelMatches(std::vector<OpenSnapshot>& now, std::vector<Value>& later);
    static void findSecondLevelMatches(std::vector<OpenSnapshot>&, std::vector<Value>&) {}
    static void findThirdLevelMatches(std::vector<OpenSnapshot>& now, std::vector<Value>& later);
    // The rectangle a snapshot is matched by: "frm" with "exSz" as size while collapsed.
    static gfx::Rect matchRectOfSnapshot(const Value& snap);
    // The third-level score of a current and a saved rectangle (never positive; a zero area
    // gives the lowest finite score).
    static float matchScore(const gfx::Rect& now, const gfx::Rect& later);

protected:
    explicit ModularWindowContentView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // Runs the action on the main thread whenever the notification is posted.
    void observe(const std::string& name, void (ModularWindowContentView::*action)());
    // The sprite's rectangle in screen coordinates, along the window's edges.
    gfx::Rect screenRectOf(const Ref<KXSprite>& sprite) const;
    std::vector<Ref<ModularWindowContentView>> snapCandidates() const;
    void setWindowFrame(const gfx::Rect& frame, bool display) const;

private:
    WeakRef<ui::Window> window_;
    gfx::Rect screenFrame_;
    bool collapsedFlag_ = false;
    LockedValue<gfx::Size> minSize_, expandedSize_;
    WeakRef<KXSprite> titleBarSprite_;
    Ref<KXSprite> bottomTitleBarSprite_;
    WeakRef<KXSprite> resizeHandleSprite_;
    gfx::Path resizePath_;
    Ref<KXSafeString> titleString_, sizeString_;
    WeakRef<KXSprite> leftBorderSprite_, rightBorderSprite_, bottomBorderSprite_;
    Ref<MutLockArray<ModularWindowContentView>> draggedWindows_;
    std::mutex observerLock_;
    std::vector<NotificationToken> observers_;
};

// The window-level fallback format supplier: window formats for controls that no other
// supplier encloses.
class WinFormatSupplierView : public ui::View, public FormatSupplier {
public:
    static Ref<WinFormatSupplierView> initWithFrame(const gfx::Rect& frame);
    Ref<ColorDict> getRelevantColorDict() { return ModularWindowContentView::_windowColorDict()->subset("unlocked"); }
    std::optional<TextAttribs> textLabelAttribs() override;
    std::optional<ui::Color> bgColor() override;
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return bgColor(); }
    std::optional<TableAttribs> tableAttribs() override;
    bool isWindowFormatSupplier() const override { return true; }

protected:
    explicit WinFormatSupplierView(const gfx::Rect& frame) : ui::View(frame) {}
    friend struct ::ObjectFactory;
};

// The editor of the window colours; it edits the "locked" set while its locked button is on
// (shown value 1), otherwise the "unlocked" set that the windows draw with.
class ModularWindowColorManager : public ThemeColorManager {
public:
    static Ref<ModularWindowColorManager> make(Ref<ColorDict> dict);
    Ref<ColorDict> getRelevantColorDict() override;
    // The locked button's action.
    void stateChanged() { pushColorsToUI(); }

protected:
    using ThemeColorManager::ThemeColorManager;
    friend struct ::ObjectFactory;
};
