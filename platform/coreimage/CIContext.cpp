/*
 * Renders graphs of image nodes with OpenGL into the bound framebuffer, a texture or a byte array.
 * A public call takes the context's render mutex, has the GL context current and hands over to
 * Renderer::draw. There each kernel node first resolves the images it samples, drawing inner
 * kernels into intermediate textures, and only then binds its own target and draws. Crops and
 * transforms are mostly folded into a source's clip and matrix, so they cost no pass.
 * Intermediates are shared within one draw through a cache and reused between draws through a
 * pool.
 */
#include "platform/coreimage/CIContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "platform/coreimage/private/CIGraph.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/Texture.h"

namespace ci::detail {

// Draws the graph: see CIContext.h. Used with the context current and the context's render
// lock held.
class Renderer {
public:
    // Makes no GL objects, so it can run without a current context; each name is generated on
    // first use.
    explicit Renderer(CIContext& owner) : owner_(owner) {}
    // May run while the GL context is not current, so the names are handed to the context for
    // release instead of being deleted here. The sampler names are copied into the queued function
    // because this object may be gone when it runs. If the GL context itself has gone, no sampler
    // deletion is queued.
    ~Renderer() {
        auto context = owner_.glContext_;
        if (fbo_) gl::Context::releaseObject(context, gl::ObjectKind::Framebuffer, fbo_);
        if (targetFbo_) gl::Context::releaseObject(context, gl::ObjectKind::Framebuffer, targetFbo_);
        if (vao_) gl::Context::releaseObject(context, gl::ObjectKind::VertexArray, vao_);
        if (auto owner = context.lock(); owner && (borderSampler_ || edgeSampler_))
            owner->performWhenCurrent([samplers = std::array<GLuint, 2>{borderSampler_, edgeSampler_}] {
                for (GLuint sampler : samplers)
                    if (sampler) glDeleteSamplers(1, &sampler);
            });
    }

    // Into the draw framebuffer bound now.
    bool draw(const Ref<CIImage>& image, const gfx::Rect& inRect, const gfx::Rect& fromRect, bool flipped);
    // Kept apart from fbo_, which intermediate passes attach their own textures to. Were the two
    // the same, drawing an intermediate would replace the caller's texture as the target.
    GLuint targetFramebuffer() {
        if (!targetFbo_) glGenFramebuffers(1, &targetFbo_);
        return targetFbo_;
    }

private:
    // How a kernel reads one sampled image. A default-constructed Source has mode 0 and reads as
    // transparent, which is also how failures inside the graph are passed on.
    struct Source {
        int mode = 0;  // 0 transparent, 1 texture, 2 colour
        GLuint texture = 0;
        GLenum target = GL_TEXTURE_2D;
        gfx::Size textureSize;
        Mat3 transform;  // working space → texel coordinates
        // A crop not yet applied, in the same space the transform starts from; infinite means no
        // clip.
        gfx::Rect workClip = CGRectInfinite();
        CIColor color;
        gfx::Rect extent;
        // Set for intermediates only; the GL name taken from a texture node is not held by this
        // field.
        Ref<gl::Texture> keep;
    };
    // Maps a target pixel to the working space: origin + (pixel - viewportOrigin) * scale.
    struct Destination {
        gfx::Point origin;  // working position of the viewport's lower left corner
        gfx::Point scale{1, 1};
        gfx::Point viewportOrigin;
    };

    Source resolve(const Ref<CIImage>& image, const gfx::Rect& region);
    Source materialize(const Ref<CIImage>& image, const gfx::Rect& region);
    // Draws what the kernel samples, then binds its target (bindTarget) and draws the kernel.
    bool drawKernel(const Node& node, const Destination& destination, const gfx::Rect& region,
                    const std::function<void()>& bindTarget);
    Ref<gl::Texture> takeTexture(int width, int height);

    CIContext& owner_;
    // Reads with linear filtering, transparent beyond the texture's edges (border) or clamped
    // to them (edge). Where every read is at a texel centre inside the texture both give its
    // texels, and clamping takes the driver's cheaper path.
    GLuint sampler(bool edge);

    GLuint fbo_ = 0, targetFbo_ = 0, vao_ = 0, borderSampler_ = 0, edgeSampler_ = 0;
    // Keyed by node address and region. The addresses are sure to be valid only while the image
    // being drawn is alive, so draw empties the map before it returns; a later node could
    // otherwise get the address of a freed one.
    std::map<std::pair<const Node*, std::array<double, 4>>, Source> cache_;
    // A texture stays in inUse_ until the whole draw ends, because a cached source may be sampled
    // again by a later kernel.
    std::vector<Ref<gl::Texture>> inUse_, free_;
};

namespace {
constexpr int kLargestIntermediate = 8192;

// Cuts an oversized region instead of shrinking it: the origin stays and the far side goes, so 0
// to 10000 becomes 0 to 8192.
gfx::Rect limited(const gfx::Rect& region) {
    gfx::Rect r = region.integral();
    if (r.width() > kLargestIntermediate) r.size.width = kLargestIntermediate;
    if (r.height() > kLargestIntermediate) r.size.height = kLargestIntermediate;
    return r;
}

// Kernels draw themselves; anything else is drawn through the copy kernel.
std::shared_ptr<const Node> asKernel(const Ref<CIImage>& image) {
    std::shared_ptr<const Node> node = image->node();
    if (node->kind == Node::Kind::Kernel) return node;
    // The new node samples the image itself, so crops, transforms and plain colours are handled by
    // resolve like any other input. Resolving does not come back here for the same image, which
    // ends the recursion.
    auto copy = std::make_shared<Node>();
    copy->kind = Node::Kind::Kernel;
    copy->kernel = copyKernel();
    copy->samplers = {image};
    copy->extent = node->extent;
    return copy;
}

// What a kernel needs of an image it samples: all of it when it has bounds (kernels say
// nothing about where they read), else what the pass covers.
gfx::Rect neededOf(const Ref<CIImage>& image, const gfx::Rect& passRegion) {
    const gfx::Rect e = image->extent();
    return CGRectIsInfinite(e) ? passRegion : e;
}

// NaN fails the first comparison and infinity the second. The bound of 32768 also keeps values
// well inside the range where a float still holds half-texel positions exactly.
bool whole(double v) { return std::floor(v) == v && std::fabs(v) <= kLargestIntermediate * 4.0; }

// Whether a pass over the working region (drawn pixel for pixel, its pixel centres at whole
// offsets from working ones) that reads the texture only at the pixel it draws reads it only
// at texel centres inside it: the map to texels moves by whole texels and may mirror, and the
// mapped region lies in the texture.
bool readsTexelCentresInside(const Mat3& transform, gfx::Size textureSize, const gfx::Rect& region) {
    // Elements 2 and 5 are the translation; 0 and 4 may be 1 or -1. Mirroring is allowed because
    // centres still land on centres: in a flipped texture 100 high, y = 0.5 maps to 99.5.
    const auto& m = transform.m;
    if (m[1] != 0 || m[3] != 0 || std::fabs(m[0]) != 1 || std::fabs(m[4]) != 1 || !whole(m[2]) || !whole(m[5]) ||
        !transform.isAxisAligned())
        return false;
    if (!whole(textureSize.width) || !whole(textureSize.height) || CGRectIsInfinite(region) || region.isEmpty() ||
        !whole(region.x()) || !whole(region.y()) || !whole(region.width()) || !whole(region.height()))
        return false;
    gfx::Rect texels;
    // A region from 0 to 100 on a 100-wide texture passes; one from -1 to 99 does not, as its
    // first read falls beyond the edge and has to come back transparent.
    return transform.mapRect(region, &texels) &&
           gfx::Rect(0, 0, textureSize.width, textureSize.height).containsRect(texels);
}
}  // namespace

// Walks down through crops and transforms to something that can be read, then adds each one's clip
// and matrix on the way back up. The region is the part wanted, in this image's own space, and
// decides how much is drawn if an intermediate is needed.
Renderer::Source Renderer::resolve(const Ref<CIImage>& image, const gfx::Rect& region) {
    const Node& node = *image->node();
    Source s;
    s.extent = node.extent;
    switch (node.kind) {
        case Node::Kind::Empty: return s;
        case Node::Kind::Texture: {
            s.mode = 1;
            s.texture = node.texture;
            s.target = node.target;
            s.textureSize = node.size;
            // A flipped texture maps y to height - y, so with a height of 100 the working position
            // 10 reads at 90.
            s.transform = node.flipped ? Mat3{{1, 0, 0, 0, -1, node.size.height, 0, 0, 1}} : Mat3{};
            return s;
        }
        case Node::Kind::Color:
            s.mode = 2;
            s.color = node.color;
            return s;
        case Node::Kind::Crop: {
            // Infinite rectangles are kept out of the intersection: when either side is infinite
            // the other is used alone.
            gfx::Rect inner = CGRectIsInfinite(node.rect) ? region : region.intersection(node.rect);
            if (CGRectIsInfinite(region)) inner = node.rect;
            s = resolve(node.input, inner);
            // Nested crops narrow the clip step by step. It is needed because the texture below
            // may hold pixels outside the crop.
            s.workClip = CGRectIsInfinite(s.workClip)  ? node.rect
                         : CGRectIsInfinite(node.rect) ? s.workClip
                                                       : s.workClip.intersection(node.rect);
            if (s.workClip.isEmpty()) s.mode = 0;
            s.extent = node.extent;
            return s;
        }
        case Node::Kind::Transform: {
            Mat3 inverse;
            // A matrix without an inverse leaves nothing to look up, so the result is transparent.
            if (!node.matrix.inverse(&inverse)) return Source{};
            gfx::Rect inner;
            // When the region cannot be mapped back to a bounded rectangle, the whole input is
            // asked for.
            if (!inverse.mapRect(region, &inner) || CGRectIsInfinite(inner)) inner = node.input->extent();
            const gfx::Rect childExtent = node.input->extent();
            if (!CGRectIsInfinite(childExtent)) inner = inner.intersection(childExtent);
            s = resolve(node.input, inner);
            // The clip is in the input's space and must move to this node's: under a scale of 2, a
            // crop from 0 to 50 becomes 0 to 100.
            if (!CGRectIsInfinite(s.workClip)) {
                if (node.matrix.isAxisAligned()) {
                    node.matrix.mapRect(s.workClip, &s.workClip);
                } else {
                    // A crop turned by the map: draw it first, so the texture's edges clip.
                    s = materialize(node.input, inner);
                }
            }
            // The inverse applies first, taking a working position to the input's space, and the
            // input's own matrix then takes it to texels. Under a scale of 2, x = 80 looks up 40.
            // This has to follow the clip handling, which may replace s altogether.
            s.transform = s.transform * inverse;
            s.extent = node.extent;
            return s;
        }
        case Node::Kind::Kernel:
            // A kernel's result exists only once drawn, so it becomes a texture, no larger than
            // the part of its extent that is wanted.
            return materialize(image, CGRectIsInfinite(node.extent) ? region : region.intersection(node.extent));
    }
    return s;
}

GLuint Renderer::sampler(bool edge) {
    GLuint& sampler = edge ? edgeSampler_ : borderSampler_;
    // Sampler objects override the filtering and wrapping stored in a texture, so the caller's
    // textures are read as needed here without changing their own settings.
    if (sampler) return sampler;
    glGenSamplers(1, &sampler);
    const float clear[4] = {0, 0, 0, 0};
    const GLint wrap = edge ? GL_CLAMP_TO_EDGE : GL_CLAMP_TO_BORDER;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, clear);
    return sampler;
}

// Reuses a pooled texture only on an exact match of size and format, else creates one. Returns
// null when creation fails.
Ref<gl::Texture> Renderer::takeTexture(int width, int height) {
    const GLenum format = owner_.options_.workingFormat;
    for (size_t i = 0; i < free_.size(); ++i) {
        auto& t = free_[i];
        if (t->width() == width && t->height() == height && t->internalFormat() == format) {
            // Copied before the erase, which would leave the reference t pointing at another
            // element or past the end.
            auto texture = t;
            free_.erase(free_.begin() + long(i));
            inUse_.push_back(texture);
            return texture;
        }
    }
    auto texture = gl::Texture::create(GL_TEXTURE_2D, width, height, format);
    if (texture) inUse_.push_back(texture);
    return texture;
}

// Draws an image into a texture and returns a source that reads it. An empty region, a failed
// allocation or a failed pass gives a transparent source, and such failures are not cached.
Renderer::Source Renderer::materialize(const Ref<CIImage>& image, const gfx::Rect& region) {
    const gfx::Rect r = limited(region);
    if (r.isEmpty()) return Source{};
    // Two kernels that sample the same node over the same region share one pass; a different
    // region is drawn separately.
    const auto key = std::make_pair(image->node().get(), std::array<double, 4>{r.x(), r.y(), r.width(), r.height()});
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    const std::shared_ptr<const Node> node = asKernel(image);
    // Taken before the inputs are drawn, so passes nested inside this one cannot be given the same
    // texture.
    auto texture = takeTexture(int(r.width()), int(r.height()));
    if (!texture) return Source{};
    Destination d;
    d.origin = r.origin;
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    // The binding is left to the callback because nested passes use the same fbo_ and would
    // replace this attachment and viewport.
    const bool drawn = drawKernel(*node, d, r, [&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name(), 0);
        glViewport(0, 0, texture->width(), texture->height());
    });
    if (!drawn) return Source{};
    Source s;
    s.mode = 1;
    s.texture = texture->name();
    s.target = GL_TEXTURE_2D;
    s.textureSize = {r.width(), r.height()};
    // The region's corner becomes texel (0, 0): for a region starting at (10, 20), the working
    // position (15, 20) reads at (5, 0).
    s.transform = Mat3::translation(-r.x(), -r.y());
    s.extent = image->extent();
    s.keep = texture;
    cache_[key] = s;
    return s;
}

// Runs in three stages: resolve the inputs, choose the program, then bind and draw. Resolving may
// itself draw and so change the framebuffer, viewport and program, which is why none of them is
// set earlier.
bool Renderer::drawKernel(const Node& node, const Destination& destination, const gfx::Rect& region,
                          const std::function<void()>& bindTarget) {
    if (!node.kernel) return false;

    std::vector<Source> sources;
    // Checked before the packing below, which gives each sampler its own field of kVariantBits
    // bits in a 64-bit value.
    if (node.samplers.size() > kMostSamplers) return false;
    uint64_t variant = 0;
    for (size_t i = 0; i < node.samplers.size(); ++i) {
        Source s = resolve(node.samplers[i], neededOf(node.samplers[i], region));
        const auto& m = s.transform.m;
        const bool moves = m[0] != 1 || m[1] != 0 || m[3] != 0 || m[4] != 1;
        // Picks the narrowest class that describes the matrix: an intermediate drawn from (10, 20)
        // is a Translation, a scale by 2 is Affine, and a last row other than 0, 0, 1 is
        // Projective.
        const SamplerMap map = m[6] != 0 || m[7] != 0 || m[8] != 1 ? SamplerMap::Projective
                               : moves                             ? SamplerMap::Affine
                               : m[2] == 0 && m[5] == 0            ? SamplerMap::Identity
                                                                   : SamplerMap::Translation;
        variant |= samplerVariant(SamplerMode(s.mode), s.mode == 1 && s.target == GL_TEXTURE_RECTANGLE, map,
                                  !CGRectIsInfinite(s.workClip))
                   << (kVariantBits * i);
        sources.push_back(std::move(s));
    }
    // Passes that lie inside their domain skip the test.
    if (!CGRectIsInfinite(node.extent) && !node.extent.containsRect(region)) variant |= kVariantDomainTest;
    const bool unit = destination.scale.x == 1 && destination.scale.y == 1;
    if (unit) variant |= kVariantUnitDestination;
    // The pixels that read: those of the region inside the domain.
    const gfx::Rect reading = CGRectIsInfinite(node.extent) ? region : region.intersection(node.extent);
    // Pixel centres fall on working pixel centres only at unit scale and with a whole offset
    // between the two origins.
    const bool texelAligned = unit && whole(destination.origin.x - destination.viewportOrigin.x) &&
                              whole(destination.origin.y - destination.viewportOrigin.y);
    if (unit && destination.origin.x == destination.viewportOrigin.x &&
        destination.origin.y == destination.viewportOrigin.y)
        variant |= kVariantDestinationAtOrigin;
    const KernelProgram* program = node.kernel->programForVariant(variant);
    if (!program) return false;

    // From here on no other pass runs before the draw, so the state set below stays in force.
    bindTarget();
    glUseProgram(program->program->program());
    // The caller's textures and samplers on the units used come back after the draw.
    std::vector<std::unique_ptr<gl::ScopedTextureBinding>> bindings;
    std::vector<GLint> samplers(sources.size(), 0);
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        const auto& slots = program->samplers[i];
        if (s.mode == 1) {
            bindings.push_back(
                std::make_unique<gl::ScopedTextureBinding>(s.target, s.texture, GLenum(GL_TEXTURE0 + i)));
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            // The query answers for the active unit, hence the glActiveTexture call just before
            // it.
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers[i]);
            // Clamping is chosen only if all three conditions hold: the grids line up, the kernel
            // reads this input only at the pixel it draws, and those reads stay inside the
            // texture. Otherwise the border sampler makes reads beyond the edges transparent.
            glBindSampler(GLuint(i), sampler(texelAligned && node.kernel->readsOnlyAtDestination(i) &&
                                             readsTexelCentresInside(s.transform, s.textureSize, reading)));
            glUniform1i(slots.texture, GLint(i));
            // Rectangle textures are addressed in texels, the others from 0 to 1. A shift of -10
            // on a 200-wide texture is therefore sent as -0.05, but as -10 for a rectangle
            // texture.
            const bool normalised = s.target != GL_TEXTURE_RECTANGLE;
            const double iw = 1.0 / std::max(1.0, s.textureSize.width), ih = 1.0 / std::max(1.0, s.textureSize.height);
            glUniform2f(slots.offset, float(s.transform.m[2] * (normalised ? iw : 1.0)),
                        float(s.transform.m[5] * (normalised ? ih : 1.0)));
            float m[9];
            for (int k = 0; k < 9; ++k) m[k] = float(s.transform.m[size_t(k)]);
            // GL_TRUE has GL transpose the matrix, which is stored row by row.
            glUniformMatrix3fv(slots.transform, 1, GL_TRUE, m);
            glUniform2f(slots.inverseSize, float(1.0 / std::max(1.0, s.textureSize.width)),
                        float(1.0 / std::max(1.0, s.textureSize.height)));
        }
        const auto wclip = edges(s.workClip);
        glUniform4f(slots.workClip, wclip[0], wclip[1], wclip[2], wclip[3]);
        glUniform4f(slots.color, float(s.color.red()), float(s.color.green()), float(s.color.blue()),
                    float(s.color.alpha()));
        const gfx::Rect e = CGRectIsInfinite(s.extent) ? CGRectInfinite() : s.extent;
        glUniform4f(slots.extent, float(e.x()), float(e.y()), float(e.width()), float(e.height()));
    }
    // Samplers are left out of the count, so for (sampler src, vec2 axis, float scale, vec2
    // outOrigin) the values 0, 1 and 2 belong to axis, scale and outOrigin.
    size_t valueIndex = 0;
    for (const auto& parameter : node.kernel->parameters()) {
        if (parameter.type == CIKernel::ParameterType::Sampler) continue;
        if (valueIndex >= node.values.size() || valueIndex >= program->values.size()) break;
        const auto& v = node.values[valueIndex];
        const GLint loc = program->values[valueIndex++];
        switch (parameter.type) {
            case CIKernel::ParameterType::Float: glUniform1f(loc, v[0]); break;
            case CIKernel::ParameterType::Vec2: glUniform2f(loc, v[0], v[1]); break;
            case CIKernel::ParameterType::Vec3: glUniform3f(loc, v[0], v[1], v[2]); break;
            default: glUniform4f(loc, v[0], v[1], v[2], v[3]); break;
        }
    }
    // At unit scale the two origins merge into one offset: with origin 10 and viewport origin 4
    // the shader adds 6, and pixel 4.5 gives 10.5.
    if (unit)
        glUniform2f(program->dstOrigin, float(destination.origin.x - destination.viewportOrigin.x),
                    float(destination.origin.y - destination.viewportOrigin.y));
    else
        glUniform2f(program->dstOrigin, float(destination.origin.x), float(destination.origin.y));
    glUniform2f(program->dstScale, float(destination.scale.x), float(destination.scale.y));
    glUniform2f(program->viewportOrigin, float(destination.viewportOrigin.x), float(destination.viewportOrigin.y));
    const auto domain = edges(node.extent);
    glUniform4f(program->domain, domain[0], domain[1], domain[2], domain[3]);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Relaxed order is enough, as the counter does not guard other data.
    owner_.passCount_.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].mode == 1) glBindSampler(GLuint(i), GLuint(samplers[i]));
    while (!bindings.empty()) bindings.pop_back();  // in reverse, so the active unit comes back last
    return true;
}

// Draws fromRect of the image into the pixels of inRect and puts back the GL state it changed,
// whether or not the pass succeeded.
bool Renderer::draw(const Ref<CIImage>& image, const gfx::Rect& inRect, const gfx::Rect& fromRect, bool flipped) {
    // Rejecting empty rectangles also keeps the divisions by inRect's size below from dividing by
    // zero.
    if (!image || inRect.isEmpty() || fromRect.isEmpty()) return false;
    // The caller's draw framebuffer, program and vertex array come back when this scope ends;
    // viewport and capabilities by hand below.
    GLint drawFbo = 0, viewport[4] = {0, 0, 0, 0};
    // Remembered because intermediate passes bind fbo_; the final pass returns to this framebuffer
    // through its callback.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gl::ScopedFramebufferBinding framebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    gl::ScopedProgram programBinding(0);
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                    scissor = glIsEnabled(GL_SCISSOR_TEST);
    // These settings would reach the intermediates too: a scissor set for the caller's target
    // would cut them, and blending would mix in what a reused texture still holds.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    // A core profile draws nothing without a bound vertex array, even though no attributes are set
    // up here.
    if (!vao_) glGenVertexArrays(1, &vao_);
    gl::ScopedVertexArrayBinding vertexArray(vao_);
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {}  // bounded: a lost context keeps reporting

    const std::shared_ptr<const Node> node = asKernel(image);
    Destination d;
    // Working units per pixel: 200 units drawn over 100 pixels give 2. When flipped, y starts at
    // the top and steps down, so over 50 units and 50 pixels the lowest pixel centre 0.5 reads at
    // 49.5.
    d.scale = {fromRect.width() / inRect.width(), (flipped ? -1 : 1) * fromRect.height() / inRect.height()};
    d.origin = {fromRect.x(), flipped ? fromRect.maxY() : fromRect.y()};
    d.viewportOrigin = inRect.origin;

    const bool ok = drawKernel(*node, d, fromRect, [&] {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
        glViewport(GLint(inRect.x()), GLint(inRect.y()), GLsizei(inRect.width()), GLsizei(inRect.height()));
    });

    // The cache goes before the textures return to the pool, so no cached source outlives its
    // right to one. The pool is then trimmed from the front, where the textures returned earliest
    // sit.
    cache_.clear();
    for (auto& t : inUse_) free_.push_back(std::move(t));
    inUse_.clear();
    while (free_.size() > 12) free_.erase(free_.begin());

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blend) glEnable(GL_BLEND);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return ok;
}

}  // namespace ci::detail

namespace {
// The GL context is held weakly so that this list does not keep it alive; the CIContext is held
// strongly and goes when its entry is pruned.
struct PerContext {
    WeakRef<gl::Context> glContext;
    Ref<CIContext> ciContext;
};
// A static inside a function is created on first use, so callers that run during program start
// find it ready.
std::mutex& perContextMutex() {
    static std::mutex m;
    return m;
}
std::vector<PerContext>& perContext() {
    static std::vector<PerContext> list;
    return list;
}
}  // namespace

Ref<CIContext> CIContext::contextWithGLContext(const Ref<gl::Context>& glContext) {
    return contextWithGLContext(glContext, Options{});
}

// With a GL context given, the new object refers to it without owning it, so the caller has to
// keep it alive. Without one it creates its own and holds it in ownedContext_. Returns nullptr if
// that fails.
Ref<CIContext> CIContext::contextWithGLContext(const Ref<gl::Context>& glContext, Options options) {
    auto context = makeObject<CIContext>();
    if (glContext) {
        context->glContext_ = glContext;
    } else {
        context->ownedContext_ = gl::Context::create();
        if (!context->ownedContext_) {
            KXLog("\t\terr: CIContext::contextWithGLContext - no GL context");
            return nullptr;
        }
        context->glContext_ = context->ownedContext_;
    }
    context->options_ = options;
    context->renderer_ = std::make_unique<ci::detail::Renderer>(*context);
    return context;
}

// Finds or makes the context that belongs to the thread's current GL context. Threads with none
// current all share a single one with a GL context of its own. The mutex stays locked during
// creation, so two threads cannot make duplicates, and a failed creation is not stored, so the
// next call tries again.
Ref<CIContext> CIContext::contextForCurrentThread() {
    Ref<gl::Context> current = gl::Context::current();
    std::lock_guard lock(perContextMutex());
    auto& list = perContext();
    std::erase_if(list, [](const PerContext& p) { return p.glContext.expired(); });
    static Ref<CIContext> own;
    if (!current) {
        if (!own) own = contextWithGLContext(nullptr);
        return own;
    }
    for (const auto& p : list)
        if (p.glContext.lock() == current) return p.ciContext;
    auto made = contextWithGLContext(current);
    if (made) list.push_back({current, made});
    return made;
}

Ref<gl::Context> CIContext::glContext() const { return glContext_.lock(); }

// Draws into whatever framebuffer is bound, so the GL context must already be current; unlike
// render, it does not make it so.
bool CIContext::drawImage(const Ref<CIImage>& image, const gfx::Rect& inRect, const gfx::Rect& fromRect, bool flipped) {
    auto context = glContext_.lock();
    if (!context || !context->isCurrent()) {
        KXLog("\t\terr: CIContext::drawImage - the context's GL context is not current");
        return false;
    }
    std::lock_guard lock(renderMutex_);
    return renderer_ && renderer_->draw(image, inRect, fromRect, flipped);
}

// Expects the render mutex held and the GL context current. An incomplete framebuffer skips the
// draw but still passes through the clean-up.
bool CIContext::bindAndRender(const Ref<CIImage>& image, GLuint texture, GLenum target, gfx::Size textureSize,
                              const gfx::Rect& bounds, bool flipped) {
    if (!renderer_) return false;  // torn down
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer_->targetFramebuffer());
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    bool ok = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) ok = renderer_->draw(image, gfx::Rect({0, 0}, textureSize), bounds, flipped);
    // Works on the target framebuffer, which draw has bound again by now. Detaching keeps the
    // framebuffer from holding on to the caller's texture after it is deleted.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
    return ok;
}

bool CIContext::render(const Ref<CIImage>& image, GLuint texture, GLenum target, gfx::Size textureSize,
                       const gfx::Rect& bounds, bool flipped) {
    auto context = glContext_.lock();
    if (!context || !image || !texture) return false;
    // The mutex is taken before the GL context here, in createTexture and in readPixels. Keep that
    // order, or two threads could each hold what the other waits for.
    std::lock_guard lock(renderMutex_);
    gl::ContextLock bound(context);
    if (!bound) return false;
    const bool ok = bindAndRender(image, texture, target, textureSize, bounds, flipped);
    // Submits the commands, so that another context sharing the texture does not wait on work
    // still queued here.
    glFlush();
    return ok;
}

// Creates a texture the size of the bounds in whole pixels and renders into it. Returns null if
// allocation or rendering fails.
Ref<gl::Texture> CIContext::createTexture(const Ref<CIImage>& image, const gfx::Rect& bounds, GLenum target,
                                          GLenum internalFormat) {
    auto context = glContext_.lock();
    if (!context || !image) return nullptr;
    std::lock_guard lock(renderMutex_);
    gl::ContextLock bound(context);
    if (!bound) return nullptr;
    const gfx::Rect b = bounds.integral();
    auto texture = gl::Texture::create(target, int(b.width()), int(b.height()), internalFormat);
    if (!texture) return nullptr;
    if (!bindAndRender(image, texture->name(), target, b.size, bounds, false)) {
        KXLog("\t\terr: CIContext::createTexture - the image did not render");
        return nullptr;
    }
    glFlush();
    return texture;
}

// Renders into a temporary RGBA8 texture and copies it out, lowest row first; an empty vector
// means failure.
std::vector<uint8_t> CIContext::readPixels(const Ref<CIImage>& image, const gfx::Rect& bounds) {
    auto context = glContext_.lock();
    if (!context) return {};
    std::lock_guard lock(renderMutex_);
    gl::ContextLock bound(context);
    if (!bound) return {};
    // createTexture locks the render mutex again on this thread, so the mutex has to be of a kind
    // that allows it.
    auto texture = createTexture(image, bounds, GL_TEXTURE_2D, GL_RGBA8);
    if (!texture || !renderer_) return {};
    // Four bytes per pixel, so 10 by 5 pixels take 200 bytes.
    std::vector<uint8_t> out(size_t(texture->width()) * size_t(texture->height()) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->targetFramebuffer());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name(), 0);
    // Rows are written without padding, which is what the buffer size assumes; with a larger
    // alignment left by the caller, odd widths would need more room.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, texture->width(), texture->height(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return out;
}

// The renderer is destroyed under the mutex, so not in the middle of a render. Calls that come
// later find renderer_ null and report failure. The lock is released before the base class
// continues, and a repeated call returns at once.
void CIContext::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(renderMutex_);
        renderer_.reset();
    }
    Object::prepareToBeDeleted();
}
