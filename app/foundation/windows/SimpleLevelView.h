#pragma once
// A value from 0 to 1 shown as a bar along the longer side of a GL view, in a level colour over
// a background colour of the level colour family ("levelViewColorDict"). setVal may be called
// from any thread; drawing and redraw requests happen on the main thread. Not clamped, no peak.

#include <atomic>
#include <map>

#include "app/foundation/ground/ColorFamily.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GLView.h"

inline constexpr const char* kRedrawLevelsNotification = "KXRedrawLevelsNotification";

class LevelViewColorManager;

class SimpleLevelView : public ui::GLView {
public:
    static Ref<SimpleLevelView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    double val() const { return val_.load(std::memory_order_acquire); }
    void setVal(double v);
    void setValue(double v) { setVal(v); }
    bool isOpaque() const override { return true; }
    void drawGL(int pixelWidth, int pixelHeight) override;
    // The main-thread redraw request (through a zeroing weak reference from other threads).
    virtual void forceRedrawNotification();

    // The bar for the view's bounds in the drawing's top-down coordinates (y at the top):
    // inset by 1, grown from the left, or from the bottom (hanging from the top when asked).
    static gfx::Rect barRect(const gfx::Rect& bounds, double val, bool hangsFromTop);

    // The family dictionary: "simpleLevelView" and "titleBarLevelView", each with
    // "backgroundColor" and "levelColor".
    static Ref<ColorDict> _levelViewColorDict();
    static Ref<LevelViewColorManager> _levelViewColorManager();
    static Value defaultLevelViewColors();

protected:
    explicit SimpleLevelView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;
    // Makes a level view of kind T observing the level redraw notification.
    template <class T>
    static Ref<T> makeLevelView(const gfx::Rect& frame) {
        Ref<T> view = makeObject<T>(frame);
        view->observeRedraws();
        return view;
    }
    void observeRedraws();

    // The colour set the view draws with.
    virtual const char* colorSetName() const { return "simpleLevelView"; }
    virtual bool barHangsFromTop() const { return false; }
    // Clears with the set's background and draws the bar (GL context current).
    void drawLevel(int pixelWidth, int pixelHeight);
    static void clearWith(const ui::Color& c);

private:
    std::atomic<double> val_{0};
    NotificationToken redrawObserver_;
};

class TitleBarLevelView : public SimpleLevelView {
public:
    static Ref<TitleBarLevelView> initWithFrame(const gfx::Rect& frame);

protected:
    using SimpleLevelView::SimpleLevelView;
    friend struct ::ObjectFactory;
    const char* colorSetName() const override { return "titleBarLevelView"; }
    bool barHangsFromTop() const override { return true; }
};

// A title-bar level that can switch itself off, then showing only its window's title-bar colour.
class TitleBarOnlyExpandedLevelView : public TitleBarLevelView {
public:
    static Ref<TitleBarOnlyExpandedLevelView> initWithFrame(const gfx::Rect& frame);

    bool active() const { return active_.load(std::memory_order_acquire); }
    void setActive(bool active);
    virtual void windowDidResize() {}
    void drawGL(int pixelWidth, int pixelHeight) override;
    // What an inactive view shows: the title-bar colour of its modular window, else the
    // title-bar level background.
    ui::Color inactiveColor() const;

protected:
    using TitleBarLevelView::TitleBarLevelView;
    friend struct ::ObjectFactory;
    bool barHangsFromTop() const override { return false; }

private:
    std::atomic<bool> active_{true};
};

class TitleBarOnlyCollapsedLevelView : public TitleBarOnlyExpandedLevelView {
public:
    static Ref<TitleBarOnlyCollapsedLevelView> initWithFrame(const gfx::Rect& frame);
    void windowDidResize() override {}

protected:
    using TitleBarOnlyExpandedLevelView::TitleBarOnlyExpandedLevelView;
    friend struct ::ObjectFactory;
};

namespace ui {
class ColorWell;
}

// The editor of the level colours: wells "simpleBG", "simpleLevel", "titleBG", "titleLevel";
// every change posts "KXRedrawLevelsNotification".
class LevelViewColorManager : public ThemeColorManager {
public:
    static Ref<LevelViewColorManager> make(const Ref<ColorDict>& dict);

    // The editor view, made on first use (main thread).
    Ref<ui::View> view() override;
    // Shows the dictionary's colours in the wells of the editor view.
    void pushColorsToUI() override;
    // Used by the editor's interface: a well the user set.
    void wellChanged(const std::string& outlet, const ui::Color& color);
    void setWell(const std::string& outlet, const Ref<ui::ColorWell>& well);
    Ref<ui::ColorWell> well(const std::string& outlet) const;

protected:
    using ThemeColorManager::ThemeColorManager;
    friend struct ::ObjectFactory;

private:
    std::map<std::string, Ref<ui::ColorWell>> wells_;
};
