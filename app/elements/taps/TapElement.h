#pragma once
// The element box of a host's image input fed by a video tap: a pop-up model lists the taps and
// the receiver bound to the chosen one gives the host its frames. The receiver owns the link to
// the pop-up (it fills the menu, follows renames and deletions, takes the choice), so the
// element sends no callback and keeps no delegate: hosts pull frames from receiver().
//
// AudioElement and AudioFFTElement (AudioElement.h) are the same element restricted to the
// audio-analysis taps of a waveform or a spectrum.
//
// Snapshot: the base's keys and "rTap" (the receiver's snapshot). A snapshot without "rTap" but
// with "PUB" loads that into the pop-up; an older one ({"menuController": {"lastSelectedName":
// title}}) converts to {"PUB": the pop-up snapshot of that title}.

#include "app/elements/base/ElementBox.h"
#include "app/elements/taps/TapElementReceiver.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"

class TapElement : public ElementBox {
    friend struct ::ObjectFactory;

public:
    // With no receiver (no tap layer) the pop-up stays empty and the element has no frames.
    static Ref<TapElement> initWithReceiver(const Ref<TapElementReceiver>& receiver);
    void prepareToBeDeleted() override;

    const Ref<TapElementReceiver>& receiver() const { return receiver_; }
    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "%@ -> Video Input '%@'" with the key; the pop-up gets it too.
    void setUIItemDescription(const std::string& description) override;

    static bool _isB7SnapDict(const Value& snap);
    // Null when the dictionary is not an older tap element's.
    static Value _convertB7SnapDict(const Value& snap);

protected:
    TapElement() = default;
    // The receiver's pop-up mode (TapElementReceiver::kAllTaps for the plain element).
    virtual int64_t popUpMode() const { return TapElementReceiver::kAllTaps; }
    void generalInit(const Ref<TapElementReceiver>& receiver);

    template <class T>
    static Ref<T> makeWithReceiver(const Ref<TapElementReceiver>& receiver) {
        Ref<T> element = makeObject<T>();
        element->generalInit(receiver);
        return element;
    }

private:
    Ref<PopUpButtonUIObject> popUpButton_;
    Ref<TapElementReceiver> receiver_;
};
