/*
 * Builds the lock window: picks an image, derives a centred frame from its size and the main
 * screen, and fills the window with an image view. init runs these steps and returns null when the
 * window cannot be made, which leaves the controller unlocked. Observers of activation changes set
 * the window's level from then on, through tokens the window holds.
 */
#include "app/shell/lockscreen/LockScreenControllerWindow.h"

#include <filesystem>

#include "app/shell/lockscreen/LockScreenController.h"
#include "platform/basics/KXLogger.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

Ref<ui::Image> LockScreenControllerWindow::lockImage() {
    if (auto stored = LockScreenController::lockScreenImageFilePath()) {
        const std::string path = paths::expandTilde(*stored);
        std::error_code ec;
        // The error_code form does not throw, so a path that is missing or cannot be examined
        // falls through to the bundled image.
        if (std::filesystem::is_regular_file(path, ec))
            if (Ref<ui::Image> image = ui::Image::imageWithContentsOfFile(path)) return image;
    }
    return ui::Image::imageWithContentsOfFile(paths::resourcesFolder() + "/LockScreen.png");
}

gfx::Rect LockScreenControllerWindow::frameForImageSize(gfx::Size image, const gfx::Rect& screen) {
    gfx::Size size = image;
    // One side too large is enough to call for scaling. A 640 by 480 image on a 1920 by 1080
    // screen at the origin keeps its size and lands at x = 960 - 320 = 640 and y = 540 - 240 =
    // 300.
    if (image.width > screen.size.width || image.height > screen.size.height)
        size = KXSizingTool::rectThatFitsRect(gfx::Rect(0, 0, image.width, image.height), screen, 0).size;
    return gfx::Rect(screen.origin.x + screen.size.width / 2 - size.width / 2,
                     screen.origin.y + screen.size.height / 2 - size.height / 2, size.width, size.height);
}

Ref<LockScreenControllerWindow> LockScreenControllerWindow::init() {
    Ref<ui::Screen> main = ui::Screen::mainScreen();
    const gfx::Rect screen = main ? main->frame() : gfx::Rect();
    Ref<ui::Image> image = lockImage();
    // Without an image the window is still made, as a plain black area based on 640 by 480.
    const gfx::Size imageSize = image ? image->size() : gfx::Size{640, 480};
    const gfx::Rect frame = frameForImageSize(imageSize, screen);
    ui::Application::sharedApplication();
    auto w = makeObject<LockScreenControllerWindow>(frame);
    if (!w) {
        KXLog("\t\terr: %s - BAIL", __func__);
        return nullptr;
    }
    w->setOpaque(true);
    w->setHasShadow(false);
    w->setHidesOnDeactivate(true);
    // The closure is held by the notification center. A strong reference in it would keep the
    // window alive for as long as the observer is registered.
    WeakRef<LockScreenControllerWindow> weak = w;
    auto toLevel = [weak](const Notification&) {
        if (Ref<LockScreenControllerWindow> self = weak.lock()) self->setLevel(kActivationChangeLevel);
    };
    auto& center = NotificationCenter::defaultCenter();
    w->activeToken_ = center.addObserver(kApplicationWillBecomeActiveNotification, nullptr, toLevel);
    w->resignToken_ = center.addObserver(kApplicationWillResignActiveNotification, nullptr, toLevel);
    w->setBackgroundColor(ui::Color::blackColor());
    w->imageView_ = ui::ImageView::initWithFrame(gfx::Rect(0, 0, frame.size.width, frame.size.height));
    w->imageView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    w->imageView_->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    w->imageView_->setBackgroundColor(ui::Color::blackColor());
    if (image) w->imageView_->setImage(image);
    w->setContentView(w->imageView_);
    return w;
}

LockScreenControllerWindow::LockScreenControllerWindow(const gfx::Rect& frame) : ui::Window(frame, 0) {}
