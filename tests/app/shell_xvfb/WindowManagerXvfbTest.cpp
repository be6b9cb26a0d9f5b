// Under a plain window manager (openbox, a declared package: its absence fails), which draws a
// title bar above each window: the workspace inspector saved at the screen's top comes back with
// its title bar on the screen, where a user can grab it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "app/shell/startup/AppController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

// Last: the X headers define macros (Bool, None, Status) that clash with ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {
// The X server's client window whose title is `title` (0 when none), with its window manager's
// frame: the client's place on the root window and the frame's extents around it.
struct Managed {
    Window client = 0;
    int x = 0, y = 0;
    long left = 0, right = 0, top = 0, bottom = 0;
};

std::string nameOf(Display* dpy, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(dpy, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

Window findClient(Display* dpy, Window under, const std::string& title) {
    if (nameOf(dpy, under) == title) return under;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, under, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = findClient(dpy, children[i], title);
    if (children) XFree(children);
    return found;
}

bool frameOf(Display* dpy, const std::string& title, Managed& out) {
    out = Managed{};
    out.client = findClient(dpy, DefaultRootWindow(dpy), title);
    if (!out.client) return false;
    Window child = 0;
    XTranslateCoordinates(dpy, out.client, DefaultRootWindow(dpy), 0, 0, &out.x, &out.y, &child);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    const bool has = XGetWindowProperty(dpy, out.client, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                                        &after, &data) == Success &&
                     data && items == 4;
    if (has) {
        const long* e = reinterpret_cast<const long*>(data);
        out.left = e[0], out.right = e[1], out.top = e[2], out.bottom = e[3];
    }
    if (data) XFree(data);
    return has;
}

// Whether a window manager has taken the screen (it names its check window on the root).
bool managed(Display* dpy) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const bool has = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &items, &after, &data) == Success &&
                     data && items == 1;
    if (data) XFree(data);
    return has;
}
}  // namespace

// openbox on the test's X server, stopped when the test ends, however it ends.
struct WindowManager {
    pid_t pid = -1;
    bool start() {
        char* argv[] = {const_cast<char*>("openbox"), nullptr};
        if (posix_spawnp(&pid, "openbox", nullptr, nullptr, argv, environ) != 0) pid = -1;
        return pid > 0;
    }
    bool exited() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid && (pid = -1, true); }
    ~WindowManager() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

TEST(WindowManagerXvfbTest, AWorkspaceInspectorSavedAtTheTopKeepsItsTitleBarOnScreen) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(dpy) << "no X server";
    WindowManager wm;
    ASSERT_TRUE(wm.start()) << "openbox is not installed (scripts/packages/windows.txt)";
    ASSERT_TRUE(app->runUntil([&] { return managed(dpy.get()) || wm.exited(); }, 60) && managed(dpy.get()))
        << "openbox did not take the screen";

    UserDefaults::standard().setObject("workspaceInspectorWindow", Value("{{20, 0}, {320, 480}}"));
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    UserDefaults::standard().removeObjectForKey("workspaceInspectorWindow");
    Ref<ui::Window> workspace = c->workspaceWindow();
    ASSERT_TRUE(workspace);
    if (!workspace->isVisible())
        c->menu()->itemWithTitle("Windows")->submenu()->itemWithTitle("Workspace Inspector")->performAction();
    Managed frame;
    EXPECT_TRUE(app->runUntil(
        [&] {
            XSync(dpy.get(), False);
            return workspace->isExposed() && frameOf(dpy.get(), workspace->title(), frame) && frame.top > 0;
        },
        30))
        << "openbox drew no title bar on the workspace inspector";
    // The frame's top edge, the title bar's, on the screen.
    EXPECT_GE(frame.y - frame.top, 0) << "the title bar lies " << frame.top - frame.y << " px above the screen";
    c->tearDown();
}
