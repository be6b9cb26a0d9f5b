#pragma once
// The panel of tool windows whose key presses feed the keyboard data source: keys typed on it
// become values of the "Key" branch of the main address space, unless a table or outline view
// has the focus. It keeps the first screen's frame up to date.

#include <atomic>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

class JEXOPanel : public ui::Window {
    friend struct ::ObjectFactory;

public:
    static Ref<JEXOPanel> initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask);

    void awakeFromNib();
    void screenChangeNotification();
    gfx::Rect screenFrame() const { return screenFrame_; }
    bool deleted() const { return deleted_.load(); }

    void keyDown(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void mouseDown(const ui::Event&) override {}
    void prepareToBeDeleted() override;

protected:
    JEXOPanel(const gfx::Rect& contentRect, unsigned styleMask) : ui::Window(contentRect, styleMask) {}

private:
    void passKey(const ui::Event& e);

    std::atomic<bool> deleted_{false};
    gfx::Rect screenFrame_;
    NotificationToken screenToken_;
};
