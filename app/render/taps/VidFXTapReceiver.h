#pragma once
// The effects' tap inputs on the process-wide taps: one tap receiver each.

#include "app/effects/core/VidFXTapInput.h"
#include "app/render/taps/KXTapReceive.h"

class VidFXTapReceiver : public VidFXTapInput {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXTapReceiver> make();
    // Makes every effect's tap inputs from now on.
    static void installAsEffectTapInputs();

    void setTapName(const std::optional<std::string>& name) override { receiver_->setName(name); }
    std::optional<std::string> tapName() const override { return receiver_->name(); }
    Ref<KXBuffer> allocSafelyGetRectNonH264Buffer() override { return receiver_->allocSafelyGetRectNonH264Buffer(); }
    Ref<KXBuffer> allocAndSafelyGetBuffer() override { return receiver_->allocAndSafelyGetBuffer(); }
    Value createSnapshot() override { return receiver_->createSnapshot(); }
    void loadSnapshot(const Value& snap) override { receiver_->loadSnapshot(snap); }
    void prepareToBeDeleted() override;

protected:
    VidFXTapReceiver() : receiver_(KXTapReceive::initWithTapNamed(std::nullopt)) {}

private:
    Ref<KXTapReceive> receiver_;
};
