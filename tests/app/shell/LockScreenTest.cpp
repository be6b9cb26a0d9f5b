// Lock-screen mode: the Windows-menu item, the lock window and its image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/lockscreen/LockScreenController.h"
#include "app/shell/lockscreen/LockScreenControllerWindow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"

namespace {
// Switches the lock-screen mode and the lock itself through LockScreenController and reads the
// outcome from the Windows menu, the lock window and the defaults. The two are separate states:
// the mode puts the item into the menu, while the lock puts up the window and can be turned on
// without the mode. The menu made here starts with one item, from which the item counts below go
// up. The last cases check the window's frame and the choice of its image.
Ref<ui::Menu> installWindowsMenu() {
    auto main = ui::Menu::initWithTitle("JEXO5");
    auto windows = ui::Menu::initWithTitle("Windows");
    windows->addItemWithTitle("Inspector");
    main->addItemWithTitle("Windows")->setSubmenu(windows);
    ui::Application::sharedApplication()->setMainMenu(main);
    return windows;
}

// The mode is a user's setting: each case leaves it off, as a launch of a new user finds it.
class LockScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs after a failed assertion too, so a lock window left up does not reach the next
        // case.
        LockScreenController::deactivateLockScreen();
        LockScreenController::setLockScreenEnabled(false);
    }
};
}  // namespace

TEST_F(LockScreenTest, EnablingTwiceAddsOneItemAndDisablingRemovesTheSeparatorToo) {
    auto windows = installWindowsMenu();
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kLockScreenEnableChangeNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    LockScreenController::setLockScreenEnabled(true);
    LockScreenController::setLockScreenEnabled(true);
    // "Inspector", the separator and the lock item. The second call adds nothing and posts
    // nothing, so posts stays at 1 below.
    ASSERT_EQ(windows->items().size(), 3u);
    EXPECT_TRUE(windows->items()[1]->isSeparatorItem());
    Ref<ui::MenuItem> item = windows->items()[2];
    EXPECT_EQ(item->title(), "Lock Main Screen");
    // The capital letter goes with the Shift key in the mask below.
    EXPECT_EQ(item->keyEquivalent(), "L");
    EXPECT_EQ(item->keyEquivalentModifierMask(), ui::kCommandKeyMask | ui::kShiftKeyMask);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(LockScreenController::lockScreenEnabled());

    LockScreenController::setLockScreenEnabled(false);
    ASSERT_EQ(windows->items().size(), 1u);
    // One post for turning the mode on and one for turning it off.
    EXPECT_EQ(posts, 2);
    // A separator of another group at the end goes as well, as at a launch with the mode off.
    windows->addSeparatorItem();
    // The mode is off already, yet the call still clears a separator from the end of the menu.
    LockScreenController::setLockScreenEnabled(false);
    EXPECT_EQ(windows->items().size(), 1u);
}

TEST_F(LockScreenTest, MenuItemTogglesAndAMixedItemLocks) {
    auto windows = installWindowsMenu();
    LockScreenController::setLockScreenEnabled(true);
    Ref<ui::MenuItem> item = windows->itemWithTitle("Lock Main Screen");
    // A mixed state is neither on nor off; the action has to take it as not locked, so it locks
    // and leaves the item On.
    item->setState(ui::ControlState::Mixed);
    EXPECT_TRUE(item->performAction());
    EXPECT_TRUE(LockScreenController::isLockScreenActive());
    EXPECT_EQ(item->state(), ui::ControlState::On);
    Ref<LockScreenControllerWindow> w = LockScreenController::lockWindow();
    ASSERT_TRUE(w);
    // The level at locking; a change of the application's active state lowers it, as the next case
    // shows.
    EXPECT_EQ(w->level(), 1000);
    EXPECT_TRUE(w->isVisible());
    LockScreenController::activateLockScreen();  // a second call changes nothing
    // The very same window, not a new one in its place.
    EXPECT_EQ(LockScreenController::lockWindow(), w);
    item->performAction();
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
    EXPECT_EQ(item->state(), ui::ControlState::Off);
}

// The lock window hides while the application is inactive and comes back with it; either
// change of the active state puts it at level 25. Before, nothing observed the changes.
TEST_F(LockScreenTest, TheLockWindowHidesWhileInactiveAndTakesLevel25OnEachChange) {
    LockScreenController::activateLockScreen();
    Ref<LockScreenControllerWindow> w = LockScreenController::lockWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->hidesOnDeactivate());
    ui::Application& app = *ui::Application::sharedApplication();
    const bool wasActive = app.isActive();
    // The run may start active or not. Being active first makes the step to inactive below a real
    // change, and the end of the case puts the old state back.
    if (!wasActive) app.noteActiveChanged(true);
    // Raised by hand so that 25 can only come from the change that follows.
    w->setLevel(1000);
    app.noteActiveChanged(false);
    EXPECT_EQ(w->level(), 25) << "on resigning";
    EXPECT_FALSE(w->isVisible()) << "hidden while the application is inactive";
    // The level is 25 already from resigning; without raising it again the check after this change
    // would prove nothing.
    w->setLevel(1000);
    app.noteActiveChanged(true);
    EXPECT_EQ(w->level(), 25) << "on becoming active";
    EXPECT_TRUE(w->isVisible()) << "shown again with the application";
    if (!wasActive) app.noteActiveChanged(false);
    LockScreenController::deactivateLockScreen();
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
}

TEST_F(LockScreenTest, WindowFitsLargeImagesAndCentresSmallOnes) {
    const gfx::Rect screen(0, 0, 1920, 1080);
    // The image fits, so it keeps its size and is centred: (1920 - 640) / 2 = 640 and (1080 - 360)
    // / 2 = 360.
    EXPECT_EQ(LockScreenControllerWindow::frameForImageSize({640, 360}, screen), gfx::Rect(640, 360, 640, 360));
    const gfx::Rect big = LockScreenControllerWindow::frameForImageSize({3840, 2160}, screen);
    // Twice the screen in both directions, so it is halved and fills the screen from the origin.
    EXPECT_EQ(big.size, (gfx::Size{1920, 1080}));
    EXPECT_EQ(big.origin, (gfx::Point{0, 0}));
    const gfx::Rect tall = LockScreenControllerWindow::frameForImageSize({1000, 2160}, screen);
    EXPECT_DOUBLE_EQ(tall.size.height, 1080);
    // Only the height is over the screen's. The width is not fixed to a number here, only checked
    // to lie evenly about the middle, x = 960.
    EXPECT_DOUBLE_EQ(tall.origin.x, 960 - tall.size.width / 2);
}

TEST_F(LockScreenTest, ImagePathIsStoredAbbreviatedAndFallsBackToTheOwnImage) {
    const std::string home = paths::homeFolder();
    LockScreenController::setLockScreenImageFilePath(home + "/pictures/lock.png");
    // The home folder at the front is stored as a tilde, so the setting does not hold the full
    // path.
    EXPECT_EQ(LockScreenController::lockScreenImageFilePath(), std::optional<std::string>("~/pictures/lock.png"));
    // A missing file gives the application's image.
    Ref<ui::Image> own = LockScreenControllerWindow::lockImage();
    ASSERT_TRUE(own) << "LockScreen.png missing from " << paths::resourcesFolder();
    // This size is how the case recognises the application's own image, here and below.
    EXPECT_EQ(own->size(), (gfx::Size{640, 360}));
    // An unreadable one as well.
    std::filesystem::create_directories(home + "/pictures");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the image is loaded.
    std::ofstream(home + "/pictures/lock.png") << "not an image";
    EXPECT_EQ(LockScreenControllerWindow::lockImage()->size(), (gfx::Size{640, 360}));
    LockScreenController::setLockScreenImageFilePath(std::nullopt);
    // Setting no path removes the stored value instead of storing an empty one.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("lockModeImgFile").isNull());
}
