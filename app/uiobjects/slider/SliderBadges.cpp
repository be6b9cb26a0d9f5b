/*
 * Paints the slider badges in code, tints them for the colour theme and lays them out beside the
 * value text. Each 13 by 13 image is drawn once and cached by name. loadBadgeImageResources() must
 * run before state badges can appear, and again after a theme change, as it stores four tinted
 * copies of each. Drawing picks the copy that suits the slider and works leftwards from the text;
 * the lock icon is used untinted.
 */
#include "app/uiobjects/slider/SliderBadges.h"

#include <functional>
#include <map>
#include <mutex>
#include <numbers>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderUIObject.h"

namespace {
using Painter = std::function<void(gfx::Context&)>;
constexpr double kPi = std::numbers::pi;

// Fill and stroke both start in the one colour, and fn may change the other drawing settings. The
// flush comes before the image is handed out, so that it holds all the drawing.
Ref<ui::Image> paint(const ui::Color& color, const Painter& fn) {
    Ref<ui::Image> image = ui::Image::make(13, 13);
    if (!image) return nullptr;
    std::unique_ptr<gfx::Context> ctx = gfx::Context::forImage(image);
    ctx->setFillColor(color);
    ctx->setStrokeColor(color);
    fn(*ctx);
    ctx->flush();
    return image;
}

// A filled rounded square with a letter cut out of it, drawn as strokes.
Ref<ui::Image> badge(const Painter& letter) {
    return paint(ui::Color::blackColor(), [&](gfx::Context& c) {
        c.beginPath();
        c.addRoundedRect(gfx::Rect(0.5, 0.5, 12, 12), 3, 3);
        c.fillPath();
        // From here strokes erase instead of paint, so the letter becomes a hole through which the
        // background shows.
        c.setBlendMode(gfx::BlendMode::Clear);
        c.setLineWidth(1.75);
        c.setLineCap(gfx::LineCap::Round);
        c.setLineJoin(gfx::LineJoin::Round);
        c.beginPath();
        letter(c);
        c.strokePath();
    });
}

Ref<ui::Image> makeImage(const std::string& name) {
    if (name == "SliderBadges-T")
        return badge([](gfx::Context& c) {
            c.moveTo(3.5, 9.5);
            c.lineTo(9.5, 9.5);
            c.moveTo(6.5, 9.5);
            c.lineTo(6.5, 3);
        });
    if (name == "SliderBadges-S")
        return badge([](gfx::Context& c) {
            // The circles' centres lie 3.8 apart, twice the radius, so they touch at (6.5, 6.35).
            // The lower arc ends there and the upper one starts there, which joins the two into
            // one S.
            c.arc(6.5, 8.25, 1.9, kPi * 0.15, kPi * 1.5, false);
            c.arc(6.5, 4.45, 1.9, kPi * 0.5, -kPi * 0.85, true);
        });
    if (name == "SliderBadges-N")
        return badge([](gfx::Context& c) {
            c.moveTo(4, 3);
            c.lineTo(4, 10);
            c.lineTo(9, 3);
            c.lineTo(9, 10);
        });
    if (name == "lock")  // a light padlock: shackle over a body with a keyhole
        return paint(ui::Color{0.9, 0.9, 0.9, 1}, [](gfx::Context& c) {
            c.setLineWidth(1.5);
            c.beginPath();
            // The shackle's legs start at y 6.5, inside the body, whose top is at 7, so no gap
            // shows between them. The arc of radius 2.5 around x 6.5 spans the legs at 4 and 9.
            c.moveTo(4, 6.5);
            c.lineTo(4, 8.5);
            c.arc(6.5, 8.5, 2.5, kPi, 0, true);
            c.lineTo(9, 6.5);
            c.strokePath();
            c.beginPath();
            c.addRoundedRect(gfx::Rect(2, 0.5, 9, 6.5), 1.5, 1.5);
            c.fillPath();
            c.setBlendMode(gfx::BlendMode::Clear);
            c.fillRect(gfx::Rect(6, 2, 1, 3));
        });
    return nullptr;
}

// Indexed by Badge, so the names must follow the order of that enum.
constexpr const char* kBadgeNames[SliderBadges::kBadgeCount] = {"SliderBadges-T", "SliderBadges-S", "SliderBadges-N"};

std::mutex& badgeLock() {
    // Never destroyed, like the dictionaries below, so late drawing at exit still finds both.
    static auto* m = new std::mutex;
    return *m;
}
std::array<SliderBadgeDict, SliderBadges::kBadgeCount>& badgeDicts() {
    static auto* d = new std::array<SliderBadgeDict, SliderBadges::kBadgeCount>;
    return *d;
}

}  // namespace

Ref<ui::Image> SliderBadges::imageNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, Ref<ui::Image>> made;
    std::lock_guard lk(lock);
    auto it = made.find(name);
    // Painted under the lock, so two threads can't make the same image twice. makeImage() must not
    // call back into imageNamed(), as the mutex is not recursive. An unknown name is cached as
    // null.
    if (it == made.end()) it = made.emplace(name, makeImage(name)).first;
    return it->second;
}

SliderBadgeDict SliderBadges::allocBadgeImgDictForImage(const Ref<ui::Image>& image, const Value& theme) {
    if (!image) return {};
    auto tinted = [&](const char* sel, const char* sync) {
        auto color = keyedarchive::colorFromValue(theme[sel][sync]["SliderColorEnvTextAttribs"]["NSColor"]);
        return images::tintedImageWithColor(image, color);
    };
    // The order must match the fields of SliderBadgeDict: selected before unselected, and sync
    // before unsync within each.
    return {tinted("selected", "sync"), tinted("selected", "unsync"), tinted("unselected", "sync"),
            tinted("unselected", "unsync")};
}

void SliderBadges::loadBadgeImageResources() {
    slidercolors::Theme theme = slidercolors::current();
    std::array<SliderBadgeDict, kBadgeCount> next;
    // All tinting is done before the lock is taken. Drawing waits only for the move and sees
    // either the old set or the new one, not a mix.
    for (int b = 0; b < kBadgeCount; ++b) next[b] = allocBadgeImgDictForImage(imageNamed(kBadgeNames[b]), *theme);
    std::lock_guard lk(badgeLock());
    badgeDicts() = std::move(next);
}

SliderBadgeDict SliderBadges::badgeDict(Badge badge) {
    std::lock_guard lk(badgeLock());
    return badgeDicts()[badge];
}

Ref<ui::Image> SliderBadges::lockIcon() { return imageNamed("lock"); }

std::vector<Ref<ui::Image>> SliderBadges::stateBadgesToDraw(const SliderUIObject& slider) {
    const bool shown[kBadgeCount] = {slider.softTakeoverFlag(), slider.sliderMayBeSmoothing(),
                                     slider.hasAtLeastOneEnabledNumFX()};
    std::vector<Ref<ui::Image>> out;
    if (!shown[kSoftTakeover] && !shown[kSmoothing] && !shown[kNumFX]) return out;
    {
        std::lock_guard lk(badgeLock());
        // This order sets the places on screen: the first badge listed sits nearest the value
        // text. A badge with no image, as when none was loaded, is skipped and leaves no gap.
        for (Badge b : {kNumFX, kSoftTakeover, kSmoothing})
            if (shown[b])
                if (auto image = slider.getRelevantBadgeImageFromDict(badgeDicts()[b])) out.push_back(image);
    }
    return out;
}

std::vector<Ref<ui::Image>> SliderBadges::imagesToDraw(const SliderUIObject& slider) {
    std::vector<Ref<ui::Image>> out = stateBadgesToDraw(slider);
    // Added last, so the lock ends up leftmost.
    if (slider.lockUIFlag())
        if (auto lock = lockIcon()) out.push_back(lock);
    return out;
}

double SliderBadges::drawBadges(gfx::Context& ctx, const SliderUIObject& slider, double valueTextMinX, double minY) {
    double x = valueTextMinX;
    for (const auto& image : imagesToDraw(slider)) {
        // Moved before drawing, so the first badge already keeps its spacing from the text. Two
        // badges end at valueTextMinX - 2 * (kBadgeSpacing + kBadgeSize). The result is the left
        // edge of the last one drawn, or valueTextMinX unchanged when there are none.
        x -= kBadgeSpacing + kBadgeSize;
        ctx.drawImage(*image, gfx::Rect(x, minY, kBadgeSize, kBadgeSize));
    }
    return x;
}
