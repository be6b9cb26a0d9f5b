#pragma once
// The effects' tap inputs on the process-wide taps: one tap receiver each. An attached pop-up
// model (a tap element's) is kept filled with the taps of the pop-up mode through an adapter
// the receiver holds.

#include "app/effects/core/VidFXTapInput.h"
#include "app/render/taps/KXTapReceive.h"

class PopUpModelTapPopUp;

class VidFXTapReceiver : public VidFXTapInput {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXTapReceiver> make();
    // Makes every effect's tap inputs from now on.
    static void installAsEffectTapInputs();

    void setTapName(const std::optional<std::string>& name) override { receiver_->setName(name); }
    std::optional<std::string> tapName() const override { return receiver_->name(); }
    void setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) override;
    void setPopUpButtonMode(int64_t mode) override { receiver_->setPopUpButtonMode(mode); }
    int64_t popUpButtonMode() const override { return receiver_->popUpButtonMode(); }
    Ref<KXBuffer> allocSafelyGetRectNonH264Buffer() override { return receiver_->allocSafelyGetRectNonH264Buffer(); }
    Ref<KXBuffer> allocAndSafelyGetBuffer() override { return receiver_->allocAndSafelyGetBuffer(); }
    Value createSnapshot() override { return receiver_->createSnapshot(); }
    void loadSnapshot(const Value& snap) override { receiver_->loadSnapshot(snap); }
    const Ref<KXTapReceive>& receiver() const { return receiver_; }
    void prepareToBeDeleted() override;

protected:
    VidFXTapReceiver() : receiver_(KXTapReceive::initWithTapNamed(std::nullopt)) {}

private:
    Ref<KXTapReceive> receiver_;
    Ref<PopUpModelTapPopUp> popUp_;
};
