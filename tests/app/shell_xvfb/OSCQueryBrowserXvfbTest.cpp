// The OSCQuery browser from Workspace > Show OSCQuery Browser on a real X server, against
// another program on 127.0.0.1 (our own OSCQuery server in a process of its own): the server
// added by "host:port", its tree with value editors, a value edited in the browser arriving at
// the peer, PATH_ADDED and PATH_REMOVED reaching the tree, the filter, and a value row dragged
// by the pointer and dropped on the composition tab's opacity slider and on a media bin, each
// then holding an OSC sender to the peer.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/senders/OSCSender.h"
#include "app/oscquery/OSCQueryBrowserController.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/shell/lockscreen/LockScreenController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/TreePaths.h"

namespace {
// The peer, its standard input and output on pipes; ended by its id.
class Peer {
public:
    Peer() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string path = JEXO_OSCQUERY_PEER;
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Peer() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) ::close(from_);
    }
    bool started() const { return pid_ > 0; }
    void send(const std::string& line) {
        const std::string l = line + "\n";
        if (::write(to_, l.data(), l.size()) != ssize_t(l.size())) ADD_FAILURE() << "the peer took no input";
    }
    // The next line that begins with prefix (empty when none comes within the bound).
    std::string lineStartingWith(const std::string& prefix, int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            for (size_t nl; (nl = seen_.find('\n')) != std::string::npos;) {
                std::string line = seen_.substr(0, nl);
                seen_.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{from_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return {};
            char buf[512];
            const ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0) return {};
            seen_.append(buf, size_t(n));
        }
    }
    // Asks for the path's last received value until it reads as wanted.
    bool valueBecomes(const std::string& path, const std::string& wanted) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            send("value " + path);
            const std::string line = lineStartingWith("value " + path);
            if (line.find(wanted) != std::string::npos) return true;
            ui::Application::sharedApplication()->runUntil([] { return false; }, 0.1);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string seen_;
};

long rowOf(const OSCQueryBrowserController& b, const std::string& address, int64_t type) {
    for (long row = 0; row < b.outlineView->numberOfRows(); ++row) {
        auto item = std::dynamic_pointer_cast<OSCQueryOVObject>(b.outlineView->itemAtRow(row));
        if (item && item->address() == address && item->type() == type) return row;
    }
    return -1;
}
}  // namespace

TEST(OSCQueryBrowserXvfbTest, BrowsesEditsAndDragsTheValuesOfAPeer) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Peer peer;
    ASSERT_TRUE(peer.started());
    const std::string portLine = peer.lineStartingWith("port ");
    ASSERT_FALSE(portLine.empty()) << "the peer did not serve";
    const std::string hostPort = "127.0.0.1:" + portLine.substr(5);

    // Workspace > Show OSCQuery Browser.
    Ref<ui::MenuItem> workspace = c->menu()->itemWithTitle("Workspace");
    ASSERT_TRUE(workspace && workspace->submenu());
    Ref<ui::MenuItem> item = workspace->submenu()->itemWithTitle("Show OSCQuery Browser");
    ASSERT_TRUE(item && item->isEnabled());
    // Refused while the lock screen is up.
    LockScreenController::activateLockScreen();
    item->performAction();
    EXPECT_FALSE(c->oscQueryBrowser());
    LockScreenController::deactivateLockScreen();
    item->performAction();
    Ref<OSCQueryBrowserController> browser = c->oscQueryBrowser();
    ASSERT_TRUE(browser && browser->browserWindow);
    Ref<ui::Window> window = browser->browserWindow;
    ASSERT_TRUE(app->runUntil([&] { return window->isVisible() && window->isExposed(); }, 10));
    EXPECT_EQ(window->title(), "OSCQuery Browser");
    EXPECT_EQ(item->state(), ui::ControlState::On);

    // The peer added by host and port.
    browser->addServerField->setStringValue(hostPort);
    browser->addServerButton->performClick();
    const std::string fullName = hostPort + "-peer";
    ASSERT_TRUE(app->runUntil([&] { return browser->serverPickerPUB->titleOfSelectedItem() == fullName; }, 20))
        << browser->serverPickerPUB->titleOfSelectedItem();
    ASSERT_TRUE(
        app->runUntil([&] { return rowOf(*browser, "/OSCQUERY/synth/level", OSCQueryOVObject::kNodeItem) >= 0; }, 10));
    ASSERT_GE(rowOf(*browser, "/OSCQUERY/pad", OSCQueryOVObject::kValueItem), 0) << "a node of two values opens";

    // The editors of the rows in view, drawn on screen; the level's slider edited.
    Ref<OSCQueryBrowserTableValueView> level;
    ASSERT_TRUE(app->runUntil([&] { return bool(level = browser->editorForAddress("/OSCQUERY/synth/level", 0)); }, 10));
    ASSERT_EQ(level->valueView->visibleControl(), level->valueView->slider.get());
    EXPECT_EQ(level->window(), window.get());
    auto gate = browser->editorForAddress("/OSCQUERY/synth/gate", 0);
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->valueView->visibleControl(), gate->valueView->toggle.get());
    ASSERT_TRUE(app->runUntil([&] { return bool(browser->server()->outPort()); }, 10));
    level->valueView->slider->noteMoved(0.75, true);
    EXPECT_TRUE(peer.valueBecomes("/OSCQUERY/synth/level", "0.75"));

    // The peer's tree changes reach the browser.
    peer.send("add /OSCQUERY/synth/cutoff f");
    ASSERT_FALSE(peer.lineStartingWith("added").empty());
    EXPECT_TRUE(
        app->runUntil([&] { return rowOf(*browser, "/OSCQUERY/synth/cutoff", OSCQueryOVObject::kNodeItem) >= 0; }, 10));
    peer.send("remove /OSCQUERY/synth/wave");
    ASSERT_FALSE(peer.lineStartingWith("removed").empty());
    EXPECT_TRUE(
        app->runUntil([&] { return rowOf(*browser, "/OSCQUERY/synth/wave", OSCQueryOVObject::kNodeItem) < 0; }, 10));

    // The filter keeps the matches and their ancestors.
    browser->searchField->setStringValue("freq");
    browser->searchField->sendAction();
    EXPECT_GE(rowOf(*browser, "/OSCQUERY/synth/freq", OSCQueryOVObject::kNodeItem), 0);
    EXPECT_LT(rowOf(*browser, "/OSCQUERY/pad", OSCQueryOVObject::kNodeItem), 0);
    browser->searchField->setStringValue("");
    browser->searchField->sendAction();
    ASSERT_GE(rowOf(*browser, "/OSCQUERY/pad", OSCQueryOVObject::kNodeItem), 0);

    // A value row dragged by the pointer (the drag taken where the window system's would start).
    Ref<ui::Pasteboard> dragged;
    KXNSTableView::rowDragStarting.install([&](KXNSTableView&, const Ref<ui::Pasteboard>& pb) {
        dragged = pb;
        return true;
    });
    const long levelRow = rowOf(*browser, "/OSCQUERY/synth/level", OSCQueryOVObject::kNodeItem);
    const gfx::Rect r = browser->outlineView->rectOfRow(levelRow);
    const gfx::Point at = browser->outlineView->convertPointToView({r.x() + 100, r.midY()}, nullptr);
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {at.x + 15, at.y - 10}, 0, 1));
    window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {at.x + 15, at.y - 10}, 0, 1));
    KXNSTableView::rowDragStarting.reset();
    ASSERT_TRUE(dragged);
    auto data = dragged->dataForType(kOSCSendDragValueType);
    ASSERT_TRUE(data);
    auto drag = oscsenddrag::readValueDrag(*oscsenddrag::dragDictFromData(*data));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->serverName, fullName);

    // Dropped on the opacity slider of a layer's composition tab: an OSC sender to the peer.
    const shellxvfb::CompositionTab tab = shellxvfb::openCompositionTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.view);
    Ref<SliderUIObjectControl> opacity = tab.view->alphaSlider();
    ASSERT_TRUE(opacity);
    ui::DraggingInfo info{dragged, opacity->convertPointToView({5, 5}, nullptr), ui::kDragOperationCopy};
    ASSERT_NE(opacity->draggingEntered(info), ui::kDragOperationNone);
    opacity->concludeDragOperation(info);
    Ref<SliderUIObject> model = opacity->slider();
    ASSERT_TRUE(model && model->senderArray()->count() >= 1);
    auto sender = model->senderArray()->lockFirstObject();
    ASSERT_TRUE(sender && sender->oscSender());
    EXPECT_EQ(sender->oscSender()->msgAddress(), "/OSCQUERY/synth/level");
    EXPECT_EQ(sender->oscSender()->outputPort(), browser->server()->outPort()->port());

    // Dropped on a media bin from File > New Media Bin: the bin's sender, to the peer.
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin && bin->triggerView());
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ui::DraggingInfo onGrid{dragged, grid->convertPointToView({10, 10}, nullptr), ui::kDragOperationEvery};
    ASSERT_NE(grid->draggingEntered(onGrid), ui::kDragOperationNone);
    EXPECT_TRUE(grid->performDragOperation(onGrid));
    grid->concludeDragOperation(onGrid);
    ASSERT_EQ(grid->senderArray().size(), 1u);
    ASSERT_TRUE(grid->senderArray().front()->oscSender());
    EXPECT_EQ(grid->senderArray().front()->oscSender()->msgAddress(), "/OSCQUERY/synth/level");

    // Closing the window from the menu again.
    item->performAction();
    EXPECT_TRUE(app->runUntil([&] { return !window->isVisible(); }, 10));
    EXPECT_EQ(item->state(), ui::ControlState::Off);
    c->tearDown();
}
