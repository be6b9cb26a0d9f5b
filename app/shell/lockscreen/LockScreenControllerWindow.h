#pragma once
// The lock window: borderless and black, centred on the main screen, showing the lock image
// scaled down to fit the screen (or at its own size when smaller). Keys typed on it go nowhere.
// It hides while the application is inactive, and takes level 25 at every activation change.

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

class LockScreenControllerWindow : public ui::Window {
    friend struct ::ObjectFactory;

public:
    static Ref<LockScreenControllerWindow> init();
    // The image the lock window shows: the stored file when it reads as an image, else the
    // application's "LockScreen.png", else nullptr.
    static Ref<ui::Image> lockImage();
    // The window frame for an image of that size on that screen.
    static gfx::Rect frameForImageSize(gfx::Size image, const gfx::Rect& screen);

    const Ref<ui::ImageView>& imageView() const { return imageView_; }
    void keyDown(const ui::Event&) override {}
    void keyUp(const ui::Event&) override {}

protected:
    explicit LockScreenControllerWindow(const gfx::Rect& frame);

private:
    static constexpr int kActivationChangeLevel = 25;
    Ref<ui::ImageView> imageView_;
    NotificationToken activeToken_, resignToken_;
};
