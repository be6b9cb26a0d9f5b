#pragma once
// An indeterminate progress bar: while animating, a block slides along the track, stepped by a
// main-thread timer. Main thread only.

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

class CompileProgressIndicator : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<CompileProgressIndicator> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;

    void setAnimating(bool animating);
    bool animating() const { return timer_ != nullptr; }
    // The block's step along the track, 0..kSteps-1.
    int phase() const { return phase_; }
    static constexpr int kSteps = 20;

    void drawRect(const gfx::Rect& dirtyRect, gfx::Context& context) override;

protected:
    using ui::View::View;

private:
    Ref<Timer> timer_;
    int phase_ = 0;
};
