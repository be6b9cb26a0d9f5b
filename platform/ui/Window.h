#pragma once
// A top-level window: a content view, a title, a level and style, a frame in global
// unflipped coordinates (see Screen), key status, a first responder and a delegate.
// The frame is the content area (window-system decorations are not counted).

#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Responder.h"

namespace ui {
class Screen;
class View;
class Window;

namespace detail {
class WindowWidget;
}

enum WindowStyleMask : unsigned {
    kBorderlessWindowMask = 0,
    kTitledWindowMask = 1 << 0,
    kClosableWindowMask = 1 << 1,
    kMiniaturizableWindowMask = 1 << 2,
    kResizableWindowMask = 1 << 3,
    kUtilityWindowMask = 1 << 4,  // a tool panel
};

// Window levels; anything above the normal level stays on top.
enum WindowLevel : int {
    kNormalWindowLevel = 0,
    kFloatingWindowLevel = 3,
    kModalPanelWindowLevel = 8,
    kMainMenuWindowLevel = 24,
    kStatusWindowLevel = 25,
    kPopUpMenuWindowLevel = 101,
    kScreenSaverWindowLevel = 1000,
};

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window* window) { return true; }
    virtual void windowWillClose(Window* window) {}
    virtual void windowDidMove(Window* window) {}
    virtual void windowDidResize(Window* window) {}
    virtual void windowDidBecomeKey(Window* window) {}
    virtual void windowDidResignKey(Window* window) {}
    virtual void windowDidEnterFullScreen(Window* window) {}
    virtual void windowDidExitFullScreen(Window* window) {}
};

class Window : public Responder {
public:
    // contentRect in global coordinates.
    static Ref<Window> initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask);

    void prepareToBeDeleted() override;
    ~Window() override;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    unsigned styleMask() const { return styleMask_; }
    void setStyleMask(unsigned mask);
    int level() const { return level_; }
    void setLevel(int level);
    void setBackgroundColor(const Color& c);
    void setOpaque(bool opaque);
    void setHasShadow(bool) {}
    void setIgnoresMouseEvents(bool ignores);

    gfx::Rect frame() const;
    // The frame with the window system's decorations around it (title bar, borders): the frame
    // itself where nothing decorates the window.
    gfx::Rect decoratedFrame() const;
    void setFrame(const gfx::Rect& frame, bool display = true);
    void setFrameOrigin(gfx::Point origin);
    void setContentSize(gfx::Size size);
    void setMinSize(gfx::Size size);
    void setMaxSize(gfx::Size size);
    void center();
    Ref<Screen> screen() const;
    gfx::Point convertPointToScreen(gfx::Point p) const;
    gfx::Point convertPointFromScreen(gfx::Point p) const;
    gfx::Rect convertRectToScreen(const gfx::Rect& r) const;
    // The mouse position in window coordinates.
    gfx::Point mouseLocationOutsideOfEventStream() const;

    const Ref<View>& contentView() const { return contentView_; }
    // The view is resized to the content area and follows it.
    void setContentView(const Ref<View>& view);

    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();
    // Asks the delegate (windowShouldClose) first.
    void performClose();
    // Hides the window and tells the delegate (windowWillClose); the object stays usable.
    void close();
    bool isVisible() const;
    // Ordered out while the application is not the active one (Application::noteActiveChanged).
    void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    bool isKeyWindow() const;
    // Whether the window system has mapped and exposed the window.
    bool isExposed() const;
    bool isMiniaturized() const;
    void miniaturize();

    // Full screen on the given screen (nullptr: the window's current screen).
    void enterFullScreen(const Ref<Screen>& screen = nullptr);
    void exitFullScreen();
    void toggleFullScreen();
    bool isFullScreen() const;

    Responder* firstResponder() const;
    // nullptr makes the window itself the first responder. False when refused.
    bool makeFirstResponder(Responder* responder);
    Responder* nextResponder() const override { return nullptr; }
    bool acceptsFirstResponder() const override { return true; }
    // A key nothing in the window took: Command-W closes a closable window, and so does Escape
    // where the window closes on Escape (a panel), as a close control would, window manager or not.
    void keyDown(const Event& e) override;
    void setClosesOnEscape(bool closes) { closesOnEscape_ = closes; }
    bool closesOnEscape() const { return closesOnEscape_; }

    void setDelegate(WeakRef<WindowDelegate> delegate) { delegate_ = std::move(delegate); }
    Ref<WindowDelegate> delegate() const { return delegate_.lock(); }

    // Routes an event as the window system would: presses go to the view hit-tested at the
    // location (which becomes first responder when it accepts), drags and releases to the view
    // that got the press, keys to the first responder.
    void sendEvent(const Event& e);

    int windowNumber() const { return windowNumber_; }
    detail::WindowWidget* widget() const { return widget_; }

    // Used by the window widget.
    void noteMoved();
    void noteResized();
    void noteKeyChanged(bool key);
    bool noteCloseRequested();
    void noteFocusChanged(Responder* responder);

protected:
    Window(const gfx::Rect& contentRect, unsigned styleMask);
    friend struct ::ObjectFactory;

private:
    void applyFlags();
    void layoutContentView();

    std::string title_;
    unsigned styleMask_;
    int level_ = kNormalWindowLevel;
    Ref<View> contentView_;
    WeakRef<WindowDelegate> delegate_;
    WeakRef<Responder> firstResponder_;
    detail::WindowWidget* widget_ = nullptr;
    int windowNumber_;
    bool fullScreen_ = false;
    gfx::Rect savedFrame_;
    bool closing_ = false;
    bool ignoresMouse_ = false;
    bool closesOnEscape_ = false;
    bool hidesOnDeactivate_ = false;
};
}  // namespace ui
