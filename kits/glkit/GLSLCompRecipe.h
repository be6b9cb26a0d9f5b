#pragma once
// A GLSL composition recipe: an ordered list of layers (a texture buffer and the name of a
// composition mode each, bottom first) drawn in one program that samples every layer and
// combines them with their modes. Executing a recipe looks up a program for its shape (the
// key: each layer's mode and texture target) and its drawing context in a process-wide cache and
// compiles one from the kit's templates the first time the shape occurs there. Programs unused
// for more than 15 seconds are purged by housekeeping().
//
// The class plays two roles: a working recipe holds steps and is never compiled; a compiled
// recipe is a cache entry holding only GL objects. An execution uses the entries of its own
// drawing context, which delete their programs there: the driver keeps per-context state for
// every program a context drew with, and a program deleted through another context leaves that
// state to be freed by the drawing context's next draw, which crashed the software driver.
//
// A layer drawn texel for texel over the whole output (no transform, a crop the size of the
// canvas at whole-pixel offsets, a canvas covering the output) is "aligned": its pixels are
// exactly its texels, so a variant of the program fetches them directly and skips the transform
// and the inside test. A sampled layer whose transform is affine and puts every output pixel
// inside it is "covering": its step skips the inside test and the divide. Each cache entry holds
// its general program and, made when first needed, one variant per set of aligned and covering
// layers; the other layers go through the general steps.

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/glkit/GLKitStopwatch.h"
#include "platform/basics/MutLockDict.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Geometry.h"

namespace gl {
class Context;
}

class GLSLCompRecipeStep : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr without a buffer. An empty mode name stands for "Addition.fs".
    static Ref<GLSLCompRecipeStep> initWithBuffer(const Ref<KXBuffer>& buffer, const std::string& compModeName);

    Ref<KXBuffer> buffer() const;
    const std::string& compModeName() const { return compModeName_; }
    // The mode name looked up for this step.
    std::string effectiveCompModeName() const;
    // The layer's uniform declarations, or nothing for a target other than 2-D or rectangle.
    std::optional<std::string> _calculateVarDecStringWithLayerIndex(int32_t layer) const;
    // The GLSL sampling function for the buffer's target.
    std::string _calculateTEXSAMPLEString() const;
    // For an aligned layer drawn at that size over that canvas: the texel index of the output
    // pixel centred at p is floor(map.xy + map.zw * p), map.zw being +1 or -1 per axis.
    // Nothing when the layer is not aligned.
    std::optional<std::array<float, 4>> _calculateTexelMap(gfx::Size size, gfx::Rect glCanvasRect) const;
    // Whether the layer, drawn at that size over that canvas, covers every output pixel through
    // an affine transform (so its step needs neither the inside test nor the divide).
    bool _coversOutput(gfx::Size size, gfx::Rect glCanvasRect) const;

protected:
    GLSLCompRecipeStep(Ref<KXBuffer> buffer, std::string compModeName)
        : buffer_(std::move(buffer)), compModeName_(std::move(compModeName)) {}

private:
    mutable std::mutex lock_;
    Ref<KXBuffer> buffer_;
    std::string compModeName_;
};

class GLSLCompRecipe : public Object {
    friend struct ::ObjectFactory;

public:
    using Steps = std::vector<Ref<GLSLCompRecipeStep>>;
    static constexpr double kPurgeAge = 15.0;

    // A working recipe whose first layer is the buffer (no buffer: no layers).
    static Ref<GLSLCompRecipe> initWithBuffer(const Ref<KXBuffer>& buffer, const std::string& compModeName = "");
    // Appends a layer; no buffer is ignored. Refused on a compiled recipe and once the recipe
    // holds glslMaxTexImgUnits() layers.
    void addBuffer(const Ref<KXBuffer>& buffer, const std::string& compModeName);

    // Draws the recipe over (0, 0, size) in the given context (bound here; the caller holds
    // its lock), the layers placed by the canvas rectangle. Nothing for a compiled recipe, no
    // layers, a size below one pixel or no program; true when drawn.
    bool executeInContext(const Ref<gl::Context>& context, gfx::Size size, gfx::Rect glCanvasRect,
                          bool premultiplyOutput = false);
    // The cache entry for this recipe's key, compiled and stored first when missing; nullptr
    // for a compiled recipe, no layers, or when the program does not build (remembered per key,
    // so a broken shape is built and logged once). With a context: the entry executions in that
    // context draw with.
    Ref<GLSLCompRecipe> copyCompiledRecipe(const Ref<gl::Context>& context = nullptr);
    // The cache's key of the entry for that recipe key and drawing context (nullptr: none).
    static std::string cacheKey(const std::string& key, const Ref<gl::Context>& context);
    // The cache key; "" for a compiled recipe or no layers. Per layer: the mode's unique ID and
    // "R" (rectangle) or "D" (2-D), or "x" for a layer the program leaves out (mode not found,
    // other target).
    std::string _calculateRepresentativeName() const;
    // One character per step, 'a' for an aligned layer and '.' for the others; the variant the
    // execution at that size over that canvas uses (none aligned: the general program).
    std::string _calculateAlignedLayers(gfx::Size size, gfx::Rect glCanvasRect) const;
    size_t stepsCount() const;
    const Steps& steps() const { return steps_; }

    // A cache entry built from the steps; nullptr when the program does not link.
    static Ref<GLSLCompRecipe> initWithSteps(const Steps& steps, const std::string& representativeName);

    bool compiled() const { return compiled_; }
    GLint vertShader() const { return vertShader_; }
    GLint fragShader() const { return fragShader_; }
    // Restarts the idle stopwatch and answers the program.
    GLint program();
    // Restarts the idle stopwatch and answers the program for the aligned layers of the steps
    // this entry was built from, one character per step: '.' for a layer drawn by the general
    // steps, '+' for a covering one, a letter for an aligned one, the layers of one letter
    // sharing the texel map of the first of them (an execution names each distinct map by a
    // letter of its own, "a" first).
    // The general program when none is aligned, or when the variant does not build on this
    // driver (then logged once).
    GLint programForAlignedLayers(const Steps& steps, const std::string& alignedLayers);
    // The variants built so far, failed ones included.
    size_t variantsCount() const;
    bool _canBePurged() const;

    // Removes the cache entries idle for more than 15 seconds.
    static void housekeeping();
    // Clock of the idle stopwatches of entries made afterwards (nullptr: the system clock).
    static void setPurgeClock(const Ref<KXGLKitClock>& clock);
    // Whether aligned layers are drawn by the texel-fetching variants (on by default when the
    // driver can fetch texels); off, every layer takes the general steps, for comparisons.
    static void setFetchesAlignedLayers(bool fetches);
    // Called in every execution with the program's uniforms set, right before its draw
    // (nullptr: none); lets tests hold one draw there.
    static void setDrawHook(std::function<void()> hook);
    static bool fetchesAlignedLayers();
    // Whether covering layers skip the inside test (on by default); off, they take the general
    // steps, for comparisons.
    static void setSamplesCoveringLayersUntested(bool untested);
    static bool samplesCoveringLayersUntested();

    void prepareToBeDeleted() override;

protected:
    GLSLCompRecipe() = default;

private:
    Ref<GLSLCompRecipe> compiledEntryForKey(const std::string& key, const Ref<gl::Context>& context, bool* failedNow);
    bool _generateGLResourcesForSteps(const Steps& steps);
    // The fragment source of the steps; the layers marked 'a' in alignedLayers fetch texels.
    // With vertexSource, also the vertex source every program of the steps shares.
    static std::string _fragmentSourceForSteps(const Steps& steps, const std::string& alignedLayers,
                                               std::string* vertexSource);
    static GLint _loadShader(const std::string& source, bool isFrag);
    // A program of both shaders, or 0 (logged) when it does not link; the compile context is
    // current and locked.
    static GLint _linkProgram(GLint vertShader, GLint fragShader);
    void _freeGLResources();  // the compile context is current and locked

    bool compiled_ = false;
    Steps steps_;
    Ref<GLKitStopwatch> useSwatch_;
    mutable std::mutex swatchLock_;
    GLint vertShader_ = -1;
    GLint fragShader_ = -1;
    GLint program_ = -1;

    struct Variant {
        GLint fragShader = 0;
        GLint program = 0;  // 0: did not build
    };
    mutable std::mutex variantsLock_;  // taken before the compile context's lock
    // Held by an execution from setting the uniforms of this entry's programs to their draw,
    // after the drawing context's lock.
    std::mutex drawLock_;
    std::map<std::string, Variant> variants_;
    // The context this entry draws in, set before it is shared (empty: none; its GL objects are
    // deleted in the compile context).
    bool hasDrawingContext_ = false;
    WeakRef<gl::Context> drawingContext_;
};

// The program cache, key to compiled recipe.
Ref<MutLockDict<Ref<GLSLCompRecipe>>> compiledGLSLRecipes();
// The context every recipe program is compiled and deleted in; nullptr when no global pool
// existed at the recipes' first use.
Ref<gl::Context> glslCompModeContext();
// The most layers a recipe may hold: GL_MAX_TEXTURE_IMAGE_UNITS minus one (unit 0 carries none).
int32_t glslMaxTexImgUnits();
// The default layer transform: x, y and w kept, z set to 0.
const std::array<float, 16>& GLSLCompModeIdentityTransMatrix();
