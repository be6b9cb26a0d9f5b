// Compositor: the image-filter path. The picture below the next input is kept as an image of the
// image-filter graph (for image-filter compositions) or as a GLSL composition recipe (for GLSL
// modes, and composition scenes, which take the default blend), and is rendered into an
// intermediate texture only where the next input needs the other form or a recipe is full.

#include <array>
#include <atomic>
#include <cmath>

#include "app/render/compositing/CompositeeFilter.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/services/QuadHomography.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Log.h"

namespace {
constexpr const char* kMethod = "-[Compositor allocRenderAFrameWithCIQCFF]";

// An input not yet composited into either form, with the values it is drawn with.
struct PendingLayer {
    // Only one placement pair is read by each form: a recipe layer uses vertices, while an image
    // uses layerRect unless quad is set. crop is in fractions of the buffer, and vertices holds
    // four x, y pairs in the corner order (0,0), (1,0), (1,1), (0,1).
    Ref<KXBuffer> buffer;
    gfx::Rect crop{0, 0, 1, 1};
    gfx::Rect layerRect;
    std::array<float, 8> vertices{};
    float opacity = 1;
    bool quad = false;
    // Filled only for GLSL inputs, and read when this layer becomes the first one of a recipe.
    std::string modeName;
};

// Turns an already composited picture back into a bottom layer: whole crop, full opacity and no
// mode, because the modes and opacities below are already in its pixels.
PendingLayer fullFrameLayer(const Ref<KXBuffer>& texture, gfx::Size size) {
    PendingLayer layer;
    layer.buffer = texture;
    layer.layerRect = {0, 0, size.width, size.height};
    compositee::rectVertices(layer.layerRect, layer.vertices.data());
    return layer;
}

// The zero rectangle stands for the whole buffer, as on the GL path.
gfx::Rect effectiveCrop(const gfx::Rect& crop) { return crop == gfx::Rect() ? gfx::Rect(0, 0, 1, 1) : crop; }

PendingLayer layerOf(const CompositeeSnapshot& input) {
    PendingLayer layer;
    layer.buffer = input.buffer;
    layer.crop = effectiveCrop(input.cropRect);
    layer.layerRect = input.layerRect;
    layer.vertices = input.destination();
    layer.opacity = float(input.opacity);
    layer.quad = input.glQuadFlag;
    if (input.compMode == kCompModeGLSL) layer.modeName = input.glslCompName.value_or("");
    return layer;
}

// A NaN width or height fails the comparison too, so such a rectangle counts as too small.
bool atLeastOnePixel(const gfx::Rect& r) { return r.width() >= 1.0 && r.height() >= 1.0; }

// The state of one frame's walk. The first input waits in pending, because only the next input's
// mode tells which form it must take; glslStep then grows recipe and filterStep grows image. Both
// convert the picture below before they add their input.
struct Walk {
    Ref<GLKitCIGLScene> scene;
    Ref<KXBufferPool> pool;
    gfx::Size size;
    Ref<KXBuffer> fbo;
    Ref<KXBuffer> depth;
    std::vector<Ref<Object>> keep;  // lives until the frame is done
    Ref<CIImage> image;             // the cumulative image
    Ref<GLSLCompRecipe> recipe;
    std::optional<PendingLayer> pending;
    std::atomic<bool>* toldSceneInputsFallBack = nullptr;  // the compositor's: it says so once

    gfx::Rect frameRect() const { return {0, 0, size.width, size.height}; }

    // Each texture goes into keep, since images and renders refer to it by its GL name while later
    // steps still read from it.
    Ref<KXBuffer> intermediate() {
        Ref<KXBuffer> texture = pool->allocBGRTexSized(size);
        if (texture) keep.push_back(texture);
        return texture;
    }

    Ref<KXBuffer> renderImage(const Ref<CIImage>& from) {
        Ref<KXBuffer> texture = intermediate();
        if (!texture || !fbo) return nullptr;
        scene->setSize(size);
        scene->renderCIImage(from, fbo->name(), texture->name(), texture->target());
        return texture;
    }

    // An intermediate picture passes false as the last argument; only the final render passes the
    // top-level flag.
    Ref<KXBuffer> renderRecipe(const Ref<GLSLCompRecipe>& from) {
        Ref<KXBuffer> texture = intermediate();
        if (!texture || !fbo) return nullptr;
        scene->setSize(size);
        scene->renderRecipe(from, fbo->name(), texture->name(), texture->target(), frameRect(), false);
        return texture;
    }

    // A view of the buffer (its storage shared, its source rectangle, transform and opacity its
    // own) as one recipe layer: the transform maps the frame's unit square onto the layer's.
    Ref<KXBuffer> recipeLayer(const PendingLayer& layer) {
        const gfx::Rect src = layer.buffer->srcRectCroppedWith(layer.crop, true);
        if (!atLeastOnePixel(src)) return nullptr;
        // The guard moves corners in place, so it works on a copy and the layer keeps its own
        // vertices.
        std::array<float, 8> corners = layer.vertices;
        compositing::guardDegenerateCorners(corners.data(), 0.5f, 0.5f);
        if (!quads::isDrawableQuad(corners.data())) return nullptr;
        float frameUnits[8];
        // Even entries are x and odd ones y: in a 1920 by 1080 frame the corner (960, 540) becomes
        // (0.5, 0.5).
        for (int i = 0; i < 8; ++i) frameUnits[i] = corners[size_t(i)] / float(i % 2 ? size.height : size.width);
        static const float kUnitSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        KXBuffer::AuxTransMatrix matrix{};
        // The matrix goes from frame to layer, not the other way. For a layer on the left half of
        // the frame, x = 0.25 of the frame maps to x = 0.5 of the layer, and x above 0.5 falls
        // outside its unit square.
        quads::quadToQuadHomography(frameUnits, kUnitSquare, matrix.data());
        if (!quads::isUsableHomography(matrix.data())) return nullptr;
        Ref<KXBuffer> view = layer.buffer->copy();
        view->setSrcRect(src);
        view->setAuxTransMatrix(matrix);
        view->setAuxOpacity(layer.opacity);
        keep.push_back(view);
        return view;
    }

    Ref<CIImage> withOpacity(const Ref<CIImage>& in, float opacity) {
        Ref<CIFilter> filter = CIFilter::filterWithName("KXFilterAlpha");
        if (filter) {
            filter->setValue(double(opacity), "alphaNumber");
        } else if ((filter = CIFilter::filterWithName("CIColorMatrix"))) {
            // Without the filter bundle: the same scaling of the premultiplied colour.
            filter->setValue(CIVector::vectorWithXYZW(0, 0, 0, opacity), "inputAVector");
        }
        // With neither filter, or with no output from it, the layer is drawn at full opacity
        // rather than dropped.
        if (!filter) return in;
        filter->setValue(CIValue(in), kCIInputImageKey);
        keep.push_back(filter);
        Ref<CIImage> out = filter->outputImage();
        return out ? out : in;
    }

    // The layer's buffer as an image placed on the frame, or nullptr. When the cropped source
    // is under one pixel: the whole unplaced image, with *tooSmall set.
    Ref<CIImage> imageOf(const PendingLayer& layer, bool applyOpacity, bool* tooSmall) {
        *tooSmall = false;
        const Ref<KXBuffer>& buffer = layer.buffer;
        const gfx::Size bufferSize = buffer->size();
        Ref<CIImage> out = CIImage::initWithTexture(buffer->name(), bufferSize, buffer->flipped(), scene->colorSpace(),
                                                    buffer->target());
        if (!out) return nullptr;
        // The part of the storage the crop picks, in the upright image's coordinates.
        gfx::Rect src = buffer->srcRectCroppedWith(layer.crop, true);
        // The crop counts rows as they are stored, but the image is upright, so a flipped buffer
        // mirrors the origin. In a buffer 100 high, a crop with y = 10 and height 20 ends at 30
        // and moves to y = 70.
        if (buffer->flipped()) src.origin.y = bufferSize.height - src.maxY();
        if (!atLeastOnePixel(src)) {
            *tooSmall = true;
            // Callers must test tooSmall as well as the pointer, because this image has neither
            // placement nor opacity applied.
            return out;
        }
        // Cropping leaves the part where it was, so it is moved back to the origin; the scaling
        // below would otherwise scale that offset too.
        if (!(src == gfx::Rect({0, 0}, bufferSize)))
            out = out->imageByCroppingToRect(src)->imageByApplyingTransform(
                gfx::AffineTransform::translation(-src.x(), -src.y()));
        if (layer.quad) {
            if (!quads::isDrawableQuad(layer.vertices.data())) return nullptr;
            const auto& v = layer.vertices;
            // The corners are passed in reverse of their stored order, fourth to first.
            out = out->imageByApplyingPerspective({v[6], v[7]}, {v[4], v[5]}, {v[2], v[3]}, {v[0], v[1]});
            if (!out) return nullptr;
        } else {
            const gfx::Rect& r = layer.layerRect;
            // Written as a negated test so that NaN is refused along with infinite and empty
            // rectangles.
            if (!(std::isfinite(r.x()) && std::isfinite(r.y()) && r.width() > 0 && r.height() > 0 &&
                  std::isfinite(r.width()) && std::isfinite(r.height())))
                return nullptr;
            // Scaling comes first, so the offset stays in frame pixels. A 200 by 100 source going
            // to (50, 20, 400, 300) is scaled by 2 and 3 and then moved by (50, 20); the other
            // order would move it to (100, 60).
            if (!(r == gfx::Rect({0, 0}, src.size)))
                out = out->imageByApplyingTransform(
                    gfx::AffineTransform::scaling(r.width() / src.width(), r.height() / src.height())
                        .concat(gfx::AffineTransform::translation(r.x(), r.y())));
        }
        if (applyOpacity && layer.opacity != 1.0f) out = withOpacity(out, layer.opacity);
        // The image was made from a bare texture name, so the buffer travels with it in its user
        // info.
        out->setUserInfo({{"kxbuffer", buffer}});
        return out;
    }

    // The input's composition filter, made from its parameters; nullptr when it has none.
    Ref<CIFilter> compositionFilter(const CompositeeSnapshot& input) {
        if (!input.compositionFilter) return nullptr;
        Ref<CIFilter> filter = CIFilter::filterWithName(input.compositionFilter->name());
        if (!filter) return nullptr;
        const Value attributes = filter->attributes();
        const Value values = input.compositionFilter->attributes();
        for (const auto& key : filter->inputKeys()) {
            // filterStep sets the two picture inputs itself. A parameter the input does not give,
            // or one that converts to null below, keeps the value the new filter came with.
            if (key == kCIInputImageKey || key == "inputBackgroundImage" || !values.has(key)) continue;
            const CIValue value = CIValue::fromPropertyList(values[key], attributes[key]);
            if (!value.isNull()) filter->setValue(value, key);
        }
        keep.push_back(filter);
        return filter;
    }

    // Adds the input on top of recipe, first bringing the picture below into recipe form. An image
    // must be rendered to a texture for that, while a pending layer can enter directly.
    void glslStep(const CompositeeSnapshot& input) {
        if (!pending && image) {
            Ref<KXBuffer> texture = renderImage(image);
            image.reset();
            recipe.reset();
            if (texture) pending = fullFrameLayer(texture, size);
        }
        if (pending) {
            Ref<KXBuffer> first = recipeLayer(*pending);
            if (!first) return;  // the input is dropped, the pending layer stays
            // The pending layer brings its own mode along as the recipe's first step.
            recipe = GLSLCompRecipe::initWithBuffer(first, pending->modeName);
            keep.push_back(recipe);
            pending.reset();
        }
        if (!recipe) {
            KXLog("\t\terr: cumulativeBuffer and Recipe nil in %s", kMethod);
            return;
        }
        Ref<KXBuffer> layer = recipeLayer(layerOf(input));
        if (!layer) return;
        // With a limit of 16, a recipe that already has 16 steps is rendered into one texture,
        // which becomes the base of a new recipe, and the input goes on top of that. If this
        // fails, the full recipe stays and only the input is dropped.
        if (int32_t(recipe->stepsCount()) >= glslMaxTexImgUnits()) {
            Ref<KXBuffer> texture = renderRecipe(recipe);
            Ref<KXBuffer> base = texture ? recipeLayer(fullFrameLayer(texture, size)) : nullptr;
            if (!base) return;
            recipe = GLSLCompRecipe::initWithBuffer(base, "");
            keep.push_back(recipe);
        }
        recipe->addBuffer(layer, input.glslCompName.value_or(""));
    }

    // Runs the input's filter over the picture below, which is taken from image, else from
    // pending, else from a rendered recipe. The filter's output becomes the new image; it is not
    // rendered here, so consecutive filter inputs chain without intermediate textures.
    void filterStep(const CompositeeSnapshot& input) {
        Ref<CIImage> background = image;
        bool tooSmall = false;
        if (!background && pending) {
            background = imageOf(*pending, true, &tooSmall);
            if (!background) return;
            image = background;
            if (tooSmall) return;  // the whole pending picture stands; this input is dropped
            pending.reset();
        } else if (!background && recipe) {
            Ref<KXBuffer> texture = renderRecipe(recipe);
            recipe.reset();
            if (!texture) return;
            pending = fullFrameLayer(texture, size);
            background = CIImage::initWithTexture(texture->name(), size, false, scene->colorSpace());
            if (background) background->setUserInfo({{"kxbuffer", texture}});
            image = background;
        }
        // The background is already stored in image at this point, so a failure from here on loses
        // this input and not the picture below it.
        Ref<CIImage> foreground = imageOf(layerOf(input), true, &tooSmall);
        if (!foreground || tooSmall) return;
        Ref<CIFilter> filter = compositionFilter(input);
        if (!filter) return;
        filter->setValue(CIValue(foreground), kCIInputImageKey);
        filter->setValue(CIValue(background), "inputBackgroundImage");
        if (Ref<CIImage> out = filter->outputImage()) {
            image = out;
            pending.reset();
        }
    }

    void add(const CompositeeSnapshot& input) {
        if (input.compMode == kCompModeQuartzComposer) {
            // No composition-scene runtime renders here: the input takes the default blend.
            if (!toldSceneInputsFallBack->exchange(true))
                KXLog("\t\terr: composition scenes cannot render here, the input takes the default blend (%s) in %s",
                      kDefaultGLSLCompName, kMethod);
            CompositeeSnapshot fallback = input;
            fallback.compMode = kCompModeGLSL;
            fallback.glslCompName = kDefaultGLSLCompName;
            // The copy now has the GLSL mode, so this call goes past the branch above and recurses
            // only once.
            add(fallback);
            return;
        }
        // The bottom input is taken whatever its mode, as there is nothing below to blend it with.
        if (!pending && !image && !recipe) {
            pending = layerOf(input);
            return;
        }
        switch (input.compMode) {
            case kCompModeGLSL: glslStep(input); break;
            case kCompModeCoreImage: filterStep(input); break;
            default: break;
        }
    }
};
}  // namespace

// Walks the inputs into one picture, renders that picture, and lets the GL scene finish it where
// needed. It reads the members set for this frame, such as inputs_ and pool_, so they must be in
// place before the call.
Ref<KXFrame> Compositor::allocRenderAFrameWithCIQCFF() {
    Ref<KXBufferPool> pool = pool_;
    if (!ciScene_ || deleted_.load() || !pool) return nullptr;
    Walk walk;
    walk.scene = ciScene_;
    walk.pool = pool;
    walk.size = frameSize();
    walk.fbo = pool->allocFBO();
    // Nothing here draws with the depth buffer; it is only handed out with the frame.
    walk.depth = pool->allocDepthSized(walk.size);
    walk.toldSceneInputsFallBack = &toldSceneInputsFallBack_;

    const CompositeeSnapshot* topMost = nullptr;
    // Index 0 is on top, so the first match is the topmost input that shows.
    for (const auto& input : inputs_)
        if (input.visible && input.opacity > 0) {
            topMost = &input;
            break;
        }
    for (auto it = inputs_.rbegin(); it != inputs_.rend(); ++it) {
        const CompositeeSnapshot& input = *it;
        const gfx::Rect crop = effectiveCrop(input.cropRect);
        const bool shown = input.visible && float(input.opacity) > 0;
        // The topmost input is walked even when its crop is empty. The address comparison works
        // because both loops refer to elements of inputs_ itself and not to copies.
        if (!((shown && crop.width() > 0 && crop.height() > 0) || &input == topMost)) continue;
        if (!input.buffer || input.buffer->name() == 0) continue;
        // Holds the texture until the final render, as images and recipes may still sample it
        // then.
        walk.keep.push_back(input.buffer);
        walk.add(input);
    }

    const uint32_t target = texTarget();
    Ref<KXBuffer> out =
        target == GL_TEXTURE_RECTANGLE ? pool->allocBGRTexSized(walk.size) : pool->allocBGR2DPOTTexSized(walk.size);
    if (out && walk.fbo) {
        // The GL scene finishes the frame where it must draw over the picture: the fade of a
        // top-level frame to black, and the quad handles of an editor shown on it.
        const bool fade = glScene_ && ((topLevelCompositor() && masterOpacityLevel() != 1.0) ||
                                       (layerGroupSpriteManager_ && inputObjects_.size() == inputs_.size()));
        // The GL scene reads the picture while it draws into out, and one texture cannot serve as
        // both, so a frame to be finished is first rendered into an intermediate.
        Ref<KXBuffer> picture = fade ? walk.intermediate() : out;
        const GLuint fbo = walk.fbo->name();
        // The intermediate is a rectangle texture whatever target the output has.
        const GLenum pictureTarget = fade ? GLenum(GL_TEXTURE_RECTANGLE) : GLenum(target);
        if (picture) {
            ciScene_->setSize(walk.size);
            // Still pending here means that no second input was composited, so the single layer is
            // drawn as a recipe of one. If it cannot be drawn, for example with a source under one
            // pixel, the frame comes out black.
            if (!walk.image && !walk.recipe && walk.pending)
                if (Ref<KXBuffer> layer = walk.recipeLayer(*walk.pending)) {
                    walk.recipe = GLSLCompRecipe::initWithBuffer(layer, walk.pending->modeName);
                    walk.keep.push_back(walk.recipe);
                }
            if (walk.image)
                ciScene_->renderCIImage(walk.image, fbo, picture->name(), pictureTarget);
            else if (walk.recipe)
                ciScene_->renderRecipe(walk.recipe, fbo, picture->name(), pictureTarget, walk.frameRect(),
                                       topLevelCompositor());
            else
                ciScene_->renderBlackFrameInFBO(fbo, picture->name(), pictureTarget);
        }
        if (fade && picture) {
            // Set only around this render: the scene draws it in place of the inputs, and a
            // picture left behind would replace the inputs of a later GL frame.
            fadedPicture_ = picture;
            glScene_->setSize(walk.size);
            glScene_->renderInFBO(fbo, out->name(), 0, target);
            fadedPicture_.reset();
        }
        KXBufferPool::timestampThisBuffer(out);
    }
    Ref<KXFrame> frame = KXFrame::make();
    // Without an output texture the caller still gets a frame, but its image is null.
    frame->setImg(out);
    frame->setFbo(walk.fbo);
    frame->setDepth(walk.depth);
    return frame;
}
