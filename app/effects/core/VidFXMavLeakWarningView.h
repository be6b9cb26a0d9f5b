#pragma once
// A small panel saying that the effects are disabled for safety: its label is always made
// (main thread).

#include "platform/ui/View.h"

class KXNSTextLabel;

class VidFXMavLeakWarningView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXMavLeakWarningView> initWithFrame(const gfx::Rect& frame);

    const Ref<KXNSTextLabel>& label() const { return tf_; }
    void prepareToBeDeleted() override;

protected:
    explicit VidFXMavLeakWarningView(const gfx::Rect& frame) : ui::View(frame) {}
    void generalInit();

private:
    Ref<KXNSTextLabel> tf_;
};
