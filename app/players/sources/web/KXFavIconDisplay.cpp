/*
 * Draws a page's icon and turns a mouse press on it into a drag of the page's URL. The icon and
 * the URL sit behind one lock, and the drawing and drag code reads them through the accessors, not
 * the fields. A press goes from mouseDown to startURLDrag, which builds the pasteboard first, then
 * the drag image, and stops early when no URL is set.
 */
#include "app/players/sources/web/KXFavIconDisplay.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/gfx/Context.h"

Ref<KXFavIconDisplay> KXFavIconDisplay::initWithFrame(const gfx::Rect& frame) {
    return makeObject<KXFavIconDisplay>(frame);
}

KXFavIconDisplay::KXFavIconDisplay(const gfx::Rect& frame) : ui::View(frame) {}

void KXFavIconDisplay::setImage(const Ref<ui::Image>& image) {
    // The pixels are copied before the lock is taken, so the lock covers just the pointer swap; a
    // null image leaves the copy null and clears the icon.
    Ref<ui::Image> copy;
    if (image) copy = ui::Image::makeWithRGBA(image->width(), image->height(), image->pixels().data());
    {
        std::lock_guard lock(lock_);
        image_ = copy;
    }
    setNeedsDisplay(true);
}

Ref<ui::Image> KXFavIconDisplay::image() const {
    std::lock_guard lock(lock_);
    return image_;
}

void KXFavIconDisplay::setURL(const std::string& url) {
    std::lock_guard lock(lock_);
    url_ = url;
}

std::string KXFavIconDisplay::url() const {
    std::lock_guard lock(lock_);
    return url_;
}

void KXFavIconDisplay::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    ctx.setFillColor(ui::Color(1, 1, 1, 1));
    ctx.fillRect(bounds());
    // The local reference keeps this icon alive through the draw even if setImage replaces it
    // meanwhile.
    if (Ref<ui::Image> icon = image())
        ctx.drawImage(*icon, bounds(), gfx::Rect(0, 0, icon->width(), icon->height()), 1.0);
}

void KXFavIconDisplay::mouseDown(const ui::Event& e) {
    startURLDrag(e, convertPointFromView(e.locationInWindow, nullptr));
}

Ref<ui::Pasteboard> KXFavIconDisplay::pasteboardForURLDrag() const {
    const std::string link = url();
    if (link.empty()) return nullptr;
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->clearContents();
    pb->declareTypes({ui::kPasteboardTypeURL});
    pb->setString(link, ui::kPasteboardTypeURL);
    return pb;
}

Ref<ui::Image> KXFavIconDisplay::dragImage() const {
    Ref<ui::Image> icon = image();
    if (icon) return ui::Image::makeWithRGBA(icon->width(), icon->height(), icon->pixels().data());
    Ref<ui::Image> blank = ui::Image::make(80, 60);
    if (!blank) KXLog("\t\terr: couldn't make drag image, %s", "-[KXFavIconDisplay startURLDrag::]");
    return blank;
}

bool KXFavIconDisplay::startURLDrag(const ui::Event&, gfx::Point) {
    Ref<ui::Pasteboard> pb = pasteboardForURLDrag();
    if (!pb) return false;
    dragPasteboard(pb, dragImage(), draggingSourceOperationMaskForContext(true));
    return true;
}
