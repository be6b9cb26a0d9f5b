/*
 * Crops by changing the source rectangle of a copy of the frame's image, so no pixels are drawn or
 * moved. The rectangle lives in a rectangle element that init creates and that follows the
 * effect's size, description, snapshot and deletion. For each frame, processFrame rounds that
 * rectangle to whole pixels, leaves a full-size crop alone, and otherwise lets croppedSourceRect
 * fit it into the image's own source rectangle.
 */
#include "app/effects/builtin/VidFXObjectCrop.h"

#include <cmath>

#include "app/effects/core/VidFXKind.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

JEXO_REGISTER_KIND(VidFXObjectCrop, "VidFXObject", nullptr,
                   (ClassRegistry::Kind{std::nullopt, 10, VidFXKind::builtIn<VidFXObjectCrop>()}))

namespace {
// Rounds outwards, so that no partly covered pixel is lost: x = 10.4 with width 5.2 spans 10.4 to
// 15.6 and becomes x = 10 with width 6.
gfx::Rect integral(gfx::Rect r) {
    const double x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    const double x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

Ref<VidFXObjectCrop> VidFXObjectCrop::initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size) {
    return makeBuiltIn<VidFXObjectCrop>(context, size, "-[VidFXObjectCrop initWithSharedContext:sized:]");
}

bool VidFXObjectCrop::init() {
    // The element is made before the base's init runs, because setSize, setUIItemDescription and
    // parameterGeneration are overrides that use rect_ without a null check.
    rect_ = RectangleElement::make();
    rect_->setKey(std::string());
    rect_->setTitle(std::string());
    rect_->setSize(size());
    if (!VidFXObject::init()) return false;
    setName("Crop and Resize");
    setMixControlsEnabled(false);
    return true;
}

std::string VidFXObjectCrop::description() const { return "<Crop " + resourcePath().value_or("(null)") + ">"; }

void VidFXObjectCrop::prepareToBeDeleted() {
    if (deleted()) return;
    rect_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}

void VidFXObjectCrop::setSize(gfx::Size size) {
    VidFXObject::setSize(size);
    rect_->setSize(size);
}

void VidFXObjectCrop::setUIItemDescription(const std::string& description) {
    VidFXObject::setUIItemDescription(description);
    if (!deleted()) rect_->setUIItemDescription(uiItemDescription());
}

uint64_t VidFXObjectCrop::parameterGeneration() const { return rect_->changeCount(); }

gfx::Rect VidFXObjectCrop::rectInPixels() const { return rect_->rectInPixels(); }

void VidFXObjectCrop::setRectInPixels(gfx::Rect rect) {
    const double v[4] = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    // One NaN or infinite value drops the whole rectangle and the old one stays; floor, ceil and
    // clamp would not turn NaN into a usable edge.
    for (double d : v)
        if (!std::isfinite(d)) {
            KXLog("\t\terr: %s - ignored a rectangle that is not a number", "-[VidFXObjectCrop setRectInPixels:]");
            return;
        }
    rect_->setRectInPixels(rect);
}

gfx::Rect VidFXObjectCrop::croppedSourceRect(gfx::Rect r, gfx::Rect src, bool flipped) {
    r = integral(r);
    const double sw = std::max(1.0, src.size.width), sh = std::max(1.0, src.size.height);
    double w = std::max(r.size.width, 1.0), h = std::max(r.size.height, 1.0);
    // The origin stops one pixel short of the far edge, so at least one pixel is left for w and h:
    // x = 700 on a width of 640 becomes 639, and w becomes 1.
    double x = std::clamp(r.origin.x, 0.0, sw - 1), y = std::clamp(r.origin.y, 0.0, sh - 1);
    w = std::min(w, sw - x);
    h = std::min(h, sh - y);
    // On a flipped buffer y counts from the other edge: a crop with y = 50 and h = 100 on a height
    // of 480 starts at 480 - 150 = 330.
    if (flipped) y = float(sh) - float(y + h);
    return gfx::Rect(src.origin.x + x, src.origin.y + y, w, h);
}

void VidFXObjectCrop::processFrame(KXFrame& frame, double) {
    if (!_checkPassedPtrSize(frame)) return;
    const gfx::Size s = size();
    const gfx::Rect r = integral(rectInPixels());
    if (r == gfx::Rect(0, 0, s.width, s.height)) return;
    const Ref<KXBuffer>& img = frame.img();
    if (!img) return;
    // The narrowed rectangle goes on a copy, so that others holding this buffer keep their own.
    // src is worked out before setImg, as img may refer to the frame's own member.
    Ref<KXBuffer> cropped = img->copy();
    const gfx::Rect src = croppedSourceRect(r, img->srcRect(), img->flipped());
    cropped->setSrcRect(src);
    frame.setImg(cropped);
    // Later drawing needs a depth buffer and an FBO of the cropped size; whichever the pool can't
    // give stays as it was in the frame.
    if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) {
        if (Ref<KXBuffer> depth = pool->allocDepthSized(src.size)) frame.setDepth(depth);
        if (Ref<KXBuffer> fbo = pool->allocFBO()) {
            fbo->setSize(src.size);
            frame.setFbo(fbo);
        }
    }
}

Value VidFXObjectCrop::createSnapshot() {
    if (deleted()) return Value();
    Value snap = VidFXObject::createSnapshot();
    if (Value rect = rect_->createSnapshot(); !rect.isNull()) snap.set("rect", std::move(rect));
    return snap;
}

void VidFXObjectCrop::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    VidFXObject::loadSnapshot(snap);
    const Value& rect = snap["rect"];
    if (rect.isNull()) return;
    if (!rect.isDictionary()) {
        KXLog("\t\terr: %s - bad value for \"rect\"", "-[VidFXObjectCrop loadSnapshot:]");
        return;
    }
    // Older saves hold only the fractions of the effect's size: {"normRect": [x, y, w, h]}.
    const Value& n = rect["normRect"];
    if (n.isNull()) {
        rect_->loadSnapshot(rect);
        return;
    }
    // [0.25, 0, 0.5, 1] on a 640 x 480 effect means x = 160, y = 0, 320 wide and 480 high. The
    // array is taken as a whole: the first entry that is not a finite number ends the loop, and
    // setRect is then not called.
    double v[4] = {0, 0, 0, 0};
    bool ok = n.isArray() && n.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) {
        const Value& entry = n.asArray()[i];
        ok = entry.isNumber() && std::isfinite(entry.toDouble());
        if (ok) v[i] = entry.toDouble();
    }
    if (!ok || !rect_->setRect(gfx::Rect(v[0], v[1], v[2], v[3])))
        KXLog("\t\terr: %s - bad value for \"rect\"", "-[VidFXObjectCrop loadSnapshot:]");
}

Ref<VidFXObject> VidFXObjectCrop::copyEffect() {
    return deleted() ? nullptr : takeSettingsInto(initWithSharedContext(context_, size()));
}
