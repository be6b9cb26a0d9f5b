#pragma once
// The capture tab's running-time counter: "HH:MM:SS.FF" drawn on the shared draw thread in the
// nearest format supplier's text font and colour on its background colour. The four fields are
// set from any thread (the capture thread while recording).

#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/uitoolbox/KXSprite.h"

class CaptureInputControllerSMPTEView : public ThreadedCallbackSpriteGLView, public FormatSupplierConsumer {
public:
    static Ref<CaptureInputControllerSMPTEView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void updateSprites() override;
    void formatSupplierMayHaveChanged() override;

    struct Fields {
        int64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    };
    // The fields of t seconds: hours not wrapped, 30 frames a second (0 for t below 0 or not finite).
    static Fields fieldsOf(double t);
    static std::string textOf(const Fields& f);
    void setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames);
    void setSMPTECounter(double t);
    // The text the next draw shows, and the text of the last draw ("" before one).
    std::string text() const;
    std::string drawnText() const;

protected:
    explicit CaptureInputControllerSMPTEView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;

private:
    void drawBgSprite(const Ref<KXSprite>& s);

    mutable std::mutex drawingLock_;
    Fields fields_;
    std::optional<TextAttribs> textAttribs_;
    ui::Color clearColor_ = ui::Color::deviceRGB(0.15, 0.15, 0.15);
    Ref<FontAtlasLabel> smpteLabel_;
    std::string drawnText_;
    Ref<KXSprite> bgSprite_;
};
