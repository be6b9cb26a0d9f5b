/*
 * Makes the panel, tracks the primary screen's frame, and hands key presses and releases to the
 * application's key service. awakeFromNib must run for the frame to be filled and kept current;
 * prepareToBeDeleted ends the tracking.
 */
#include "app/shell/panels/JEXOPanel.h"

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"

Ref<JEXOPanel> JEXOPanel::initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask) {
    ui::Application::sharedApplication();
    auto panel = makeObject<JEXOPanel>(contentRect, styleMask);
    panel->setOpaque(true);
    return panel;
}

void JEXOPanel::awakeFromNib() {
    // Taken now because the notification reports later changes and not the present state.
    screenFrame_ = windowgeom::primaryScreenFrame();
    setOpaque(true);
    WeakRef<JEXOPanel> weak = weakSelf<JEXOPanel>();
    screenToken_ = NotificationCenter::defaultCenter().addObserver(kApplicationDidChangeScreenParametersNotification,
                                                                   nullptr, [weak](const Notification&) {
                                                                       if (Ref<JEXOPanel> p = weak.lock())
                                                                           p->screenChangeNotification();
                                                                   });
}

void JEXOPanel::screenChangeNotification() { screenFrame_ = windowgeom::primaryScreenFrame(); }

void JEXOPanel::passKey(const ui::Event& e) {
    ui::Responder* focus = firstResponder();
    // Keys typed in a focused table belong to the table. With no first responder the cast gives
    // null and the key is passed on.
    if (dynamic_cast<ui::TableView*>(focus)) return;  // outline views are table views too
    appservices::keyPressed(e);
}

void JEXOPanel::keyDown(const ui::Event& e) { passKey(e); }
void JEXOPanel::keyUp(const ui::Event& e) { passKey(e); }

void JEXOPanel::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The observer is let go before the panel is marked deleted and the base class tears down. The
    // check above makes a repeated call do nothing once the object counts as deleted.
    screenToken_ = NotificationToken();
    deleted_.store(true);
    ui::Window::prepareToBeDeleted();
}
