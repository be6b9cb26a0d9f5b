#include "app/plugins/utility/PreviewView.h"

#include <algorithm>

#include "app/foundation/ground/ClickColorObject.h"
#include "app/plugins/utility/Preview.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/gfx/Context.h"

namespace {
constexpr double kCheckSize = 8;
}

Ref<PreviewView> PreviewView::initWithFrame(const gfx::Rect& frame) {
    Ref<PreviewView> view = makeObject<PreviewView>(frame);
    view->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    return view;
}

void PreviewView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    ctx.setFillColor(ui::Color::white(0.12));
    ctx.fillRect(bounds());
    Ref<Preview> preview = preview_.lock();
    const gfx::Rect picture = imageRect();
    if (preview && preview->flag(Preview::ShowAlpha) && !picture.isEmpty()) {
        ctx.setFillColor(ui::Color::white(0.75));
        ctx.fillRect(picture);
        ctx.setFillColor(ui::Color::white(0.55));
        for (double y = picture.minY(); y < picture.maxY(); y += kCheckSize)
            for (double x = picture.minX() + (int((y - picture.minY()) / kCheckSize) % 2) * kCheckSize;
                 x < picture.maxX(); x += 2 * kCheckSize)
                ctx.fillRect(gfx::Rect(x, y, std::min(kCheckSize, picture.maxX() - x),
                                       std::min(kCheckSize, picture.maxY() - y)));
    }
    ui::ImageView::drawRect(dirty, ctx);
    if (preview && preview->flag(Preview::ShowFPS)) {
        const std::string status = preview->statusText();
        ctx.setFillColor(ui::Color::blackColor());
        ctx.fillRect(gfx::Rect(bounds().minX(), bounds().minY(), 7.0 * double(status.size()) + 8, 16));
        ctx.setFillColor(ui::Color::whiteColor());
        ctx.setFont(ui::Font::systemFont(10));
        ctx.drawText(status, {bounds().minX() + 4, bounds().minY() + 3});
    }
}

void PreviewView::mouse(int type, const ui::Event& e) {
    if (Ref<Preview> preview = preview_.lock())
        preview->mouseAction(type, convertPointFromView(e.locationInWindow, nullptr), &e);
}

std::optional<ui::Color> PreviewView::colorAt(gfx::Point inView) const {
    const Ref<ui::Image> picture = image();
    const gfx::Rect shown = imageRect();
    if (!picture || shown.isEmpty() || !shown.containsPoint(inView)) return std::nullopt;
    // The image's rows run from the top; the view's y grows upward.
    const int x = int((inView.x - shown.minX()) / shown.width() * picture->width());
    const int y = int((shown.maxY() - inView.y) / shown.height() * picture->height());
    double sum[3] = {};
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= picture->width() || py >= picture->height()) continue;
            const ui::Color c = picture->colorAt(px, py);
            sum[0] += c.red, sum[1] += c.green, sum[2] += c.blue;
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
    if (Ref<Preview> preview = preview_.lock(); preview && !preview->forwardKey(true, e))
        KXUIObjectControl::keyPressed(e);
}

void PreviewView::keyUp(const ui::Event& e) {
    if (Ref<Preview> preview = preview_.lock()) preview->forwardKey(false, e);
}
