#pragma once
// The movie recorder's one-line display: a temporary warning, else a status text, else the
// running time code of the recording. The setters run on any thread; the line is drawn on the
// shared draw thread, and a warning lasts for 50 draws.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/uitoolbox/KXSprite.h"

class VideoCaptureStatusView : public ThreadedCallbackSpriteGLView {
public:
    static Ref<VideoCaptureStatusView> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;

    void setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames);
    void setStatusString(const std::optional<std::string>& status);
    void setWarningString(const std::optional<std::string>& warning);
    // What follows the text on the line (asked at every draw, on the draw thread, with no lock
    // of the view held); nullptr or nullopt for nothing.
    void setDetailSupplier(std::function<std::optional<std::string>()> supplier);
    std::optional<std::string> detailText() const;

    // The text the next draw shows; a draw (consume) counts the warning down.
    std::string lineText(bool consume);
    // The text and the detail of the last draw.
    std::string drawnText() const;
    std::optional<std::string> drawnDetail() const;

    static constexpr int64_t kWarningDraws = 50;

protected:
    explicit VideoCaptureStatusView(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}
    friend struct ::ObjectFactory;

private:
    void drawBgSprite(const Ref<KXSprite>& s);

    mutable std::mutex attribLock_;
    int64_t hours_ = 0, minutes_ = 0, seconds_ = 0, frames_ = 0;
    std::optional<std::string> statusString_, warningString_;
    int64_t warningStringCount_ = 0;
    Ref<FontAtlasLabel> label_;
    std::string drawnText_;
    std::optional<std::string> drawnDetail_;
    std::function<std::optional<std::string>()> detailSupplier_;
    Ref<KXSprite> bgSprite_;
};
