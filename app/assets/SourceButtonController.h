#pragma once
// Keeps one pop-up filled with the text sources (TXTButtonController) or the image sources led
// by "<Direct Playback>" (IMGButtonController) of the text and image source library, filling
// it again on every "TXTIMGListChangedNotification" (on the posting thread); the pop-up keeps
// its choice by title. The pop-up is held weakly; its owner handles the choices.

#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

class PopUpButtonUIObject;

class SourceButtonController : public Object {
public:
    // Holds a pop-up model and fills it at once; the pop-up already held is ignored, nullptr
    // forgets the pop-up, and any other object is refused (logged), the pop-up held staying.
    // Ignored once deleted.
    void setPopUpButton(const Ref<Object>& popUp);
    Ref<PopUpButtonUIObject> popUpButton() const;
    void updatePopUpButton();
    // Stops observing; nothing is filled afterwards.
    void prepareToBeDeleted() override;

protected:
    SourceButtonController(bool text, const char* setMethod) : text_(text), setMethod_(setMethod) {}
    void observe();

private:
    const bool text_;
    const char* const setMethod_;
    mutable std::mutex lock_;
    WeakRef<PopUpButtonUIObject> popUpButton_;
    NotificationToken listToken_;
};

class TXTButtonController : public SourceButtonController {
    friend struct ::ObjectFactory;

public:
    static Ref<TXTButtonController> make();

protected:
    TXTButtonController() : SourceButtonController(true, "-[TXTButtonController setPopUpButton:]") {}
};

class IMGButtonController : public SourceButtonController {
    friend struct ::ObjectFactory;

public:
    static Ref<IMGButtonController> make();

protected:
    IMGButtonController() : SourceButtonController(false, "-[IMGButtonController setPopUpButton:]") {}
};
