#pragma once
// The small images the slider controls draw left of the value text: three badges (soft
// takeover armed, smoothing under way, an enabled numeric-effect chain) and the lock icon.
// The glyphs are drawn in code once. Each badge is kept in one tinted copy per colour set of
// the theme ("SliderColorEnvTextAttribs" colour of that set); the copies are rebuilt as a
// whole under the badge lock whenever a theme is published. Images are never edited after
// they are made, so a drawing thread may keep the ones it took.

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/gfx/Context.h"

class SliderUIObject;

// One badge image per colour set, in the theme's shape.
struct SliderBadgeDict {
    Ref<ui::Image> selectedSync, selectedUnsync, unselectedSync, unselectedUnsync;
    const Ref<ui::Image>& image(bool selected, bool sync) const {
        return selected ? (sync ? selectedSync : selectedUnsync) : (sync ? unselectedSync : unselectedUnsync);
    }
};

class SliderBadges {
public:
    enum Badge { kSoftTakeover, kSmoothing, kNumFX, kBadgeCount };
    static constexpr double kBadgeSize = 13;
    static constexpr double kBadgeSpacing = 2;

    // The untinted glyphs "SliderBadges-T", "SliderBadges-S", "SliderBadges-N" (black on
    // transparent) and "lock"; nullptr for another name. Shared: copy before editing.
    static Ref<ui::Image> imageNamed(const std::string& name);
    // The image tinted with the value-text colour of each set of the theme (a set without that
    // colour keeps the image as it is).
    static SliderBadgeDict allocBadgeImgDictForImage(const Ref<ui::Image>& image, const Value& theme);
    // Rebuilds the three badge sets from the published theme, under the badge lock.
    static void loadBadgeImageResources();
    static SliderBadgeDict badgeDict(Badge badge);
    static Ref<ui::Image> lockIcon();

    // The state badges of the slider's current colour set, right to left: numeric effects,
    // soft takeover, smoothing (each only while it applies).
    static std::vector<Ref<ui::Image>> stateBadgesToDraw(const SliderUIObject& slider);
    // What the slider shows, right to left: the numeric-effect, soft-takeover and smoothing
    // badges of its current colour set, then the lock icon while its UI is locked.
    static std::vector<Ref<ui::Image>> imagesToDraw(const SliderUIObject& slider);
    // Draws those images 13 by 13 points, each 2 points left of the previous, the first 2
    // points left of valueTextMinX, bottoms at minY; answers the left edge of the last one
    // (valueTextMinX when nothing is drawn).
    static double drawBadges(gfx::Context& ctx, const SliderUIObject& slider, double valueTextMinX, double minY);
};
