/*
 * Runs one Core Image filter on frames and supplies its control panel. Setting a filter resets it
 * to its defaults, collects the keys that may take images and turns its attribute dictionaries
 * into panel items. For each frame, images are bound to those keys, the panel's changed values are
 * set on the filter, and the output is rendered into a new buffer that replaces the frame's image.
 * The filter, its image keys, the size and the surface flag are shared state under the render
 * lock, which is recursive because methods that hold it call others that take it.
 */
#include "app/effects/coreimage/CIFilterHolder.h"

#include <algorithm>

#include "app/effects/core/VidFXObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/foundation/Log.h"

namespace {
const char* const kApply = "-[CIFilterHolder applyFilterToFrame:]";

bool oneOf(const std::string& s, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
}

// The image of a buffer's texture limited to its source rectangle and moved to the origin.
Ref<CIImage> imageOfBuffer(const Ref<KXBuffer>& buffer, const std::string& colorSpace) {
    const gfx::Size size = buffer->size();
    Ref<CIImage> image =
        CIImage::initWithTexture(buffer->name(), size, buffer->flipped(), colorSpace, GLenum(buffer->target()));
    if (!image) return nullptr;
    const gfx::Rect src = buffer->srcRect();
    // Cropping leaves the image at the corner of the source rectangle, so the translation brings
    // it back to the origin. A source of (16, 8, 640, 480) is cropped there, shifted by (-16, -8)
    // and ends as (0, 0, 640, 480), the area the render reads. A rectangle that covers the whole
    // buffer skips both steps.
    if (!(src == gfx::Rect(0, 0, size.width, size.height)))
        image = image->imageByCroppingToRect(src)->imageByApplyingTransform(
            gfx::AffineTransform::translation(-src.origin.x, -src.origin.y));
    if (image) image->setUserInfo({{"kxbuffer", buffer}});
    return image;
}
}  // namespace

Ref<CIFilterHolder> CIFilterHolder::initWithCIFilter(const Ref<CIFilter>& filter, const Ref<gl::Context>& context,
                                                     gfx::Size size) {
    // The test is negated so that a NaN side is refused as well, since NaN >= 1 is false.
    if (!(size.width >= 1 && size.height >= 1)) {
        KXLog("\t\terr: %s - BAIL", "-[CIFilterHolder initWithCIFilter:context:sized:]");
        return nullptr;
    }
    Ref<CIFilterHolder> holder = makeObject<CIFilterHolder>(bool(context), size);
    // A scene that was asked for but could not be made fails the whole creation. A holder made
    // without a context has no scene either, but is valid.
    if (context && !holder->scene_) {
        KXLog("\t\terr: %s - BAIL", "-[CIFilterHolder initWithCIFilter:context:sized:]");
        return nullptr;
    }
    if (filter) holder->setFilter(filter);
    return holder;
}

CIFilterHolder::CIFilterHolder(bool withScene, gfx::Size size)
    : uiBuilder_(UIBuilder::make()),
      scene_(withScene ? CIContext::contextWithGLContext(nullptr) : nullptr),
      size_(size) {}

// Waits on the render lock, so a render running on another thread finishes before the panel, scene
// and filter go. A render that was queued behind this call then finds filter_ empty and returns.
void CIFilterHolder::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::lock_guard lock(renderLock_);
    uiBuilder_->prepareToBeDeleted();
    if (scene_) scene_->prepareToBeDeleted();
    filter_.reset();
    Object::prepareToBeDeleted();
}

void CIFilterHolder::setFilter(const Ref<CIFilter>& filter) {
    std::lock_guard lock(renderLock_);
    filter_ = filter;
    filterImageInputKeys_.clear();
    if (filter_) {
        if (filter_->answersSetCIFilterHolder()) filter_->setCIFilterHolder(selfRef<Object>());
        // Setting the defaults first makes a filter that was used before start from its own
        // defaults and not from leftover values.
        filter_->setDefaults();
        filterImageInputKeys_ = filter_->inputKeys();
        const Value attributes = filter_->attributes();
        // Adds image attributes that the filter did not report among its input keys. The search
        // prevents duplicates, and the output image is left out because it is a result and not
        // something to set.
        for (const std::string& key : attributes.keys()) {
            const Value& a = attributes[key];
            if (a.isDictionary() && a[kCIAttributeClass].toString() == "CIImage" && key != kCIOutputImageKey &&
                std::find(filterImageInputKeys_.begin(), filterImageInputKeys_.end(), key) ==
                    filterImageInputKeys_.end())
                filterImageInputKeys_.push_back(key);
        }
    }
    // The render lock is still held here and populateUIBuilder takes it again. A null filter has
    // no attributes, so the panel is rebuilt with no items.
    populateUIBuilder();
}

Ref<CIFilter> CIFilterHolder::filter() {
    std::lock_guard lock(renderLock_);
    return filter_;
}

std::vector<std::string> CIFilterHolder::filterImageInputKeys() {
    std::lock_guard lock(renderLock_);
    return filterImageInputKeys_;
}

// Makes at most one panel item per attribute, chosen by the attribute type and, where that does
// not decide, by its class. The items are gathered in an inner lock scope and handed to the panel
// after that scope ends.
void CIFilterHolder::populateUIBuilder() {
    using K = UIBuilder::Kind;
    std::vector<UIBuilder::ItemSpec> items;
    {
        std::lock_guard lock(renderLock_);
        const Value attributes = filter_ ? filter_->attributes() : Value();
        for (const std::string& key : attributes.isDictionary() ? attributes.keys() : std::vector<std::string>{}) {
            const Value& a = attributes[key];
            // A filter's attributes also hold plain entries such as its name, which describe no
            // input.
            if (!a.isDictionary()) continue;
            const std::string type = a[kCIAttributeType].toString(), cls = a[kCIAttributeClass].toString();
            const Value& def = a[kCIAttributeDefault];
            if (oneOf(type, {kCIAttributeTypeTime, kCIAttributeTypeScalar, kCIAttributeTypeDistance,
                             kCIAttributeTypeAngle, kCIAttributeTypeInteger}) ||
                (type.empty() && cls == "NSNumber")) {
                // The slider limits are read after the plain limits and win when both exist: a
                // minimum of 0 with a slider minimum of 0.5 gives 0.5. With neither, the range is
                // 0 to 1. Without a numeric default the slider starts at the low end.
                double lo = 0, hi = 1;
                for (const char* k : {kCIAttributeMin, kCIAttributeSliderMin})
                    if (a[k].isNumber()) lo = a[k].toDouble();
                for (const char* k : {kCIAttributeMax, kCIAttributeSliderMax})
                    if (a[k].isNumber()) hi = a[k].toDouble();
                items.push_back({key, K::Slider, lo, hi, CIValue(def.isNumber() ? def.toDouble() : lo)});
            } else if (type == kCIAttributeTypeBoolean) {
                items.push_back({key, K::Toggle, 0, 1, CIValue(def.toBool())});
            } else if (type == kCIAttributeTypePosition || type == kCIAttributeTypeRectangle) {
                CIVector v;
                CIVector::fromPropertyList(def, &v);
                // A position's values are pixels of the filter's image.
                UIBuilder::ItemSpec spec{key, type == kCIAttributeTypePosition ? K::Position : K::Rectangle, 0, 1,
                                         CIValue(v)};
                if (spec.kind == K::Position) spec.pixelSize = size_;
                items.push_back(std::move(spec));
            } else if (type == kCIAttributeTypeOpaqueColor || cls == "CIColor") {
                // Opaque red is the starting colour when the filter declares no default.
                CIColor color = CIColor::colorWithRed(1, 0, 0, 1);
                if (!def.isNull()) CIColor::fromPropertyList(def, &color);
                items.push_back({key, K::Color, 0, 1, CIValue(color)});
            } else if (cls == "CIImage") {
                // The main image comes from the frame, so it gets no tap; the background and
                // output images get none either.
                if (!oneOf(key, {kCIInputImageKey, kCIInputBackgroundImageKey, kCIOutputImageKey}))
                    items.push_back({key, K::TapInput});
            } else {
                KXLog("\t\terr: unrecognized CI attribute type: %s (%s)", type.c_str(), key.c_str());
            }
        }
    }
    uiBuilder_->rebuildInterface(std::move(items));
}

void CIFilterHolder::popUIItemsToFilter() {
    std::lock_guard lock(renderLock_);
    _popUIItemsToFilter();
}

// The caller must hold the render lock. Without a filter it returns before taking anything, so the
// panel's changes are not consumed.
void CIFilterHolder::_popUIItemsToFilter() {
    if (!filter_) return;
    for (const auto& [key, value] : uiBuilder_->takeTriggeredItems()) filter_->setValue(value, key);
}

void CIFilterHolder::applyFilterToFrame(KXFrame& frame) {
    if (objectDeleted()) return;
    std::lock_guard lock(renderLock_);
    if (!scene_ || !filter_) return;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return;

    Ref<KXBuffer> img = frame.img();
    // This size applies when the frame has no image, no depth buffer and no FBO of at least 1 x 1,
    // so a filter that needs no input can still draw something.
    gfx::Size outSize{4, 3};
    if (img) {
        // If there is no copier or the copy fails, the original buffer is used.
        if (img->HWDecompH264FrameButUsingDiscreteGPU())
            if (Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier())
                if (Ref<KXBuffer> copy = copier->copyToNewBuffer(img)) frame.setImg(img = copy);
        outSize = img->srcRect().size;
    } else if (frame.depth()) {
        outSize = frame.depth()->size();
    } else if (frame.fbo() && frame.fbo()->size().width >= 1 && frame.fbo()->size().height >= 1) {
        outSize = frame.fbo()->size();
    }
    // Stops before anything is bound to the filter, so this return has nothing to release.
    if (!(outSize.width >= 1 && outSize.height >= 1)) return;

    Ref<CIImage> input;
    if (img) {
        input = imageOfBuffer(img, "sRGB");
        if (!input) KXLog("\t\terr: passed img nil %s", kApply);
    }
    const auto takes = [&](const std::string& key) {
        return std::find(filterImageInputKeys_.begin(), filterImageInputKeys_.end(), key) !=
               filterImageInputKeys_.end();
    };
    // The frame's image (or none: an earlier frame's must not be drawn again); tap inputs read
    // their tap's latest frame, and the frame's image when the tap has none. The tap buffers are
    // held to the end of the render.
    const std::map<std::string, Ref<KXBuffer>> tapBuffers = uiBuilder_->allocTapBuffers(true);
    std::vector<std::string> imageKeys;
    for (const std::string& key : uiBuilder_->tapInputKeys())
        if (takes(key)) imageKeys.push_back(key);
    if (takes(kCIInputImageKey)) imageKeys.insert(imageKeys.begin(), kCIInputImageKey);
    for (const std::string& key : imageKeys) {
        Ref<CIImage> image = input;
        if (auto tap = tapBuffers.find(key); tap != tapBuffers.end() && key != kCIInputImageKey)
            if (Ref<CIImage> tapped = imageOfBuffer(tap->second, "sRGB")) image = tapped;
        filter_->setValue(image ? CIValue(image) : CIValue(), key);
    }
    // The panel's values go in before the output is requested, so a change made since the last
    // frame shows in this one.
    _popUIItemsToFilter();

    Ref<CIImage> output = filter_->outputImage();
    // The frame's buffers are not held past the render.
    struct Release {
        CIFilter& filter;
        const std::vector<std::string>& keys;
        // Runs on each way out below, early returns included. The key list it refers to is
        // declared before it and so outlives it.
        ~Release() {
            for (const std::string& key : keys) filter.setValue(CIValue(), key);
        }
    } release{*filter_, imageKeys};
    if (!output) {
        KXLog("\t\terr: out img nil %s", kApply);
        return;
    }
    Ref<KXBuffer> rendered = VidFXOutputChoice{texTarget(), renderToIOSurface_}.allocOutput(outSize);
    if (!rendered) {
        KXLog("\t\terr: rendered buffer nil %s", kApply);
        return;
    }
    // The region starts at the origin and has the input's size, so an output that reaches further,
    // as a blur's does, is cut to that size.
    if (!scene_->render(output, rendered->name(), rendered->target(), rendered->size(),
                        gfx::Rect(0, 0, outSize.width, outSize.height))) {
        KXLog("\t\terr: render failed %s", kApply);
        return;
    }
    rendered->setSrcRect(gfx::Rect(0, 0, outSize.width, outSize.height));
    KXBufferPool::timestampThisBuffer(rendered);
    // Reached only after a successful render.
    frame.setImg(rendered);
}

gfx::Size CIFilterHolder::size() {
    std::lock_guard lock(renderLock_);
    return size_;
}

// Affects the position controls only. The render size is taken from each frame and not from size_.
void CIFilterHolder::setSize(gfx::Size size) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(renderLock_);
        size_ = size;
    }
    uiBuilder_->setPositionPixelSize(size);
}

void CIFilterHolder::setRenderToIOSurface(bool flag) {
    std::lock_guard lock(renderLock_);
    renderToIOSurface_ = flag;
}

bool CIFilterHolder::renderToIOSurface() {
    std::lock_guard lock(renderLock_);
    return renderToIOSurface_;
}

void CIFilterHolder::setUIItemDescription(const std::string& description) {
    if (!objectDeleted()) uiBuilder_->setUIItemDescription(description);
}

bool CIFilterHolder::hasScene() {
    std::lock_guard lock(renderLock_);
    return bool(scene_);
}
