/*
 * Fits a preview's picture into the view and turns events there into mouse calls, keys and a
 * posted colour. One helper computes the fitted rectangle for drawing, hit testing and colour
 * sampling alike, so a press samples the part of the picture drawn under it. The preview is held
 * weakly and locked anew in each call, so drawing and events both cope with its being gone.
 */
#include "app/plugins/utility/PreviewView.h"

#include <algorithm>

#include "app/foundation/ground/ClickColorObject.h"
#include "app/plugins/utility/Preview.h"
#include "app/render/services/BufferReadback.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/uitoolbox/KXSpriteView.h"

namespace {
// The picture fitted into an area, aspect kept, centred (the sizing tool's fit mode).
gfx::Rect fitted(gfx::Size picture, gfx::Rect area) {
    // An empty size on either side gives an empty rectangle and avoids dividing by zero below;
    // hasPicture() and colorAt() take it as no picture.
    if (picture.width <= 0 || picture.height <= 0 || area.width() <= 0 || area.height() <= 0) return {};
    // The smaller ratio lets the whole picture fit: 1920 x 1080 in a 400 x 400 area takes
    // min(0.208, 0.370), giving 400 x 225 with 87.5 left above and below.
    const double scale = std::min(area.width() / picture.width, area.height() / picture.height);
    const double w = picture.width * scale, h = picture.height * scale;
    return {area.minX() + (area.width() - w) / 2, area.minY() + (area.height() - h) / 2, w, h};
}
}  // namespace

Ref<PreviewView> PreviewView::initWithFrame(const gfx::Rect& frame) {
    Ref<PreviewView> view = KXSpriteView::makeView<PreviewView>(frame);
    view->useFile(checkerboardFilterPath());
    return view;
}

void PreviewView::setPictureSize(gfx::Size size) {
    std::lock_guard lock(sizeLock_);
    pictureSize_ = size;
}

gfx::Size PreviewView::pictureSize() const {
    std::lock_guard lock(sizeLock_);
    return pictureSize_;
}

bool PreviewView::hasPicture() const { return !imageRect().isEmpty(); }

gfx::Rect PreviewView::imageRect() const { return fitted(pictureSize(), bounds()); }

gfx::Rect PreviewView::pictureRectInBacking(gfx::Size view, gfx::Size picture) const {
    // Origin and size are each rounded to whole pixels, so an offset of 87.5 becomes 88.
    const gfx::Rect r = fitted(picture, gfx::Rect(0, 0, view.width, view.height));
    return {std::round(r.x()), std::round(r.y()), std::round(r.width()), std::round(r.height())};
}

void PreviewView::willRenderFilter(ISFGLScene& scene) {
    Ref<Preview> preview = preview_.lock();
    // Without a preview the filter shows alpha and gets input type 0.
    scene.setNSObjectValForInputKey(Value(!preview || preview->flag(Preview::ShowAlpha)), "viewAlpha");
    scene.setNSObjectValForInputKey(Value(int64_t(preview ? preview->filterInputType() : 0)), "inputType");
}

void PreviewView::mouse(int type, const ui::Event& e) {
    if (Ref<Preview> preview = preview_.lock())
        preview->mouseAction(type, convertPointFromView(e.locationInWindow, nullptr), &e);
}

std::optional<ui::Color> PreviewView::colorAt(gfx::Point inView) const {
    const Ref<Preview> preview = preview_.lock();
    const gfx::Rect shown = imageRect();
    if (!preview || shown.isEmpty() || !shown.containsPoint(inView)) return std::nullopt;
    // Read back only for the press: the picture the view shows.
    const std::optional<readback::RGBAFrame> picture = readback::uprightRGBA(preview->shownPicture());
    if (!picture || picture->width < 1 || picture->height < 1) return std::nullopt;
    // The picture's rows run from the top; the view's y grows upward.
    const int x = int((inView.x - shown.minX()) / shown.width() * picture->width);
    // Row 0 is at the upper edge. With a 1920 x 1080 picture shown as 400 x 225 from y 87.5, the
    // point (200, 200) gives x = 960 and y = (312.5 - 200) / 225 * 1080 = 540.
    const int y = int((shown.maxY() - inView.y) / shown.height() * picture->height);
    double sum[3] = {};
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            // Neighbours outside the picture are left out and n counts the rest: at a corner pixel
            // four of nine remain, and dividing by n keeps their mean from darkening.
            if (px < 0 || py < 0 || px >= picture->width || py >= picture->height) continue;
            const uint8_t* rgba = picture->pixels.data() + (size_t(py) * size_t(picture->width) + size_t(px)) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += rgba[c] / 255.0;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return ui::Color{sum[0] / n, sum[1] / n, sum[2] / n, 1};
}

void PreviewView::postColorUnder(const ui::Event& e) {
    if (const std::optional<ui::Color> c = colorAt(convertPointFromView(e.locationInWindow, nullptr)))
        NotificationCenter::defaultCenter().post(ClickColorObject::kNotification, ClickColorObject::make(*c));
}

void PreviewView::mouseDown(const ui::Event& e) {
    postColorUnder(e);
    mouse(1, e);
}
void PreviewView::mouseDragged(const ui::Event& e) {
    postColorUnder(e);
    mouse(2, e);
}
void PreviewView::mouseUp(const ui::Event& e) { mouse(3, e); }

// Keys go to the previewed web page, else to the program's keyboard control path.
void PreviewView::keyDown(const ui::Event& e) {
    // The fallback is for a live preview that declines the key; with no preview left the key is
    // dropped.
    if (Ref<Preview> preview = preview_.lock(); preview && !preview->forwardKey(true, e))
        KXUIObjectControl::keyPressed(e);
}

void PreviewView::keyUp(const ui::Event& e) {
    if (Ref<Preview> preview = preview_.lock()) preview->forwardKey(false, e);
}
