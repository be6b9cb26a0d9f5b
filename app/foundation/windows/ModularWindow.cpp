/*
 * Ties a borderless platform window's frame, title and colours to its ModularWindowContentView.
 * Frame changes pass through a deleted check, title changes go on to the drawn title, and colour
 * queries are answered by the content view, or with nullopt when there is none. The stored primary
 * screen frame, refreshed on screen changes, is the reference for converting to and from top-left
 * frames. Key events go to the application's key handler unless a table view has the focus.
 */
#include "app/foundation/windows/ModularWindow.h"

#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

ModularWindow::ModularWindow(const gfx::Rect& contentRect)
    : ui::Window(contentRect, ui::kBorderlessWindowMask), screenFrame_(windowgeom::primaryScreenFrame()) {
    // Top-left frames measure from the primary screen as it is now.
    screenToken_ = NotificationCenter::defaultCenter().addObserver(kApplicationDidChangeScreenParametersNotification,
                                                                   nullptr, [this](const Notification&) {
                                                                       if (!deleted()) screenChangeNotification();
                                                                   });
}

Ref<ModularWindow> ModularWindow::initWithContentRect(const gfx::Rect& contentRect, unsigned) {
    // Makes sure the application object exists before a platform window is created.
    ui::Application::sharedApplication();
    return makeObject<ModularWindow>(contentRect);
}

Ref<ModularWindow> ModularWindow::initWithFrame(const gfx::Rect& frame) { return initWithContentRect(frame, 0); }

void ModularWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Set before the teardown below, so that setFrame and displayIfNeeded calls it may cause do
    // nothing. Dropping the token next stops screen notifications from reaching a half-dismantled
    // window.
    deleted_.store(true, std::memory_order_release);
    screenToken_.reset();
    // The content view leaves the window registry with its window.
    if (auto* content = modularContentView()) content->prepareToBeDeleted();
    ui::Window::prepareToBeDeleted();
}

void ModularWindow::setFrame(const gfx::Rect& frame, bool display) {
    if (deleted()) return;
    ui::Window::setFrame(frame, display);
}

void ModularWindow::setFrameOfWindow(ui::Window& window, const gfx::Rect& frame, bool display) {
    // ModularWindow::setFrame adds a deleted check that a call through a plain ui::Window
    // reference could pass by, hence the cast.
    if (auto* modular = dynamic_cast<ModularWindow*>(&window))
        modular->setFrame(frame, display);
    else
        window.setFrame(frame, display);
}

void ModularWindow::displayIfNeeded() {
    if (!deleted() && contentView()) contentView()->setNeedsDisplay(true);
}

void ModularWindow::setTitle(const std::string& title) {
    ui::Window::setTitle(title);
    if (auto* content = modularContentView()) content->titleString()->setString(title);
}

gfx::Rect ModularWindow::TLFrame() const { return windowgeom::topLeftFrame(frame(), screenFrame_); }

// Uses the same conversion as TLFrame, so that conversion has to be its own inverse, and both
// directions must use the same screenFrame_.
void ModularWindow::setTLFrame(const gfx::Rect& tl) { setFrame(windowgeom::topLeftFrame(tl, screenFrame_), true); }

void ModularWindow::screenChangeNotification() { screenFrame_ = windowgeom::primaryScreenFrame(); }

ModularWindowContentView* ModularWindow::modularContentView() const {
    return dynamic_cast<ModularWindowContentView*>(contentView().get());
}

std::optional<ui::Color> ModularWindow::titleBarColor() const {
    auto* content = modularContentView();
    return content ? content->titleBarColor() : std::nullopt;
}

std::optional<ui::Color> ModularWindow::frameColor() const { return titleBarColor(); }

std::optional<ui::Color> ModularWindow::backgroundColor() const {
    auto* content = modularContentView();
    return content ? content->backgroundColor() : std::nullopt;
}

bool ModularWindow::becomeFirstResponder() {
    bool accepted = ui::Window::becomeFirstResponder();
    if (!accepted) KXLog("\t\terr: super cancelled ModularWindow's becomeFirstResponder");
    return accepted;
}

bool ModularWindow::resignFirstResponder() {
    bool accepted = ui::Window::resignFirstResponder();
    if (!accepted) KXLog("\t\terr: super cancelled ModularWindow's resignFirstResponder");
    return accepted;
}

void ModularWindow::keyDown(const ui::Event& e) {
    // With a table view as first responder the key is not treated as an application key. keyUp
    // makes the same test and the same keyPressed call.
    if (!dynamic_cast<ui::TableView*>(firstResponder())) appservices::keyPressed(e);
}

void ModularWindow::keyUp(const ui::Event& e) {
    if (!dynamic_cast<ui::TableView*>(firstResponder())) appservices::keyPressed(e);
}
