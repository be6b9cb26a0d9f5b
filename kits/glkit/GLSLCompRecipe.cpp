#include "kits/glkit/GLSLCompRecipe.h"

#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>

#include "kits/glkit/GLKitResources.h"
#include "kits/glkit/GLSLCompMode.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/GLBinders.h"

namespace {

struct RecipeGlobals {
    Ref<MutLockDict<Ref<GLSLCompRecipe>>> cache = MutLockDict<Ref<GLSLCompRecipe>>::make();
    Ref<gl::Context> compileContext;
    int32_t maxTexImgUnits = 0;
    int32_t vertexTransformedLayers = 0;  // layers 1 to this one are transformed per vertex
    bool fetchesTexels = false;           // the fragment shaders may fetch texels (aligned layers)
    std::atomic<bool> fetchesAligned{true};
    std::atomic<bool> coveringUntested{true};
    std::optional<std::string> vertShader, fragShader, compStep, varDec;

    std::mutex failedLock;
    std::set<std::string> failedKeys;  // shapes whose program did not build

    std::mutex clockLock;
    Ref<KXGLKitClock> purgeClock;

    std::mutex hookLock;
    std::atomic<bool> hasDrawHook{false};
    std::function<void()> drawHook;
};

// Whether the bound context has the extension.
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

// The step of an aligned layer: every output pixel is inside it, and its texel is the pixel.
constexpr const char* kAlignedCompStep = R"(	{
		vec4 _top = LAYER_TEXFETCH;
		_top.a *= _layerYYAlphaVal;
		_result = LAYER_COMBINE;
	})";
// The step of a covering layer: every output pixel is inside it, and its transform leaves w
// at 1, so it skips the inside test and the divide (both of which would change nothing).
constexpr const char* kCoveringCompStep = R"(	{
		vec4 _top = LAYER_TEXSAMPLE(_layerYYTex, mix(_layerYYCropRect.xy, _layerYYCropRect.zw, (LAYER_POSITION).xy));
		_top.a *= _layerYYAlphaVal;
		_result = LAYER_COMBINE;
	})";
// The letter of a covering layer in a variant's name.
constexpr char kCoveringLetter = '+';
// A layer's position in its unit square before the divide, per pixel or from the vertices.
constexpr const char* kPixelPosition = "_layerYYTransMat * vec4(_canvasCoord, 0.0, 1.0)";
constexpr const char* kVertexPosition = "_layerYYP";
constexpr const char* kVertexVarDec = "uniform mat4 _layerYYTransMat;\nvarying vec4 _layerYYP;";
constexpr const char* kVertexStep = "\t_layerYYP = _layerYYTransMat * vec4(_canvasCoord, 0.0, 1.0);";
// How a step combines its pixel with the result so far, and what it does where it has none:
// the first step drawn starts the result, every later one blends over it.
constexpr const char* kFirstCombine = "COMPT(_top)";
constexpr const char* kLaterCombine = "COMPBandT(_result, _top)";
constexpr const char* kLaterOutside = " else {\n\t\t\t_result = COMPB(_result);\n\t\t}";
// An aligned layer's texel is its first corner plus the output pixel, each axis of it complemented
// (~p = -p - 1) where the layer runs the other way. Layers with the same map share the texel,
// computed once from the first one's map (a texel per layer costs the fetches a third more).
constexpr const char* kAlignedVarDec = "uniform ivec4 _layerYYTexelMap;  // first texel, 0 or ~0 per axis";
constexpr const char* kPixelDec = "\tivec2 _pixel = ivec2(gl_FragCoord.xy);\n";
constexpr const char* kSharedTexelDec = "\tivec2 _texelYY = _layerYYTexelMap.xy + (_pixel ^ _layerYYTexelMap.zw);\n";
// The letters naming the texel maps of a variant's aligned layers.
constexpr std::string_view kMapLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kTexelFetchExtension = "#extension GL_EXT_gpu_shader4 : enable\n";
// Largest sizes and offsets an aligned layer may have: far below float's 24 bits, so the texel
// maps and the general path's positions are exact enough that both pick the same texels.
constexpr double kAlignedLimit = 65536.0;

bool isWhole(double v) { return std::floor(v) == v && std::fabs(v) <= kAlignedLimit; }

std::atomic<bool> globalsMade{false};

// Made on first use: the compile context and the driver's limits are wanted only once a recipe is.
RecipeGlobals& globals() {
    static RecipeGlobals* const g = [] {
        auto* state = new RecipeGlobals;
        if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool())
            state->compileContext = gl::Context::create(pool->sharedContext());
        state->vertShader = glkit::readResource("GLSLCompModeVertShader", "vs");
        state->fragShader = glkit::readResource("GLSLCompModeFragShader", "fs");
        state->compStep = glkit::readResource("GLSLCompModeFragCompStep", "");
        state->varDec = glkit::readResource("GLSLCompModeFragVarDec", "");
        if (Ref<gl::Context> probe = gl::Context::create()) {
            gl::ContextLock lock(probe);
            if (lock) {
                GLint units = 0;
                glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
                state->maxTexImgUnits = units > 0 ? units - 1 : 0;
                // One varying per layer, beside the canvas position and one spare.
                GLint varyingFloats = 0;
                glGetIntegerv(GL_MAX_VARYING_FLOATS, &varyingFloats);
                state->vertexTransformedLayers = std::max(0, varyingFloats / 4 - 2);
                state->fetchesTexels = hasExtension("GL_EXT_gpu_shader4");
            }
        }
        globalsMade.store(true, std::memory_order_release);
        return state;
    }();
    return *g;
}

const char* targetLetter(GLenum target) {
    if (target == GL_TEXTURE_2D) return "D";
    if (target == GL_TEXTURE_RECTANGLE) return "R";
    return nullptr;
}

// Replaces the first or last occurrence of needle; an absent needle is skipped.
void replaceOne(std::string& text, const std::string& needle, const std::string& with, bool last) {
    const size_t at = last ? text.rfind(needle) : text.find(needle);
    if (at != std::string::npos) text.replace(at, needle.size(), with);
}

void appendLine(std::string& collection, const std::optional<std::string>& text) {
    if (!text) return;
    collection += *text;
    collection += "\n";
}

std::string infoLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    GLsizei written = 0;
    if (program)
        glGetProgramInfoLog(object, GLsizei(log.size()), &written, log.data());
    else
        glGetShaderInfoLog(object, GLsizei(log.size()), &written, log.data());
    log.resize(size_t(written > 0 ? written : 0));
    return log;
}

}  // namespace

Ref<MutLockDict<Ref<GLSLCompRecipe>>> compiledGLSLRecipes() { return globals().cache; }
Ref<gl::Context> glslCompModeContext() { return globals().compileContext; }
int32_t glslMaxTexImgUnits() { return globals().maxTexImgUnits; }

const std::array<float, 16>& GLSLCompModeIdentityTransMatrix() {
    static const std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return matrix;
}

// ---- steps

Ref<GLSLCompRecipeStep> GLSLCompRecipeStep::initWithBuffer(const Ref<KXBuffer>& buffer,
                                                           const std::string& compModeName) {
    if (!buffer) return nullptr;
    return makeObject<GLSLCompRecipeStep>(buffer, compModeName);
}

Ref<KXBuffer> GLSLCompRecipeStep::buffer() const {
    std::lock_guard lock(lock_);
    return buffer_;
}

std::string GLSLCompRecipeStep::effectiveCompModeName() const {
    return compModeName_.empty() ? std::string(GLSLCompMode::kBuiltInModeName) : compModeName_;
}

std::optional<std::string> GLSLCompRecipeStep::_calculateVarDecStringWithLayerIndex(int32_t layer) const {
    const auto& base = globals().varDec;
    const GLenum target = buffer()->target();
    if (!base || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE)) return std::nullopt;
    std::string text =
        GLSLCompModeReplaceAll(*base, "XXXXXXXXX", target == GL_TEXTURE_2D ? "sampler2D" : "sampler2DRect");
    return GLSLCompModeReplaceAll(std::move(text), "YY", std::to_string(layer));
}

std::string GLSLCompRecipeStep::_calculateTEXSAMPLEString() const {
    return buffer()->target() == GL_TEXTURE_2D ? "texture2D" : "texture2DRect";
}

std::optional<std::array<float, 4>> GLSLCompRecipeStep::_calculateTexelMap(gfx::Size size, gfx::Rect canvas) const {
    const Ref<KXBuffer> layer = buffer();
    const GLenum target = layer->target();
    if (!GLSLCompRecipe::fetchesAlignedLayers() || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE))
        return std::nullopt;
    // Whole output pixels, each centre well inside the canvas, so the inside test always holds.
    if (!isWhole(size.width) || !isWhole(size.height) || !(size.width >= 1) || !(size.height >= 1)) return std::nullopt;
    if (!isWhole(canvas.x()) || !isWhole(canvas.y()) || !isWhole(canvas.width()) || !isWhole(canvas.height()) ||
        canvas.width() < 1 || canvas.height() < 1 || canvas.x() > 0 || canvas.y() > 0 || canvas.maxX() < size.width ||
        canvas.maxY() < size.height)
        return std::nullopt;
    // No transform: the default matrix, its z row aside (the result's z is never read).
    if (const auto matrix = layer->auxTransMatrix()) {
        const auto& identity = GLSLCompModeIdentityTransMatrix();
        for (size_t i = 0; i < 16; ++i)
            if (i % 4 != 2 && (*matrix)[i] != identity[i]) return std::nullopt;
    }
    // A crop of whole texels inside the texture, the size of the canvas: one texel per pixel.
    const gfx::Rect src = layer->srcRect();
    const gfx::Size texture = layer->size();
    if (!isWhole(src.minX()) || !isWhole(src.minY()) || !isWhole(src.maxX()) || !isWhole(src.maxY()) ||
        src.minX() < 0 || src.minY() < 0 || src.maxX() > texture.width || src.maxY() > texture.height ||
        src.maxX() - src.minX() != canvas.width() || src.maxY() - src.minY() != canvas.height())
        return std::nullopt;
    // The crop's first corner sits at the canvas origin; a flipped buffer's rows run from the top.
    const bool flipped = layer->flipped();
    const double stepY = flipped ? -1.0 : 1.0;
    const double firstY = flipped ? src.maxY() : src.minY();
    return std::array<float, 4>{float(src.minX() - canvas.x()), float(firstY - stepY * canvas.y()), 1.0f, float(stepY)};
}

bool GLSLCompRecipeStep::_coversOutput(gfx::Size size, gfx::Rect canvas) const {
    const Ref<KXBuffer> layer = buffer();
    const GLenum target = layer->target();
    if (!GLSLCompRecipe::samplesCoveringLayersUntested() || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE))
        return false;
    // Whole output pixels (their centres half a pixel inside the quad) over a canvas of usable size.
    if (!isWhole(size.width) || !isWhole(size.height) || !(size.width >= 1) || !(size.height >= 1) ||
        !(std::fabs(canvas.x()) <= kAlignedLimit) || !(std::fabs(canvas.y()) <= kAlignedLimit) ||
        !(canvas.width() >= 1 && canvas.width() <= kAlignedLimit) ||
        !(canvas.height() >= 1 && canvas.height() <= kAlignedLimit))
        return false;
    // An affine transform: w is 0 x + 0 y + 1, exactly 1 at every pixel.
    const auto m = layer->auxTransMatrix().value_or(GLSLCompModeIdentityTransMatrix());
    if (m[3] != 0 || m[7] != 0 || m[15] != 1) return false;
    for (float v : m)
        if (!std::isfinite(v)) return false;
    // The layer's square position at the corner pixels' centres (the extremes, the map being
    // affine), as the shaders compute it to within float rounding; a margin well above that
    // rounding keeps every pixel inside.
    std::vector<std::array<double, 2>> corners;
    double magnitude = 1;
    for (double px : {0.5, size.width - 0.5})
        for (double py : {0.5, size.height - 0.5}) {
            const double cx = (px - double(float(canvas.x()))) / double(float(canvas.width()));
            const double cy = (py - double(float(canvas.y()))) / double(float(canvas.height()));
            corners.push_back({m[0] * cx + m[4] * cy + m[12], m[1] * cx + m[5] * cy + m[13]});
            magnitude = std::max({magnitude, std::fabs(m[0] * cx) + std::fabs(m[4] * cy) + std::fabs(m[12]),
                                  std::fabs(m[1] * cx) + std::fabs(m[5] * cy) + std::fabs(m[13])});
        }
    const double margin = 1e-5 * magnitude;
    return std::all_of(corners.begin(), corners.end(), [margin](const std::array<double, 2>& p) {
        return p[0] >= margin && p[0] <= 1 - margin && p[1] >= margin && p[1] <= 1 - margin;
    });
}

// ---- working recipes

Ref<GLSLCompRecipe> GLSLCompRecipe::initWithBuffer(const Ref<KXBuffer>& buffer, const std::string& compModeName) {
    globals();
    auto recipe = makeObject<GLSLCompRecipe>();
    if (auto step = GLSLCompRecipeStep::initWithBuffer(buffer, compModeName)) recipe->steps_.push_back(step);
    return recipe;
}

void GLSLCompRecipe::addBuffer(const Ref<KXBuffer>& buffer, const std::string& compModeName) {
    if (compiled_) {
        KXLog("\t\tERR: trying to add to compiled buffer! %s", __func__);
        return;
    }
    if (!buffer) return;
    const int32_t limit = glslMaxTexImgUnits();
    if (limit > 0 && steps_.size() >= size_t(limit)) {
        KXLog("\t\terr: recipe already holds %d layers, the most a program samples, in %s", limit, __func__);
        return;
    }
    steps_.push_back(GLSLCompRecipeStep::initWithBuffer(buffer, compModeName));
}

size_t GLSLCompRecipe::stepsCount() const { return steps_.size(); }

std::string GLSLCompRecipe::_calculateAlignedLayers(gfx::Size size, gfx::Rect canvas) const {
    std::string aligned;
    for (const auto& step : steps_) aligned += step->_calculateTexelMap(size, canvas) ? 'a' : '.';
    return aligned;
}

std::string GLSLCompRecipe::_calculateRepresentativeName() const {
    if (compiled_ || steps_.empty()) return "";
    auto registry = GLSLCompModeResources();
    std::string key;
    for (const auto& step : steps_) {
        const char* letter = targetLetter(step->buffer()->target());
        Ref<GLSLCompMode> mode = registry->lockObjectForKey(step->effectiveCompModeName());
        if (!mode) KXLog("\t\terr: compMode nil in %s", __func__);
        if (!mode || !letter) {
            key += "x";
            continue;
        }
        key += std::to_string(mode->uniqueID());
        key += letter;
    }
    return key;
}

Ref<GLSLCompRecipe> GLSLCompRecipe::copyCompiledRecipe(const Ref<gl::Context>& context) {
    if (compiled_ || steps_.empty()) return nullptr;
    return compiledEntryForKey(_calculateRepresentativeName(), context, nullptr);
}

std::string GLSLCompRecipe::cacheKey(const std::string& key, const Ref<gl::Context>& context) {
    if (!context) return key;
    char tag[32];
    std::snprintf(tag, sizeof tag, "@%p", static_cast<const void*>(context.get()));
    return key + tag;
}

Ref<GLSLCompRecipe> GLSLCompRecipe::compiledEntryForKey(const std::string& key, const Ref<gl::Context>& context,
                                                        bool* failedNow) {
    if (failedNow) *failedNow = false;
    RecipeGlobals& g = globals();
    const std::string cached = cacheKey(key, context);
    // An entry of a context that has gone is no entry of a new one made at its address.
    if (Ref<GLSLCompRecipe> entry = g.cache->lockObjectForKey(cached);
        entry && (!context || entry->drawingContext_.lock() == context))
        return entry;
    {
        std::lock_guard lock(g.failedLock);
        if (g.failedKeys.count(key)) return nullptr;
    }
    Ref<GLSLCompRecipe> entry = initWithSteps(steps_, key);
    if (entry && context) {
        entry->hasDrawingContext_ = true;
        entry->drawingContext_ = context;
    }
    if (!entry) {
        // Keys name every mode by its unique ID, so a registry change that could mend the
        // program gives a new key; this one would fail the same way again.
        std::lock_guard lock(g.failedLock);
        g.failedKeys.insert(key);
        if (failedNow) *failedNow = true;
        return nullptr;
    }
    g.cache->lockSetObject(entry, cached);
    return entry;
}

bool GLSLCompRecipe::executeInContext(const Ref<gl::Context>& context, gfx::Size size, gfx::Rect canvas,
                                      bool premultiplyOutput) {
    if (compiled_ || steps_.empty() || !(size.width >= 1) || !(size.height >= 1) || !context) return false;
    bool failedNow = false;
    Ref<GLSLCompRecipe> entry = compiledEntryForKey(_calculateRepresentativeName(), context, &failedNow);
    if (!entry) {
        if (failedNow) KXLog("\t\tERR: couldn't find a compiled recipe in %s", __func__);
        return false;
    }

    // The variant: a letter per aligned layer naming its texel map, '.' for the others.
    std::vector<std::optional<std::array<float, 4>>> texelMaps;
    std::vector<std::array<float, 4>> distinctMaps;
    std::string aligned;
    for (const auto& step : steps_) {
        texelMaps.push_back(step->_calculateTexelMap(size, canvas));
        const auto& map = texelMaps.back();
        size_t letter = 0;
        if (map) {
            letter = size_t(std::find(distinctMaps.begin(), distinctMaps.end(), *map) - distinctMaps.begin());
            if (letter == distinctMaps.size() && letter < kMapLetters.size()) distinctMaps.push_back(*map);
        }
        const bool fetched = map && letter < kMapLetters.size();
        if (!fetched) texelMaps.back().reset();
        aligned += fetched ? kMapLetters[letter] : step->_coversOutput(size, canvas) ? kCoveringLetter : '.';
    }
    const GLuint program = GLuint(entry->programForAlignedLayers(steps_, aligned));

    gl::ContextLock lock(context);
    if (!lock) return false;
    // Programs are shared by every context of the group, and so are their uniform values: one
    // draw at a time sets them and draws.
    std::lock_guard drawLock(entry->drawLock_);
    gl::ScopedBufferBinding clientVertices(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
    glUseProgram(program);

    auto location = [program](const char* name) { return glGetUniformLocation(program, name); };
    if (GLint at = location("_KXCanvasRect"); at >= 0)
        glUniform4f(at, float(canvas.x()), float(canvas.y()), float(canvas.width()), float(canvas.height()));
    if (GLint at = location("_premultFlag"); at >= 0) glUniform1i(at, premultiplyOutput ? 1 : 0);

    char name[64];
    GLint layer = 1;
    for (const auto& step : steps_) {
        const Ref<KXBuffer> buffer = step->buffer();
        glActiveTexture(GLenum(GL_TEXTURE0 + layer));
        glBindTexture(buffer->target(), buffer->name());
        std::snprintf(name, sizeof name, "_layer%dTex", layer);
        if (GLint at = location(name); at >= 0) glUniform1i(at, layer);
        std::snprintf(name, sizeof name, "_layer%dCropRect", layer);
        if (GLint at = location(name); at >= 0) {
            const gfx::Rect r = buffer->glReadySrcRect();
            // A flipped buffer's rows run from the top: its first corner is the top left.
            if (buffer->flipped())
                glUniform4f(at, float(r.minX()), float(r.maxY()), float(r.maxX()), float(r.minY()));
            else
                glUniform4f(at, float(r.minX()), float(r.minY()), float(r.maxX()), float(r.maxY()));
        }
        std::snprintf(name, sizeof name, "_layer%dAlphaVal", layer);
        if (GLint at = location(name); at >= 0) glUniform1f(at, float(buffer->auxOpacity()));
        std::snprintf(name, sizeof name, "_layer%dTransMat", layer);
        if (GLint at = location(name); at >= 0) {
            const auto matrix = buffer->auxTransMatrix();
            glUniformMatrix4fv(at, 1, GL_FALSE, matrix ? matrix->data() : GLSLCompModeIdentityTransMatrix().data());
        }
        if (const auto& map = texelMaps[size_t(layer - 1)]) {
            // floor(a + s * (p + 0.5)) for whole a: a + p where s is 1, a + ~p where it is -1.
            std::snprintf(name, sizeof name, "_layer%dTexelMap", layer);
            const auto& m = *map;
            if (GLint at = location(name); at >= 0)
                glUniform4i(at, GLint(m[0]), GLint(m[1]), m[2] < 0 ? ~0 : 0, m[3] < 0 ? ~0 : 0);
        }
        ++layer;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);

    const float x0 = 0, y0 = 0, x1 = float(size.width), y1 = float(size.height);
    const float quad[12] = {x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0};
    glVertexPointer(3, GL_FLOAT, 0, quad);
    if (globals().hasDrawHook.load(std::memory_order_acquire)) {
        std::function<void()> hook;
        {
            std::lock_guard hookLock(globals().hookLock);
            hook = globals().drawHook;
        }
        if (hook) hook();
    }
    glDrawArrays(GL_QUADS, 0, 4);

    glUseProgram(0);
    layer = 1;
    for (const auto& step : steps_) {
        glActiveTexture(GLenum(GL_TEXTURE0 + layer++));
        glBindTexture(step->buffer()->target(), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_VERTEX_ARRAY);
    return true;
}

// ---- cache entries

Ref<GLSLCompRecipe> GLSLCompRecipe::initWithSteps(const Steps& steps, const std::string& representativeName) {
    if (steps.empty() || representativeName.empty()) return nullptr;
    auto entry = makeObject<GLSLCompRecipe>();
    if (!entry->_generateGLResourcesForSteps(steps) || !entry->compiled_) {
        KXLog("\t\terr: not compiled at end of init, bailing %s", __func__);
        return nullptr;
    }
    return entry;
}

GLint GLSLCompRecipe::_loadShader(const std::string& source, bool isFrag) {
    const GLuint shader = glCreateShader(isFrag ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    if (shader == 0) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) {
        glFlush();
        return GLint(shader);
    }
    const std::string log = infoLog(shader, false);
    KXLog("\t\terror compiling shader of type %hhd in %s:", static_cast<signed char>(isFrag ? 1 : 0), __func__);
    KXLog("\t\terror log: %s", log.c_str());
    KXLog("\t\terror shader was %s", source.c_str());
    glDeleteShader(shader);
    return 0;
}

std::string GLSLCompRecipe::_fragmentSourceForSteps(const Steps& steps, const std::string& alignedLayers,
                                                    std::string* vertexSource) {
    RecipeGlobals& g = globals();
    auto registry = GLSLCompModeResources();
    std::string varDecs, funcDecs, stepTexts, functions, vertexVarDecs, vertexSteps, texelDecs;
    std::set<int64_t> emitted;
    std::map<char, int32_t> mapLayers;  // map letter to the layer whose map it is
    bool fetches = false, first = true;
    int32_t layer = 1;
    for (const auto& step : steps) {
        const int32_t n = layer++;
        const char letter = size_t(n - 1) < alignedLayers.size() ? alignedLayers[size_t(n - 1)] : '.';
        const bool covering = letter == kCoveringLetter, aligned = letter != '.' && !covering;
        Ref<GLSLCompMode> mode = registry->lockObjectForKey(step->effectiveCompModeName());
        if (!mode) {
            std::string names;
            for (const auto& key : registry->lockAllKeys()) names += (names.empty() ? "" : ", ") + key;
            KXLog("\t\terr: couldn't locate comp mode in %s, resources are {%s}", "_generateGLResourcesForSteps",
                  names.c_str());
            continue;
        }
        // A layer the program cannot sample is left out, its number used up.
        const std::optional<std::string> varDec = step->_calculateVarDecStringWithLayerIndex(n);
        if (!varDec) continue;
        appendLine(varDecs, varDec);
        const bool perVertex = n <= g.vertexTransformedLayers;
        if (perVertex) {
            const std::string number = std::to_string(n);
            appendLine(vertexVarDecs, GLSLCompModeReplaceAll(kVertexVarDec, "YY", number));
            appendLine(vertexSteps, GLSLCompModeReplaceAll(kVertexStep, "YY", number));
            if (!aligned) appendLine(varDecs, GLSLCompModeReplaceAll("varying vec4 _layerYYP;", "YY", number));
        }
        const char* combine = first ? kFirstCombine : kLaterCombine;
        first = false;
        if (aligned) {
            if (!mapLayers.count(letter))
                appendLine(varDecs, GLSLCompModeReplaceAll(kAlignedVarDec, "YY", std::to_string(n)));
            const bool flat = step->buffer()->target() == GL_TEXTURE_2D;
            // The first layer of the letter computes the texel the others share.
            const auto [first, added] = mapLayers.emplace(letter, n);
            if (added) texelDecs += GLSLCompModeReplaceAll(kSharedTexelDec, "YY", std::to_string(n));
            const std::string texel = "_texel" + std::to_string(first->second);
            std::string text = GLSLCompModeReplaceAll(
                kAlignedCompStep, "LAYER_TEXFETCH",
                flat ? "texelFetch2D(_layerYYTex, " + texel + ", 0)" : "texelFetch2DRect(_layerYYTex, " + texel + ")");
            text = GLSLCompModeReplaceAll(std::move(text), "LAYER_COMBINE", combine);
            text = GLSLCompModeReplaceAll(std::move(text), "YY", std::to_string(n));
            appendLine(stepTexts, GLSLCompModeReplaceAll(std::move(text), "COMP", mode->functionBaseName()));
            fetches = true;
        } else if (covering || g.compStep) {
            std::string text =
                GLSLCompModeReplaceAll(covering ? kCoveringCompStep : *g.compStep, "LAYER_COMBINE", combine);
            text =
                GLSLCompModeReplaceAll(std::move(text), "LAYER_POSITION", perVertex ? kVertexPosition : kPixelPosition);
            text =
                GLSLCompModeReplaceAll(std::move(text), "LAYER_OUTSIDE", combine == kFirstCombine ? "" : kLaterOutside);
            text = GLSLCompModeReplaceAll(std::move(text), "YY", std::to_string(n));
            text = GLSLCompModeReplaceAll(std::move(text), "COMP", mode->functionBaseName());
            appendLine(stepTexts,
                       GLSLCompModeReplaceAll(std::move(text), "LAYER_TEXSAMPLE", step->_calculateTEXSAMPLEString()));
        }
        if (emitted.insert(mode->uniqueID()).second) {
            appendLine(funcDecs, mode->functionDeclaration());
            appendLine(functions, mode->function());
        }
    }

    if (vertexSource) {
        *vertexSource = g.vertShader.value_or("");
        replaceOne(*vertexSource, "PUT_VARDEC_HERE", vertexVarDecs, false);
        replaceOne(*vertexSource, "PUT_STEPS_HERE", vertexSteps, true);
    }
    std::string fragment = g.fragShader.value_or("");
    fragment = GLSLCompModeReplaceAll(std::move(fragment), "PUT_FUNCDEC_HERE", funcDecs);
    replaceOne(fragment, "PUT_VARDEC_HERE", varDecs, false);
    if (fetches) stepTexts.insert(0, kPixelDec + texelDecs);
    replaceOne(fragment, "PUT_STEPS_HERE", stepTexts, true);
    replaceOne(fragment, "PUT_FUNCTIONS_HERE", functions, true);
    if (fetches) {
        // Right after the version line, which must come first.
        const size_t version = fragment.find("#version");
        const size_t lineEnd = version == std::string::npos ? 0 : fragment.find('\n', version);
        if (lineEnd == std::string::npos)
            fragment += std::string("\n") + kTexelFetchExtension;
        else
            fragment.insert(version == std::string::npos ? 0 : lineEnd + 1, kTexelFetchExtension);
    }
    return fragment;
}

bool GLSLCompRecipe::_generateGLResourcesForSteps(const Steps& steps) {
    RecipeGlobals& g = globals();
    if (steps.empty()) return false;
    const Ref<gl::Context>& compileContext = g.compileContext;
    std::string vertex;
    const std::string fragment = _fragmentSourceForSteps(steps, "", &vertex);
    {
        gl::ContextLock lock(compileContext);
        if (lock) vertShader_ = _loadShader(vertex, false);
    }
    if (vertShader_ < 0) {
        KXLog("\t\terr: couldn't create vert shader, bailing %s", __func__);
        return false;
    }

    gl::ContextLock lock(compileContext);
    if (!lock) {
        KXLog("\t\terr: couldn't create frag shader in %s", __func__);
        return false;
    }
    fragShader_ = _loadShader(fragment, true);
    if (vertShader_ < 1 || fragShader_ < 1) {
        KXLog("\t\terr: either vert (%d) or frag (%d) shader nil, unable to link program in %s", vertShader_,
              fragShader_, __func__);
        _freeGLResources();
        return false;
    }
    program_ = _linkProgram(vertShader_, fragShader_);
    if (program_ < 1) {
        _freeGLResources();
        return false;
    }
    {
        std::lock_guard clockLock(g.clockLock);
        useSwatch_ = GLKitStopwatch::make(g.purgeClock);
    }
    compiled_ = true;
    return true;
}

GLint GLSLCompRecipe::_linkProgram(GLint vertShader, GLint fragShader) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, GLuint(vertShader));
    glAttachShader(program, GLuint(fragShader));
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        KXLog("\t\terror linking program in %s", "_generateGLResourcesForSteps");
        KXLog("\t\terror log: %s", infoLog(program, true).c_str());
        glDeleteProgram(program);
        return 0;
    }
    glFlush();
    return GLint(program);
}

GLint GLSLCompRecipe::programForAlignedLayers(const Steps& steps, const std::string& alignedLayers) {
    const GLint general = program();
    if (alignedLayers.find_first_not_of('.') == std::string::npos) return general;
    std::lock_guard lock(variantsLock_);
    auto it = variants_.find(alignedLayers);
    if (it == variants_.end()) {
        Variant variant;
        const std::string fragment = _fragmentSourceForSteps(steps, alignedLayers, nullptr);
        gl::ContextLock compileLock(globals().compileContext);
        if (compileLock) {
            variant.fragShader = _loadShader(fragment, true);
            if (variant.fragShader > 0) variant.program = _linkProgram(vertShader_, variant.fragShader);
        }
        if (variant.program < 1)
            KXLog("\t\terr: aligned layers %s drawn by the general program in %s", alignedLayers.c_str(), __func__);
        it = variants_.emplace(alignedLayers, variant).first;
    }
    return it->second.program > 0 ? it->second.program : general;
}

size_t GLSLCompRecipe::variantsCount() const {
    std::lock_guard lock(variantsLock_);
    return variants_.size();
}

void GLSLCompRecipe::_freeGLResources() {
    for (const auto& [aligned, variant] : variants_) {
        if (variant.program > 0) glDeleteProgram(GLuint(variant.program));
        if (variant.fragShader > 0) glDeleteShader(GLuint(variant.fragShader));
    }
    variants_.clear();
    if (program_ >= 0) glDeleteProgram(GLuint(program_));
    if (vertShader_ >= 0) glDeleteShader(GLuint(vertShader_));
    if (fragShader_ >= 0) glDeleteShader(GLuint(fragShader_));
    program_ = vertShader_ = fragShader_ = 0;
    compiled_ = false;
}

void GLSLCompRecipe::prepareToBeDeleted() {
    if (objectDeleted()) return;
    steps_.clear();
    if (hasDrawingContext_) {
        // In the drawing context: at once when it is current here, else the next time it is
        // bound (on its own thread); with it gone, by whichever context of the group is bound
        // next, none of which drew with them.
        auto release = [this](gl::ObjectKind kind, GLint name) {
            if (name > 0) gl::Context::releaseObject(drawingContext_, kind, GLuint(name));
        };
        for (const auto& [aligned, variant] : variants_) {
            release(gl::ObjectKind::Program, variant.program);
            release(gl::ObjectKind::Shader, variant.fragShader);
        }
        variants_.clear();
        release(gl::ObjectKind::Program, program_);
        release(gl::ObjectKind::Shader, vertShader_);
        release(gl::ObjectKind::Shader, fragShader_);
        program_ = vertShader_ = fragShader_ = 0;
        compiled_ = false;
    } else if (compiled_ || program_ > 0 || vertShader_ > 0 || fragShader_ > 0) {
        gl::ContextLock lock(globals().compileContext);
        if (lock) _freeGLResources();
    }
    Object::prepareToBeDeleted();
}

GLint GLSLCompRecipe::program() {
    std::lock_guard lock(swatchLock_);
    if (useSwatch_) useSwatch_->start();
    return program_;
}

bool GLSLCompRecipe::_canBePurged() const {
    std::lock_guard lock(swatchLock_);
    return useSwatch_ && useSwatch_->timeSinceStart() > kPurgeAge;
}

void GLSLCompRecipe::housekeeping() {
    if (!globalsMade.load(std::memory_order_acquire)) return;  // no recipe yet, nothing to purge
    auto cache = globals().cache;
    std::vector<Ref<GLSLCompRecipe>> removed;  // freed after the lock is given up
    cache->wrlock();
    for (auto it = cache->dict().begin(); it != cache->dict().end();) {
        if (it->second && it->second->_canBePurged()) {
            removed.push_back(it->second);
            it = cache->dict().erase(it);
        } else {
            ++it;
        }
    }
    cache->unlock();
}

void GLSLCompRecipe::setPurgeClock(const Ref<KXGLKitClock>& clock) {
    RecipeGlobals& g = globals();
    std::lock_guard lock(g.clockLock);
    g.purgeClock = clock;
}

void GLSLCompRecipe::setDrawHook(std::function<void()> hook) {
    RecipeGlobals& g = globals();
    std::lock_guard lock(g.hookLock);
    g.hasDrawHook = bool(hook);
    g.drawHook = std::move(hook);
}

void GLSLCompRecipe::setFetchesAlignedLayers(bool fetches) { globals().fetchesAligned = fetches; }

void GLSLCompRecipe::setSamplesCoveringLayersUntested(bool untested) { globals().coveringUntested = untested; }

bool GLSLCompRecipe::samplesCoveringLayersUntested() { return globals().coveringUntested; }

bool GLSLCompRecipe::fetchesAlignedLayers() {
    const RecipeGlobals& g = globals();
    return g.fetchesTexels && g.fetchesAligned;
}
