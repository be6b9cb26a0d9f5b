#pragma once
// The process-wide setting for effects that depend on the image-filter or composition layers:
// 0 use them, 1 use them with a caution sign, 2 disable them. Kept at class level (the user
// default "CIQCWarningKey"), posted as "CIQCWarningNotification" when it changes. An instance
// is the small panel shown in place of a disabled effect's parameters (main thread).

#include <cstdint>
#include <mutex>

#include "platform/ui/View.h"

class KXNSTextLabel;

inline constexpr const char* kCIQCWarningKey = "CIQCWarningKey";
inline constexpr const char* kCIQCWarningNotification = "CIQCWarningNotification";
// The arrow image a composition-mode pop-up shows for such a mode under the caution setting.
inline constexpr const char* kCautionArrowImage = "caution";

enum : uint64_t {
    kCIQCWarningNormal = 0,
    kCIQCWarningCaution = 1,
    kCIQCWarningDisabled = 2,
};

class CIQCWarningView : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<CIQCWarningView> initWithFrame(const gfx::Rect& frame);

    // Safe on any thread. The first read takes the user default when it exists.
    static uint64_t warningType();
    // Writes the user default and posts only when the value changes.
    static void setWarningType(uint64_t type);

    // The caution sign (the stand-in for the system's caution image): the largest square
    // centred in the rectangle.
    static void drawCautionSign(gfx::Context& context, const gfx::Rect& rect);

    void drawRect(const gfx::Rect& dirtyRect, gfx::Context& context) override;
    void prepareToBeDeleted() override;
    bool hasLabel() const;

protected:
    explicit CIQCWarningView(const gfx::Rect& frame) : ui::View(frame) {}
    void generalInit();

private:
    mutable std::mutex tfLock_;
    Ref<KXNSTextLabel> tf_;
};
