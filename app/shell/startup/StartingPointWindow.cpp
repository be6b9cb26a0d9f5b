/*
 * Shows the welcome window, or goes straight to a new project when the user has turned it off.
 * openStartingPointWindow decides from the stored setting, then init builds the controls and
 * prepare fills them from the user defaults and the recent projects. Choices that start or open a
 * project close the window first, which also restores the output tab, and then call the project
 * providers. A project known by its path is opened after a short delay on the main queue.
 */
#include "app/shell/startup/StartingPointWindow.h"

#include <filesystem>
#include <map>

#include "app/outputs/setup/ProjCanvas.h"
#include "app/shell/application/ShellProviders.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace {
// 1 shows the window and any other number skips it; a missing value is stored as 1 on the first
// open.
constexpr const char* kShowKey = "showStartingPointWindow";
constexpr const char* kTriggerPresetKey = "triggerPresetOnOpen";
constexpr const char* kLastProjectKey = "lastProjectFile";
// The delay that lets the window close before a project opens.
constexpr double kOpenDelay = 0.01;

// The path is captured by value, because the caller's string need not outlive the delay of 10 ms.
void openProjectLater(const std::string& path) {
    dispatch::after(kOpenDelay, dispatch::main(), [path] { ShellProviders::openProject(path); });
}
}  // namespace

// Drops the folder and the last extension only: "/a/Show.v2.ext" gives "Show.v2".
std::string StartingPointWindow::lastProjectName(const std::string& path) {
    return path.empty() ? std::string() : std::filesystem::path(path).stem().string();
}

// Counts each name first, then adds the folder to names used more than once: "/a/Gig.x",
// "/b/Gig.x" and "/b/Tour.x" become "Gig — /a", "Gig — /b" and "Tour". The result has one title
// per path in the same order, which prepare relies on when it pairs them by index.
std::vector<std::string> StartingPointWindow::recentProjectTitles(const std::vector<std::string>& paths) {
    std::map<std::string, int> uses;
    for (const std::string& path : paths) ++uses[lastProjectName(path)];
    std::vector<std::string> titles;
    for (const std::string& path : paths) {
        const std::string name = lastProjectName(path);
        titles.push_back(uses[name] < 2 ? name
                                        : name + " \u2014 " +
                                              paths::abbreviateWithTilde(std::filesystem::path(path).parent_path()));
    }
    return titles;
}

Ref<StartingPointWindow> StartingPointWindow::init() {
    ui::Application::sharedApplication();
    auto w = makeObject<StartingPointWindow>(gfx::Rect(0, 0, 420, 236));
    w->setTitle("Welcome to JEXO5");
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 420, 236));
    WeakRef<StartingPointWindow> weak = w->weakSelf<StartingPointWindow>();
    // The action outlives this function, so it captures the weak window and the method by value.
    // The strong reference taken at the click keeps the window alive while the method closes it.
    auto button = [&](const char* title, gfx::Rect frame, void (StartingPointWindow::*fn)()) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action([weak, fn](Object*) {
                                                 if (Ref<StartingPointWindow> self = weak.lock()) ((*self).*fn)();
                                             }));
        b->setFrame(frame);
        content->addSubview(b);
        return b;
    };
    using P = ShellProviders;
    // Whether a provider is installed is asked once, here, so the providers must be in place
    // before the window is built for their buttons to be enabled.
    button("New Project", gfx::Rect(20, 176, 180, 32), &StartingPointWindow::startingPointNew)
        ->setEnabled(P::newProject.installed());
    button("Open...", gfx::Rect(220, 176, 180, 32), &StartingPointWindow::startingPointOpen)
        ->setEnabled(P::openProjectPanel.installed());
    button("Open Last", gfx::Rect(20, 136, 180, 32), &StartingPointWindow::startingPointOpenLast)
        ->setEnabled(P::openProject.installed());
    w->lastProjectField_ = ui::TextField::labelWithString("");
    w->lastProjectField_->setFrame(gfx::Rect(220, 142, 180, 20));
    content->addSubview(w->lastProjectField_);
    w->recentProjects_ = ui::PopUpButton::initWithFrame(gfx::Rect(20, 96, 380, 26));
    content->addSubview(w->recentProjects_);
    // On a row of its own, as wide as the window allows: its title is longer than the room left
    // of the button below.
    w->triggerPresetOnOpen_ = ui::Button::initWithFrame(gfx::Rect(20, 58, 380, 22), ui::ButtonType::Switch);
    w->triggerPresetOnOpen_->setTitle("Trigger the first preset on open");
    // The choice is written out at the click, so it holds however the window is closed afterwards.
    // The state comes from the sender, so the action needs no reference to the window.
    w->triggerPresetOnOpen_->setAction(ui::Action([](Object* sender) {
        if (auto* b = dynamic_cast<ui::Button*>(sender)) {
            UserDefaults::standard().setObject(kTriggerPresetKey, Value(b->state() == ui::ControlState::On ? 1 : 0));
            UserDefaults::standard().synchronize();
        }
    }));
    content->addSubview(w->triggerPresetOnOpen_);
    button("Don't Show This Again", gfx::Rect(230, 16, 170, 28),
           &StartingPointWindow::startingPointDontShowThisWindowAgain);
    w->setContentView(content);
    w->center();
    return w;
}

// Needs the controls that init creates. The recent list is emptied and rebuilt, so a repeated call
// adds no duplicates.
void StartingPointWindow::prepare() {
    UserDefaults& d = UserDefaults::standard();
    Value trigger = d.objectForKey(kTriggerPresetKey);
    // A missing value is told apart from a stored 0: the first use turns the option on, while a
    // user's choice of off is kept.
    if (trigger.isNull()) {
        d.setObject(kTriggerPresetKey, Value(1));
        d.synchronize();
        trigger = Value(1);
    }
    triggerPresetOnOpen_->setState(trigger.toInt() ? ui::ControlState::On : ui::ControlState::Off);
    lastProjectField_->setStringValue(lastProjectName(d.stringForKey(kLastProjectKey)));
    recentProjects_->removeAllItems();
    // This first row has no action, so choosing it opens nothing; recent[i] ends up in row i + 1.
    recentProjects_->addItemWithTitle("-");
    const std::vector<std::string> recent = ShellProviders::recentProjects();
    const std::vector<std::string> titles = recentProjectTitles(recent);
    WeakRef<StartingPointWindow> weak = weakSelf<StartingPointWindow>();
    for (size_t i = 0; i < recent.size(); ++i) {
        const std::string& path = recent[i];
        // Each item keeps its own copy of the path, since titles drop the extension and cannot be
        // turned back into one.
        auto item = ui::MenuItem::initWithTitle(titles[i], ui::Action([weak, path](Object*) {
                                                    if (Ref<StartingPointWindow> self = weak.lock())
                                                        self->startingPointRecentItem(path);
                                                }));
        item->setRepresentedValue(Value(path));
        recentProjects_->menu()->addItem(item);
    }
    // The items went straight into the menu, so the button is brought in line with it afterwards.
    recentProjects_->synchronizeTitlesAndSelection();
}

// Returns null when no window is shown. That path never reaches closeStartingPointWindow, so it
// restores the output tab itself before asking for a new project.
Ref<StartingPointWindow> StartingPointWindow::openStartingPointWindow() {
    UserDefaults& d = UserDefaults::standard();
    if (d.objectForKey(kShowKey).isNull()) {
        d.setObject(kShowKey, Value(1));
        d.synchronize();
    }
    if (d.integerForKey(kShowKey) != 1 || !ShellProviders::newProject.installed()) {
        restoreOutputTab();
        ShellProviders::newProject();
        return nullptr;
    }
    Ref<StartingPointWindow> w = init();
    w->prepare();
    w->makeKeyAndOrderFront();
    return w;
}

// The output tab comes last: restored to full screen earlier, it could cover this window while it
// is still up.
void StartingPointWindow::closeStartingPointWindow() {
    orderOut();
    close();
    restoreOutputTab();
}

void StartingPointWindow::restoreOutputTab() {
    // The saved output tab may be full screen, which would have hidden this window.
    if (Ref<ProjCanvas> outputs = ProjCanvas::existingInstance()) outputs->restoreFullscreenState();
}

void StartingPointWindow::startingPointNew() {
    closeStartingPointWindow();
    ShellProviders::newProject();
}

void StartingPointWindow::startingPointOpen() {
    closeStartingPointWindow();
    ShellProviders::openProjectPanel();
}

void StartingPointWindow::startingPointOpenLast() {
    closeStartingPointWindow();
    // The path is read from the defaults because the field shows just the bare name.
    const std::string last = UserDefaults::standard().stringForKey(kLastProjectKey);
    if (!last.empty()) openProjectLater(last);
}

void StartingPointWindow::startingPointDontShowThisWindowAgain() {
    closeStartingPointWindow();
    // The stored 0 makes the next openStartingPointWindow take its new-project branch.
    UserDefaults::standard().setObject(kShowKey, Value(0));
    UserDefaults::standard().synchronize();
}

void StartingPointWindow::startingPointRecentItem(const std::string& path) {
    std::error_code ec;
    // A recent file may have been moved or deleted since it was listed; the window then stays open
    // for another choice. With the error code, a failed lookup counts as not a file instead of
    // throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
    closeStartingPointWindow();
    openProjectLater(path);
}
