// The application's event filter: Command edit keys, Command-Shift-L, and what the lock screen
// swallows.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/shell/application/TheApplication.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {
using ui::Event;
using ui::EventType;
// Hands built events to TheApplication's filter and looks at its return value, where true means
// that the event ends there, first with the screen unlocked and then locked. One case sends events
// through a real window instead, so that the counts of CountingView show what still reached a
// view. The lock, the main menu and the defaults are shared by the whole process, so each case
// that locks the screen unlocks it again. The remaining cases check the hardware-learn flag's
// notification and the user folder.
constexpr uint32_t kCmd = ui::kCommandKeyMask;
constexpr uint32_t kCmdShift = ui::kCommandKeyMask | ui::kShiftKeyMask;

// The key code is 0 in every event made here, so the characters and the modifier mask are all that
// tell one key from another.
Event key(const std::string& c, uint32_t mods) { return Event::keyEvent(EventType::KeyDown, 0, c, mods); }

// A main menu with a Windows menu, as the shell makes it.
void installMainMenu() {
    auto main = ui::Menu::initWithTitle("JEXO5");
    main->addItemWithTitle("Windows")->setSubmenu(ui::Menu::initWithTitle("Windows"));
    // The menu replaces the application's current one, so nothing that an earlier case left in its
    // Windows menu is carried over.
    ui::Application::sharedApplication()->setMainMenu(main);
}

class CountingView : public ui::View {
    // The constructor is protected, so makeObject reaches it through this friend and a view is
    // made with make().
    friend struct ::ObjectFactory;

public:
    static Ref<CountingView> make(const gfx::Rect& r) { return makeObject<CountingView>(r); }
    void mouseDown(const Event&) override { ++clicks; }
    void keyDown(const Event&) override { ++keys; }
    // Lets the window give this view the focus, which the key counts depend on.
    bool acceptsFirstResponder() const override { return true; }
    int clicks = 0, keys = 0;

protected:
    explicit CountingView(const gfx::Rect& r) : ui::View(r) {}
};

struct Case {
    const char* name;
    Event event;
    bool unlocked;  // swallowed or handled when not locked
    bool locked;    // ... and while locked
};
}  // namespace

TEST(EventFilterTest, TableOfEventsLockedAndUnlocked) {
    installMainMenu();
    // The two flags are the expected results unlocked, then locked. Command-Q gives false and then
    // true: it passes the filter normally and ends there under the lock. A plain letter and a
    // key-up give false in both states.
    const Case cases[] = {
        {"plain letter", key("q", 0), false, false},
        {"Command-Q", key("q", kCmd), false, true},
        {"Command-S", key("s", kCmd), false, true},
        {"Command-X with nothing to cut", key("x", kCmd), false, true},
        {"Command-Shift-Z always ends at redo", key("Z", kCmdShift), true, true},
        {"Command-Shift-K", key("K", kCmdShift), false, true},
        {"Command-Option-K", key("k", kCmd | ui::kAlternateKeyMask), false, true},
        {"click", Event::mouseEvent(EventType::LeftMouseDown, {5, 5}), false, true},
        {"right click", Event::mouseEvent(EventType::RightMouseUp, {5, 5}), false, true},
        {"scroll", Event::mouseEvent(EventType::ScrollWheel, {5, 5}), false, true},
        {"mouse moved", Event::mouseEvent(EventType::MouseMoved, {5, 5}), false, true},
        {"key up with Command", Event::keyEvent(EventType::KeyUp, 0, "q", kCmd), false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TheApplication::sendEvent(c.event), c.unlocked) << c.name;
    LockScreenController::activateLockScreen();
    // Stops the case here if the lock did not take, since the second pass over the table would
    // then fail row by row for one cause.
    ASSERT_TRUE(LockScreenController::isLockScreenActive());
    for (const Case& c : cases) EXPECT_EQ(TheApplication::sendEvent(c.event), c.locked) << c.name << " (locked)";
    LockScreenController::deactivateLockScreen();
}

TEST(EventFilterTest, CommandShiftLTogglesTheLockOnlyWhenTheModeIsOn) {
    installMainMenu();
    EXPECT_TRUE(TheApplication::sendEvent(key("L", kCmdShift)));  // ends here, does nothing
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
    LockScreenController::setLockScreenEnabled(true);
    // A shared_ptr runs its deleter even for a null pointer, so the mode is turned off on every
    // way out of the case.
    const std::shared_ptr<void> modeOff(nullptr, [](void*) { LockScreenController::setLockScreenEnabled(false); });
    EXPECT_TRUE(TheApplication::sendEvent(key("L", kCmdShift)));
    EXPECT_TRUE(LockScreenController::isLockScreenActive());
    // The same keys have to unlock as well, although the filter ends other Command keys while the
    // screen is locked.
    EXPECT_TRUE(TheApplication::sendEvent(key("L", kCmdShift)));
    EXPECT_FALSE(LockScreenController::isLockScreenActive());
}

TEST(EventFilterTest, InstalledFilterKeepsClicksAndCommandKeysFromViewsWhileLocked) {
    installMainMenu();
    // Puts the filter in the path of window events; the cases above call it directly.
    TheApplication::initialize();
    auto window = ui::Window::initWithContentRect(gfx::Rect(0, 0, 200, 200), ui::kTitledWindowMask);
    auto view = CountingView::make(gfx::Rect(0, 0, 200, 200));
    window->setContentView(view);
    window->makeFirstResponder(view.get());
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, {10, 10}));
    window->sendEvent(key("a", 0));
    EXPECT_EQ(view->clicks, 1);
    EXPECT_EQ(view->keys, 1);
    LockScreenController::activateLockScreen();
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, {10, 10}));
    window->sendEvent(key("k", kCmd));
    // Of the three events sent under the lock only this one arrives, so keys goes from 1 to 2
    // while clicks stays at 1.
    window->sendEvent(key("a", 0));  // plain keys pass the filter
    EXPECT_EQ(view->clicks, 1);
    EXPECT_EQ(view->keys, 2);
    LockScreenController::deactivateLockScreen();
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, {10, 10}));
    EXPECT_EQ(view->clicks, 2);
}

TEST(EventFilterTest, HardwareLearnFlagPostsOnlyOnChange) {
    TheApplication::setHardwareLearnFlag(false);  // as a launch finds it, whatever ran before
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("HardwareLearnFlagChangedNotification", nullptr,
                                                                 [&](const Notification&) { ++posts; });
    TheApplication::setHardwareLearnFlag(false);
    TheApplication::setHardwareLearnFlag(true);
    // From false, the three calls set false, true and true. Only the middle one changes the flag,
    // so one post is counted.
    TheApplication::setHardwareLearnFlag(true);
    EXPECT_TRUE(TheApplication::hardwareLearnFlag());
    EXPECT_EQ(posts, 1);
    // Ends the observing before the flag is put back, so that this last change is not counted.
    token.reset();
    TheApplication::setHardwareLearnFlag(false);
}

TEST(EventFilterTest, UserPathIsRegisteredOnFirstUseAndFoldersAreMade) {
    // Without the stored value the next call is a first use, which has to supply a path by itself.
    UserDefaults::standard().removeObjectForKey("UserPath");
    const std::string path = TheApplication::customUserPath();
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(UserDefaults::standard().objectForKey("UserPath").isString());
    // The tilde must be expanded already, because std::filesystem would take it as an ordinary
    // folder name.
    EXPECT_EQ(path.find('~'), std::string::npos);
    ASSERT_TRUE(TheApplication::verifyUserPath());
    for (const char* sub : TheApplication::kUserSubfolders)
        EXPECT_TRUE(std::filesystem::is_directory(path + "/" + sub)) << sub;
}
