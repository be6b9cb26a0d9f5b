#pragma once
// The application object: owns the window system connection and the main event loop, which
// also runs the blocks queued on the main dispatch queue. Made once, on the main thread,
// before any window, view, font or image work.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"

// Posted on the default centre (no object) as the application becomes, or stops being, the
// active one.
inline constexpr const char* kApplicationWillBecomeActiveNotification = "ApplicationWillBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";

namespace ui {
class Event;
class Menu;
class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual bool applicationShouldTerminate() { return true; }
    virtual void applicationWillTerminate() {}
};

class Application : public Object {
public:
    // Creates the application (first call only; argv must outlive it). Later calls answer
    // the existing one.
    static Ref<Application> initialize(int& argc, char** argv);
    // The application, made with the process's own name when none was made yet.
    static Ref<Application> sharedApplication();
    static bool exists();
    // Closes the windows and ends the window-system connection (main thread, at exit).
    static void shutdown();

    void prepareToBeDeleted() override;
    ~Application() override;

    // Runs the event loop until terminate(); answers the exit code.
    int run();
    // Asks the delegate, then ends run() after applicationWillTerminate (outside run(), ends
    // no loop).
    void terminate();
    // Handles pending events, waiting up to maxSeconds for the first one.
    void processEvents(double maxSeconds = 0);
    // Handles events until pred() is true or the timeout passes; answers pred().
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds);

    void setDelegate(WeakRef<ApplicationDelegate> d) { delegate_ = std::move(d); }
    void finishLaunching();
    void setMainMenu(const Ref<Menu>& menu) { mainMenu_ = menu; }
    Ref<Menu> mainMenu() const { return mainMenu_; }
    // Runs the main menu's item for a key equivalent; true when one ran.
    bool performKeyEquivalent(const Event& e);
    // The application's event filter: every event a window is sent passes it first, and an
    // event it answers true for goes no further. Installed by the application shell.
    static Hook<bool(const Event&)> eventFilter;
    std::vector<Window*> windows() const;
    Window* keyWindow() const;
    void activateIgnoringOtherApps();
    // A change of the active state as the window system reports it (main thread): posts the
    // notice; the windows that hide on deactivation are ordered out and shown again on the way
    // back. Nothing when the state is unchanged.
    void noteActiveChanged(bool active);
    bool isActive() const { return active_; }
    // The display platform in use ("offscreen", "xcb", ...).
    std::string platformName() const;
    void beep();

    // Registry of live windows (used by Window).
    void addWindow(Window* w);
    void removeWindow(Window* w);

protected:
    Application(int& argc, char** argv);
    friend struct ::ObjectFactory;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    WeakRef<ApplicationDelegate> delegate_;
    Ref<Menu> mainMenu_;
    std::vector<Window*> windows_;
    bool active_ = true;
    std::vector<Window*> hiddenOnDeactivate_;
};
}  // namespace ui
