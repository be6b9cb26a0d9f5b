#pragma once
// The effects' published taps on the process-wide taps: one plug-in tap each.

#include "app/effects/core/VidFXTapOutput.h"
#include "app/render/taps/KXTapSend.h"

class VidFXTapPublisher : public VidFXTapOutput {
    friend struct ::ObjectFactory;

public:
    // nullptr when the tap cannot be made.
    static Ref<VidFXTapPublisher> initWithName(const std::string& name, const Ref<Object>& owner);
    // Publishes every effect's taps from now on.
    static void installAsEffectTapOutputs();

    void setBuffer(const Ref<KXBuffer>& buffer) override { tap_->setBuffer(buffer); }
    void setTapName(const std::string& name) override { tap_->setName(name); }
    std::string tapName() const override { return tap_->name(); }
    void prepareToBeDeleted() override;

protected:
    explicit VidFXTapPublisher(Ref<KXTapSend> tap) : tap_(std::move(tap)) {}

private:
    Ref<KXTapSend> tap_;
};
