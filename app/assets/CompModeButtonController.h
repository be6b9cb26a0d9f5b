#pragma once
// Keeps one composition-mode pop-up filled with the composition-mode library's menu, filling it
// again on every "CompModeListChangedNotification" (on the posting thread) while keeping its
// choice by title. The pop-up is held weakly; its owner handles the choices.

#include <atomic>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class PopUpButtonUIObject;

class CompModeButtonController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<CompModeButtonController> make();
    // Gives every video effect's mix pop-up a controller of its own
    // (VidFXObjectView::compModeMenuFiller; called by the shell).
    static void installEffectViewSeam();

    // Holds a pop-up model and fills it at once; the pop-up already held, or any object that
    // is no pop-up model, is ignored. nullptr forgets the pop-up. Ignored once deleted.
    void setPopUpButton(const Ref<Object>& popUp);
    Ref<PopUpButtonUIObject> popUpButton() const;
    // Reaches the menu builder at the next filling; the menu is the same either way.
    void setDisplayQuadDeform(bool flag) { displayQuadDeform_.store(flag); }
    bool displayQuadDeform() const { return displayQuadDeform_.load(); }
    void updatePopUpButton();
    // Stops observing; nothing is filled afterwards.
    void prepareToBeDeleted() override;

protected:
    CompModeButtonController() = default;

private:
    std::atomic<bool> displayQuadDeform_{false};
    mutable std::mutex lock_;
    WeakRef<PopUpButtonUIObject> popUpButton_;
    NotificationToken listToken_;
};
