#pragma once
// The application-drawn panel window: borderless and buffered whatever style is asked for;
// its content view (ModularWindowContentView) draws the title bar, borders and resize corner
// and moves, resizes, snaps and collapses it. It keeps the primary screen's frame so that
// positions are stored as top-left frames, and hands every key that no view handled to the
// key handler. Main thread.

#include <atomic>
#include <optional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

class ModularWindowContentView;

class ModularWindow : public ui::Window {
public:
    // The style mask is ignored: the window is always borderless.
    static Ref<ModularWindow> initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask);
    static Ref<ModularWindow> initWithFrame(const gfx::Rect& frame);

    // Tears the content view down too; afterwards the window neither displays nor changes its
    // frame.
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(std::memory_order_acquire); }

    // Nothing once deleted. Also what the content view and the drag-tab code use.
    void setFrame(const gfx::Rect& frame, bool display = true);
    void displayIfNeeded();
    // The platform title, and the title drawn in the title bar.
    void setTitle(const std::string& title);

    gfx::Rect screenFrame() const { return screenFrame_; }
    gfx::Rect TLFrame() const;
    void setTLFrame(const gfx::Rect& topLeftFrame);
    // After the screens changed: the primary screen's frame again.
    void screenChangeNotification();

    ModularWindowContentView* modularContentView() const;
    std::optional<ui::Color> titleBarColor() const;
    std::optional<ui::Color> frameColor() const;
    std::optional<ui::Color> backgroundColor() const;

    bool canBecomeKeyWindow() const { return true; }
    bool isOpaque() const { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;

    // Sets the frame through ModularWindow::setFrame when the window is one.
    static void setFrameOfWindow(ui::Window& window, const gfx::Rect& frame, bool display);

protected:
    explicit ModularWindow(const gfx::Rect& contentRect);
    friend struct ::ObjectFactory;

private:
    std::atomic<bool> deleted_{false};
    gfx::Rect screenFrame_;
    // Last, so it goes first: its removal waits for a call in progress.
    NotificationToken screenToken_;
};
