#pragma once
// A one-line label drawn with GL (or with the container's gfx context) inside a sprite
// container view: its text is a GL static text label in the label colours of the nearest
// format supplier. Strings, scale and colours are set on the main thread while the container
// may draw on its own thread; the colour pass always runs on the main thread, never under the
// label's lock.

#include <mutex>

#include "app/foundation/ground/FormatSupplier.h"
#include "kits/glkit/text/KXGLStaticTextLabel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uitoolbox/KXView.h"

class KXStaticTextLabel : public KXView, public FormatSupplierConsumer {
public:
    static Ref<KXStaticTextLabel> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;

    // nullopt: the empty string.
    void setStringValue(const std::optional<std::string>& s);
    void setLocalToBackingBoundsMultiplier(double multiplier);
    Ref<KXGLStaticTextLabel> label() const;
    bool needsColors() const;

    // The colour pass (main thread).
    void redrawNotification();
    void _setSuperview(KXView* superview) override;
    void formatSupplierMayHaveChanged() override;

    void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) override;
    void drawRect(const gfx::Rect& r, gfx::Context& ctx) override;

protected:
    explicit KXStaticTextLabel(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    // The label, made with the empty string when missing (caller holds propLock_).
    const Ref<KXGLStaticTextLabel>& labelLocked();
    // Takes and clears a pending colour pass and hands it to the main thread.
    void takePendingColours();
    void setNeedsColors();

    mutable std::mutex propLock_;  // guards needsColors_ and label_
    bool needsColors_ = true;
    Ref<KXGLStaticTextLabel> label_;
    NotificationToken redrawObserver_;
};
