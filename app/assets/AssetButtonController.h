#pragma once
// Keeps one pop-up (a pop-up control or a pop-up model, held weakly) filled with an asset
// library's menu and fills it again on every notification of the library's list changing, on
// the main thread. VidFXButtonController lists the video-effect library; NumFXButtonController
// the number-effect library and keeps the chosen entry across a refill. The pop-up's owner
// handles the choices. Main thread.

#include <mutex>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class PopUpButtonUIObject;

class AssetButtonController : public Object {
public:
    // Holds a pop-up control or model and fills it at once; the one already held does nothing,
    // nullptr forgets it, any other object is refused (not held). Ignored once deleted.
    void setPopUpButton(const Ref<Object>& popUp);
    // What was given (the control or the model); nullptr when none is held.
    Ref<Object> popUpButton() const;
    void updatePopUpButton();
    // Stops observing; nothing is filled afterwards.
    void prepareToBeDeleted() override;

protected:
    AssetButtonController() = default;
    // Starts observing the notification; called once by the maker.
    void observe(const char* notification);
    // Tells of an object that is no pop-up.
    virtual void refused(const Ref<Object>&) {}
    virtual void fill(PopUpButtonUIObject& popUp) = 0;

private:
    mutable std::mutex lock_;
    WeakRef<Object> popUpButton_;
    NotificationToken listToken_;
};

class VidFXButtonController : public AssetButtonController {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXButtonController> make();

protected:
    VidFXButtonController() = default;
    void refused(const Ref<Object>& object) override;
    // The library's menu replaces the pop-up's menu.
    void fill(PopUpButtonUIObject& popUp) override;
};

class NumFXButtonController : public AssetButtonController {
    friend struct ::ObjectFactory;

public:
    static Ref<NumFXButtonController> make();

protected:
    NumFXButtonController() = default;
    // The library's menu replaces the pop-up's items; the choice made before stays, without
    // output.
    void fill(PopUpButtonUIObject& popUp) override;
};
