/*
 * Draws a parsed shader into a texture of the caller, using a GL context of its own that shares
 * objects with the caller's. useFile() and useDoc() drop the old shader, upload imported images
 * and build a program; the setters only store values, which renderToTexture() later binds for each
 * pass. Programs are cached by the texture kinds of the image inputs, since these change the GLSL.
 * Named targets are pairs of textures, one read while the other is drawn, and their bytes count
 * against a budget shared by all scenes. lock_ guards the scene's state and is taken before the GL
 * context.
 */
#include "platform/isf/ISFScene.h"

#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/gl/Context.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/CoreProfileContext.h"
#include "platform/gl/Texture.h"
#include "platform/isf/ISFText.h"

namespace isf {
namespace {
// The pass-target bytes every scene of the process may hold together, and what they hold.
std::atomic<uint64_t>& processBudget() {
    // A static inside a function is made on first use, so scenes need not care about the order in
    // which files are initialised. It is atomic because the lock of one scene does not hold off
    // another.
    static std::atomic<uint64_t> budget{Scene::kDefaultTargetBudget};
    return budget;
}
std::atomic<uint64_t>& processHeld() {
    static std::atomic<uint64_t> held{0};
    return held;
}
// An imported image file; larger ones are refused unread.
constexpr size_t kMaxImportedImageBytes = size_t(256) << 20;

// Guards decoder(). useDoc() copies the function under this lock and calls the copy without it, so
// a slow decode does not block setImageDecoder().
std::mutex decoderLock;
ImageDecoder& decoder() {
    static ImageDecoder d;
    return d;
}

// Audio and spectrum data reach the shader as textures, so these inputs get samplers and are set
// with setImage(), not setValue().
bool isImageType(InputType t) { return t == InputType::Image || t == InputType::Audio || t == InputType::AudioFFT; }

// Inputs that carry no plain value yield nothing here. The image kinds are declared by
// imageFunctions() along with their helpers.
std::string uniformDecl(const Input& in) {
    switch (in.type) {
        case InputType::Event:
        case InputType::Bool: return "uniform bool " + in.name + ";\n";
        case InputType::Long: return "uniform int " + in.name + ";\n";
        case InputType::Float: return "uniform float " + in.name + ";\n";
        case InputType::Point2D: return "uniform vec2 " + in.name + ";\n";
        case InputType::Color: return "uniform vec4 " + in.name + ";\n";
        default: return "";
    }
}

// Writes the sampler, its helper uniforms and the access functions for one image. A coordinate in
// 0..1 is placed inside the image's rectangle in texels, then divided by the texture size; a
// rectangle sampler takes texels as they are. With a rectangle at (10, 20) of 100 by 50 in a 200
// by 100 texture, (0.5, 0.5) gives texel (60, 45) and samples at (0.3, 0.45). A flipped image
// reads y = 0.25 at 0.75.
std::string imageFunctions(const std::string& n, bool rect) {
    std::string s = std::string("uniform ") + (rect ? "sampler2DRect " : "sampler2D ") + n + ";\nuniform vec4 _" + n +
                    "_rect;\nuniform vec2 _" + n + "_tex;\nuniform bool _" + n + "_flip;\n";
    // The locals' names are reserved words of the scene, so that no input or target hides them.
    s += "vec4 IMG_NORM_PIXEL_" + n + "(vec2 isf_n) {\n\tvec2 isf_c = _" + n +
         "_flip ? vec2(isf_n.x, 1.0 - isf_n.y) : isf_n;\n\tvec2 isf_p = _" + n + "_rect.xy + isf_c * _" + n +
         "_rect.zw;\n\treturn texture(" + n + (rect ? ", isf_p);\n}\n" : ", isf_p / _" + n + "_tex);\n}\n");
    // Goes through the normalised function so that the crop and flip apply here too: pixel (25,
    // 10) of a 100 by 50 image becomes (0.25, 0.2). The max keeps an empty rectangle from dividing
    // by zero.
    s += "vec4 IMG_PIXEL_" + n + "(vec2 isf_p) { return IMG_NORM_PIXEL_" + n + "(isf_p / max(_" + n +
         "_rect.zw, vec2(1.0))); }\n";
    s += "vec2 IMG_SIZE_" + n + "() { return _" + n + "_rect.zw; }\n";
    // Both "this pixel" forms are the same read, as the fragment's own place is already known in
    // 0..1. The image is thus stretched over the whole pass.
    s += "vec4 IMG_THIS_NORM_PIXEL_" + n + "() { return IMG_NORM_PIXEL_" + n + "(isf_FragNormCoord); }\n";
    s += "vec4 IMG_THIS_PIXEL_" + n + "() { return IMG_NORM_PIXEL_" + n + "(isf_FragNormCoord); }\n";
    return s;
}

// Goes into both stages. The names must match the lookups at the end of programFor(), whose
// locations bindUniforms() fills.
constexpr const char* kCommon =
    "uniform int PASSINDEX;\nuniform vec2 RENDERSIZE;\nuniform float TIME;\nuniform float TIMEDELTA;\n"
    "uniform int FRAMEINDEX;\nuniform vec4 DATE;\n#define vv_FragNormCoord isf_FragNormCoord\n";

// The log's first line that reports an error (warnings may come before it), else its first line.
std::string firstErrorLine(const std::string& log) {
    // Keeps the first line as the fallback. Only the lowered copy is searched, so the line
    // returned has its own spelling. The min handles a last line without a newline.
    std::string first;
    for (size_t start = 0; start < log.size();) {
        const size_t eol = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, eol - start);
        if (first.empty()) first = line;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("error") != std::string::npos) return line;
        start = eol + 1;
    }
    return first;
}

// Returns a shader the caller must delete, or 0 with the shader already deleted and the error set.
GLuint compile(GLenum stage, const std::string& source, std::string* error) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // Holds at least one byte, since the driver may report a length of 0. The reported length
    // includes the closing NUL, which is why the text is cut at the first one below.
    std::string log(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    if (error)
        *error = std::string(stage == GL_VERTEX_SHADER ? "the vertex stage" : "the fragment stage") +
                 " does not compile: " + firstErrorLine(log.substr(0, log.find('\0')));
    return 0;
}

// These formats take 16 and 4 bytes a pixel. renderToTexture() counts with the same figures for
// the budget, so the two must change together.
Ref<gl::Texture> newTexture(gfx::Size size, bool floatStorage) {
    return gl::Texture::create(GL_TEXTURE_2D, int(size.width), int(size.height), floatStorage ? GL_RGBA32F : GL_RGBA8);
}

// 0 for a texture GL refused: a pass into it is not drawable, a read of it is black.
GLuint nameOf(const Ref<gl::Texture>& texture) { return texture ? texture->name() : 0; }

// Leaves fbo bound with this texture attached, so the caller has to attach its own target
// afterwards.
void clearTexture(GLuint fbo, GLuint texture) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

// The profile of the shared context decides which kind is made, and programFor() later writes its
// GLSL to suit. Without a context to share, gl::Context::create() decides. Returns nullptr when no
// context can be made.
Ref<Scene> Scene::create(const Ref<gl::Context>& shareWith) {
    const bool core = shareWith && !shareWith->isCompatibilityProfile();
    Ref<gl::Context> context = core ? gl::createCoreProfileContext(shareWith) : gl::Context::create(shareWith);
    if (!context) return nullptr;
    Ref<Scene> scene = makeObject<Scene>();
    scene->context_ = context;
    return scene;
}

void Scene::setImageDecoder(ImageDecoder d) {
    std::lock_guard lock(decoderLock);
    decoder() = std::move(d);
}

// Reads binary PPM with 8-bit channels into RGBA. The outputs are written only once all pixels
// have been read, so a failure leaves them alone and another decoder can be tried.
bool Scene::readPPM(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgba) {
    std::istringstream in(bytes);
    std::string magic;
    long w = 0, h = 0, maxval = 0;
    // Reads one header number, skipping any "#" comment lines before it.
    auto field = [&](long& v) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        return bool(in >> v);
    };
    if (!(in >> magic) || magic != "P6" || !field(w) || !field(h) || !field(maxval)) return false;
    // The side limit also bounds the buffer below, at 16384 * 16384 * 3 = 805306368 bytes.
    if (w < 1 || h < 1 || w > 16384 || h > 16384 || maxval != 255) return false;
    // Exactly one white space byte separates the header from the pixels. Skipping more would
    // swallow pixel bytes that happen to be 10 or 32.
    in.get();
    const size_t count = size_t(w) * size_t(h);
    std::vector<char> rgb(count * 3);
    if (!in.read(rgb.data(), std::streamsize(rgb.size()))) return false;
    // Filling with 255 sets every alpha, and the loop then overwrites the three colour bytes.
    rgba.assign(count * 4, 255);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) rgba[i * 4 + size_t(c)] = uint8_t(rgb[i * 3 + size_t(c)]);
    width = int(w);
    height = int(h);
    return true;
}

// The file is read before lock_ is taken, so a slow disk does not hold up a frame being drawn. A
// file that fails to load also removes the shader in use, and drawing then returns false until
// another loads.
bool Scene::useFile(const std::string& path, bool resetTimer) {
    std::string error;
    std::optional<Doc> doc = load(path, &error);
    {
        // The path is set first because useDoc() puts it in its messages. The scope ends before
        // that call, which takes lock_ itself.
        std::lock_guard lock(lock_);
        path_ = path;
    }
    if (!doc) {
        std::lock_guard lock(lock_);
        gl::ContextLock bound(context_);
        if (bound) releaseGL();
        doc_.reset();
        ready_ = false;
        error_ = path + ": " + error;
        return false;
    }
    return useDoc(std::move(doc), resetTimer);
}

// Replaces the shader. Values and images of the old one are dropped, while textures set by
// setSamplerTexture() stay. ready_ turns true only on the last step, so any early return leaves a
// scene that does not draw.
bool Scene::useDoc(std::optional<Doc> doc, bool resetTimer) {
    std::lock_guard lock(lock_);
    gl::ContextLock bound(context_);
    if (!bound) {
        error_ = "no GL context";
        ready_ = false;
        return false;
    }
    // Must come before the new document is stored: the cached programs hold one location for each
    // input of the old one, and bindUniforms() pairs them by index.
    releaseGL();
    doc_ = std::move(doc);
    ready_ = false;
    error_.clear();
    values_.clear();
    images_.clear();
    // Without a reset, TIME and FRAMEINDEX run on across the change, as when a file is reloaded.
    // With frameIndex_ at 0 the next frame has a TIMEDELTA of 0.
    if (resetTimer) {
        start_ = std::chrono::steady_clock::now();
        lastTime_ = 0;
        frameIndex_ = 0;
    }
    if (!doc_) return false;
    // Gives every input an entry, so drawing finds a value even if setValue() is never called.
    for (const Input& in : doc_->inputs) values_[in.name] = in.def;
    ImageDecoder d;
    {
        std::lock_guard dl(decoderLock);
        d = decoder();
    }
    for (const Imported& im : doc_->imported) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        const std::optional<std::string> bytes = regularfile::read(im.path, kMaxImportedImageBytes);
        // The built-in reader goes first and the decoder only gets what it refuses. The size check
        // keeps the upload from reading past the buffer when a decoder reports dimensions that do
        // not fit its pixels.
        if (!bytes || !(readPPM(*bytes, w, h, rgba) || (d && d(im.path, w, h, rgba))) ||
            rgba.size() != size_t(w) * size_t(h) * 4) {
            error_ = path_ + ": imported image " + quote(im.name) + " cannot be read";
            // Drops the images uploaded before this one. doc_ stays, so the inputs can still be
            // listed although ready_ is false.
            releaseGL();
            return false;
        }
        Ref<gl::Texture> t = gl::Texture::upload(GL_TEXTURE_2D, w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // imported_ holds only the GL name, and importedTextures_ keeps the texture alive, so
        // releaseGL() empties both. The image is marked flipped because its first row is the top
        // one, while GL counts rows from the bottom.
        imported_[im.name] = Image{nameOf(t), GL_TEXTURE_2D, {double(w), double(h)}, gfx::Rect(0, 0, w, h), true};
        importedTextures_.push_back(std::move(t));
    }
    std::string error;
    // No images are set at this point, so this builds the variant with 2-D samplers throughout and
    // brings compile errors out on loading. Other variants are built when a frame first needs
    // them.
    if (!programFor(samplerTargets(), &error)) {
        error_ = (path_.empty() ? std::string("shader") : path_) + ": " + error;
        return false;
    }
    ready_ = true;
    return true;
}

bool Scene::programReady() const {
    std::lock_guard lock(lock_);
    return ready_;
}

std::string Scene::lastError() const {
    std::lock_guard lock(lock_);
    return error_;
}

std::string Scene::filePath() const {
    std::lock_guard lock(lock_);
    return path_;
}

// Returns a copy, like the other getters, so the caller can use it after lock_ is released while
// another thread loads a new shader.
std::optional<Doc> Scene::doc() const {
    std::lock_guard lock(lock_);
    return doc_;
}

std::vector<Input> Scene::inputs() const {
    std::lock_guard lock(lock_);
    return doc_ ? doc_->inputs : std::vector<Input>{};
}

std::optional<Input> Scene::inputNamed(const std::string& name) const {
    std::lock_guard lock(lock_);
    const Input* in = doc_ ? doc_->input(name) : nullptr;
    return in ? std::optional<Input>(*in) : std::nullopt;
}

std::optional<Val> Scene::currentValue(const std::string& name) const {
    std::lock_guard lock(lock_);
    const auto it = values_.find(name);
    return it == values_.end() ? std::nullopt : std::optional<Val>(it->second);
}

// The value is stored as given, not held to MIN and MAX. Image and cube inputs are refused, as
// they have no plain value.
bool Scene::setValue(const std::string& name, const Val& value) {
    std::lock_guard lock(lock_);
    const Input* in = doc_ ? doc_->input(name) : nullptr;
    if (!in || isImageType(in->type) || in->type == InputType::Cube) return false;
    values_[name] = value;
    return true;
}

// A texture name of 0 unsets the input, which then reads as transparent black.
bool Scene::setImage(const std::string& name, const Image& image) {
    std::lock_guard lock(lock_);
    const Input* in = doc_ ? doc_->input(name) : nullptr;
    if (!in || !isImageType(in->type)) return false;
    if (image.name)
        images_[name] = image;
    else
        images_.erase(name);
    return true;
}

void Scene::clearImages() {
    std::lock_guard lock(lock_);
    images_.clear();
}

// Takes any uniform name without checking it against the document. bindUniforms() passes over
// names the current program lacks.
void Scene::setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture) {
    std::lock_guard lock(lock_);
    if (texture)
        samplers_[uniform] = {target, texture};
    else
        samplers_.erase(uniform);
}

uint64_t Scene::frameIndex() const {
    std::lock_guard lock(lock_);
    return frameIndex_;
}

// One letter for each image input in declaration order, with other inputs leaving no gap: a
// rectangle image, a float and a 2-D image give "R2". An unset image counts as 2-D.
std::string Scene::samplerTargets() const {
    std::string key;
    if (!doc_) return key;
    for (const Input& in : doc_->inputs)
        if (isImageType(in.type)) {
            const auto it = images_.find(in.name);
            key += it != images_.end() && it->second.target == GL_TEXTURE_RECTANGLE ? 'R' : '2';
        }
    return key;
}

// Returns the cached program for this key or builds it from the document. sampler2D and
// sampler2DRect are different GLSL types, so every combination needs its own program. The pointer
// leads into programs_, which releaseGL() empties. On failure it returns nullptr, caches nothing
// and sets the error.
const Scene::Program* Scene::programFor(const std::string& targets, std::string* error) {
    if (const auto it = programs_.find(targets); it != programs_.end()) return &it->second;
    std::string uniforms = kCommon;
    for (const Input& in : doc_->inputs) uniforms += uniformDecl(in);
    std::string images;
    size_t slot = 0;
    // slot moves only on image inputs, in the same order as samplerTargets() wrote the key, so
    // both loops must pick the same inputs.
    for (const Input& in : doc_->inputs)
        if (isImageType(in.type)) images += imageFunctions(in.name, slot < targets.size() && targets[slot++] == 'R');
    for (const Imported& im : doc_->imported) images += imageFunctions(im.name, false);
    // Several passes may share a target, and defining its functions twice would not compile. The
    // "(" in the search keeps a target "buf" from being mistaken for "buf2".
    for (const Pass& p : doc_->passes)
        if (!p.target.empty() && images.find("IMG_NORM_PIXEL_" + p.target + "(") == std::string::npos)
            images += imageFunctions(p.target, false);
    // A core-profile context has no fixed-function inputs or outputs: the corner comes from the
    // vertex number, the colour leaves through a declared output, and the file's words of the
    // compatibility profile are replaced.
    const bool core = !context_->isCompatibilityProfile();
    // A core shader gets at least version 410: a file that declares 330 is raised to it, and one
    // that declares 430 keeps its own. #version must be the first statement, so body() takes out
    // the file's own.
    const std::string head =
        core ? "#version " + std::to_string(std::max(410, declaredVersion(doc_->fragment))) + " core\n"
             : "#version 150 compatibility\n";
    size_t reads = 0;
    auto body = [&](const std::string& text, bool fragmentStage) {
        std::string b = rewriteImageCalls(withoutVersion(text), &reads);
        if (!core) return b;
        return coreProfileWords(b, fragmentStage);
    };
    const std::string fragment =
        head + (core ? "in vec2 isf_FragNormCoord;\nout vec4 isf_FragColor;\n" : "varying vec2 isf_FragNormCoord;\n") +
        uniforms + images + "#line 1\n" + body(doc_->fragment, true);
    std::string vertex =
        head + (core ? "out vec2 isf_FragNormCoord;\n" : "varying vec2 isf_FragNormCoord;\n") + uniforms + images;
    // In the core profile, vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), the
    // order of a triangle strip. Vertex 2 has low bit 0 and next bit 1, so its corner (0,1) lands
    // at (-1,1). The other profile gets the same corners from the quad's vertices.
    vertex +=
        core ? "void isf_vertShaderInit() {\n\tvec2 corner = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);\n"
               "\tgl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n\tisf_FragNormCoord = corner;\n}\n"
             : "void isf_vertShaderInit() {\n"
               "\tgl_Position = vec4(gl_Vertex.xy * 2.0 - 1.0, 0.0, 1.0);\n\tisf_FragNormCoord = gl_Vertex.xy;\n}\n";
    // A vertex stage from the file replaces main(), so it has to call isf_vertShaderInit() or set
    // the position and coordinate itself.
    vertex +=
        doc_->vertex.empty() ? "void main() { isf_vertShaderInit(); }\n" : "#line 1\n" + body(doc_->vertex, false);
    // Checked after both stages are rewritten, as either may read images, and before the driver is
    // given anything to compile.
    if (reads > kMaxImageReads) {
        if (error)
            *error = "the shader reads images " + std::to_string(reads) + " times, more than the " +
                     std::to_string(kMaxImageReads) + " a shader may";
        return nullptr;
    }
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return nullptr;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        glDeleteShader(vs);
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The program keeps attached shaders alive, so these calls only mark them to go when it is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::string log(1024, '\0');
        glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        // The explicit length of 2 keeps the NUL in the search set, where a plain literal would
        // end before it. The text is cut at the first newline or NUL.
        if (error) *error = "the program does not link: " + log.substr(0, log.find_first_of(std::string("\n\0", 2)));
        glDeleteProgram(program);
        return nullptr;
    }
    Program p;
    p.name = program;
    // A uniform that the shader never uses has location -1. GL ignores values sent there.
    auto at = [&](const std::string& n) { return glGetUniformLocation(program, n.c_str()); };
    auto imageAt = [&](const std::string& n) {
        return ImageLocations{at(n), at("_" + n + "_rect"), at("_" + n + "_tex"), at("_" + n + "_flip")};
    };
    p.passIndex = at("PASSINDEX");
    p.renderSize = at("RENDERSIZE");
    p.time = at("TIME");
    p.timeDelta = at("TIMEDELTA");
    p.frameIndex = at("FRAMEINDEX");
    p.date = at("DATE");
    // Both lists get one entry for every input, images or not, so that bindUniforms() can use the
    // input's index for either.
    for (const Input& in : doc_->inputs) {
        p.inputs.push_back(at(in.name));
        p.inputImages.push_back(isImageType(in.type) ? imageAt(in.name) : ImageLocations{});
    }
    for (const Imported& im : doc_->imported) p.named[im.name] = imageAt(im.name);
    for (const Pass& pass : doc_->passes)
        if (!pass.target.empty()) p.named[pass.target] = imageAt(pass.target);
    return &(programs_[targets] = std::move(p));
}

// Needs the program in use and the context bound. Runs once per pass, since the pass number, its
// size and the targets to read differ each time.
void Scene::bindUniforms(const Program& program, int pass, gfx::Size passSize, double time, double delta,
                         const float date[4]) {
    glUniform1i(program.passIndex, pass);
    glUniform2f(program.renderSize, float(passSize.width), float(passSize.height));
    glUniform1f(program.time, float(time));
    glUniform1f(program.timeDelta, float(delta));
    glUniform1i(program.frameIndex, GLint(frameIndex_));
    glUniform4f(program.date, date[0], date[1], date[2], date[3]);
    const std::vector<Input>& inputs = doc_->inputs;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        const GLint loc = program.inputs[i];
        if (loc < 0 || isImageType(in.type)) continue;
        const Val& v = values_[in.name];
        switch (in.type) {
            case InputType::Event:
            case InputType::Bool: glUniform1i(loc, v.b ? 1 : 0); break;
            // The shader's int has 32 bits, so a value of 5000000000 arrives as 2147483647 and
            // does not wrap.
            case InputType::Long: glUniform1i(loc, GLint(std::clamp<int64_t>(v.l, INT32_MIN, INT32_MAX))); break;
            case InputType::Float: glUniform1f(loc, float(v.v[0])); break;
            case InputType::Point2D: glUniform2f(loc, float(v.v[0]), float(v.v[1])); break;
            case InputType::Color: glUniform4f(loc, float(v.v[0]), float(v.v[1]), float(v.v[2]), float(v.v[3])); break;
            default: break;
        }
    }
    // Counts only samplers that the program really uses, so the texture units fill without gaps
    // through inputs, imported images, targets and extra samplers.
    GLint unit = 0;
    auto bindImage = [&](const ImageLocations& at, const Image* image) {
        if (at.sampler < 0) return;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        // An unbound input reads as transparent black through an empty 2-D texture.
        glBindTexture(image ? image->target : GL_TEXTURE_2D, image ? image->name : 0);
        glUniform1i(at.sampler, unit++);
        // Stands for an absent image with a 1 by 1 size, so that the division in the sampling
        // function stays finite.
        const gfx::Rect r = image ? image->rect : gfx::Rect(0, 0, 1, 1);
        const gfx::Size ts = image ? image->textureSize : gfx::Size{1, 1};
        glUniform4f(at.rect, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height));
        glUniform2f(at.tex, float(std::max(ts.width, 1.0)), float(std::max(ts.height, 1.0)));
        glUniform1i(at.flip, image && image->flipped ? 1 : 0);
    };
    auto named = [&](const std::string& n) {
        const auto it = program.named.find(n);
        return it == program.named.end() ? ImageLocations{} : it->second;
    };
    for (size_t i = 0; i < inputs.size(); ++i)
        if (isImageType(inputs[i].type)) {
            const auto it = images_.find(inputs[i].name);
            bindImage(program.inputImages[i], it == images_.end() ? nullptr : &it->second);
        }
    for (const auto& [n, image] : imported_) bindImage(named(n), &image);
    // Only the front texture is offered for reading. The pass draws into the back one, so a shader
    // may read the target it is writing and sees its previous content. Targets were drawn by GL
    // itself, so they are not flipped.
    for (const auto& [n, t] : targets_) {
        const Image image{nameOf(t.front), GL_TEXTURE_2D, t.size, gfx::Rect(0, 0, t.size.width, t.size.height), false};
        bindImage(named(n), &image);
    }
    // These names come from the caller and not from the document, so their locations are looked up
    // here and not stored in Program.
    for (const auto& [uniform, texture] : samplers_) {
        const GLint at = glGetUniformLocation(program.name, uniform.c_str());
        if (at < 0) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(texture.first, texture.second);
        glUniform1i(at, unit++);
    }
}

// Draws one frame: sizes all targets, reserves their bytes, runs the passes in order, then
// restores the bindings. On failure it returns false without advancing the frame count or
// resetting events.
bool Scene::renderToTexture(GLuint texture, GLenum target, gfx::Size size) {
    std::lock_guard lock(lock_);
    if (!ready_ || !doc_ || !texture || size.width < 1 || size.height < 1) return false;
    gl::ContextLock bound(context_);
    if (!bound) return false;
    std::string error;
    // Usually a cache hit. It compiles only when an image input has changed between 2-D and
    // rectangle textures to a new combination.
    const Program* program = programFor(samplerTargets(), &error);
    if (!program) {
        KXLog("err: %s: %s", path_.c_str(), error.c_str());
        return false;
    }
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The first frame has no predecessor, so its delta is 0.
    const double delta = frameIndex_ ? time - lastTime_ : 0;
    // The names carry no "$", as the evaluator strips it. Only inputs that hold a single number
    // take part in size expressions.
    std::map<std::string, double> vars{{"WIDTH", size.width}, {"HEIGHT", size.height}};
    for (const Input& in : doc_->inputs) {
        const Val& v = values_[in.name];
        if (in.type == InputType::Float) vars[in.name] = v.v[0];
        if (in.type == InputType::Long) vars[in.name] = double(v.l);
        if (in.type == InputType::Bool || in.type == InputType::Event) vars[in.name] = v.b ? 1 : 0;
    }
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900 and tm_mon from 0. The last part is the seconds since local
    // midnight, so 01:01:01 gives 3661.
    const float date[4] = {float(t.tm_year + 1900), float(t.tm_mon + 1), float(t.tm_mday),
                           float(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec)};
    glUseProgram(program->name);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    const size_t passes = doc_->passes.size();
    // All sizes are worked out before anything is allocated, so the budget is judged for the whole
    // frame. Passes to the output keep the render size.
    std::vector<gfx::Size> passSizes(passes, size);
    std::map<std::string, uint64_t> targetBytes;  // the largest each named target takes, both buffers
    for (size_t i = 0; i < passes; ++i) {
        const Pass& pass = doc_->passes[i];
        if (pass.target.empty()) continue;
        auto dimension = [&](const std::string& e, double fallback) {
            // An expression that gives no finite number for this frame's values falls back to the
            // render size. A third of 1000 becomes 333, and anything below 1 becomes 1.
            const std::optional<double> v = e.empty() ? std::optional<double>(fallback) : evaluate(e, vars);
            return std::clamp(std::floor(v.value_or(fallback)), 1.0, 8192.0);
        };
        passSizes[i] = {dimension(pass.width, size.width), dimension(pass.height, size.height)};
        // The final 2 counts the front and back textures. A 1920 by 1080 target takes 16588800
        // bytes, or four times that with float storage.
        const uint64_t bytes =
            uint64_t(passSizes[i].width) * uint64_t(passSizes[i].height) * (pass.floatStorage ? 16 : 4) * 2;
        // Passes that share a target also share its textures, so only the largest size counts, not
        // the sum.
        uint64_t& most = targetBytes[pass.target];
        most = std::max(most, bytes);
    }
    uint64_t total = 0;
    for (const auto& [name, bytes] : targetBytes) total += bytes;
    uint64_t left = 0;
    // Reserves the bytes before any texture is made. When refused, the scene gives up the targets
    // it had and their share as well, which leaves room for the others.
    if (!holdTargetBytes(total, &left)) {
        glUseProgram(0);
        targets_.clear();
        holdTargetBytes(0, nullptr);
        // The need is rounded up to whole MiB and the rest rounded down, so a single byte shows as
        // 1 MiB.
        const std::string message = (path_.empty() ? std::string("shader") : path_) + ": the pass targets need " +
                                    std::to_string((total + 0xFFFFF) >> 20) + " MiB, more than the " +
                                    std::to_string(left >> 20) + " MiB left of the " +
                                    std::to_string(processBudget().load() >> 20) + " MiB all shaders may hold";
        // The same refusal would come with every frame. Comparing with the stored text logs it
        // once, until the numbers change.
        if (message != error_) {
            error_ = message;
            KXLog("err: %s", message.c_str());
        }
        return false;
    }
    // The frame fits again, so the refusal is withdrawn and other errors stay. It is recognised by
    // its wording, which must match the message built above.
    if (error_.find(": the pass targets need ") != std::string::npos) error_.clear();
    for (size_t i = 0; i < passes; ++i) {
        const Pass& pass = doc_->passes[i];
        const gfx::Size passSize = passSizes[i];
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (pass.target.empty()) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
        } else {
            Target& t = targets_[pass.target];
            // Made on first use and again whenever the size or storage changes. A persistent
            // target loses its content then and starts from transparent black.
            if (!t.front || t.size != passSize || t.floatStorage != pass.floatStorage) {
                t = Target{};  // the old buffers go before the new ones are made, so they never add up
                t = Target{newTexture(passSize, pass.floatStorage), newTexture(passSize, pass.floatStorage), passSize,
                           pass.floatStorage};
                // Only the front needs clearing, as a pass may read it straight away. The back is
                // drawn before the swap makes it readable.
                clearTexture(fbo_, nameOf(t.front));
            }
            if (!pass.persistent && i == 0) clearTexture(fbo_, nameOf(t.front));
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, nameOf(t.back), 0);
        }
        // A texture that GL refused has the name 0, which leaves nothing attached, so the failure
        // shows here and not as an empty picture.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glUseProgram(0);
            KXLog("err: %s: the target of pass %zu is not drawable", path_.c_str(), i);
            return false;
        }
        glViewport(0, 0, GLsizei(passSize.width), GLsizei(passSize.height));
        bindUniforms(*program, int(i), passSize, time, delta, date);
        if (context_->isCompatibilityProfile()) {
            // The corners run from 0 to 1, and the vertex stage scales them to -1..1.
            glBegin(GL_QUADS);
            glVertex2f(0, 0);
            glVertex2f(1, 0);
            glVertex2f(1, 1);
            glVertex2f(0, 1);
            glEnd();
        } else {
            // The corners come from gl_VertexID; the core profile still wants a vertex array bound.
            if (!vertexArray_) glGenVertexArrays(1, &vertexArray_);
            glBindVertexArray(vertexArray_);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glBindVertexArray(0);
        }
        // Makes the fresh drawing the one that is read, both by the passes after this one and by
        // the next frame. Without it a second pass would see the target as it was before.
        if (!pass.target.empty()) std::swap(targets_[pass.target].front, targets_[pass.target].back);
    }
    // A last pass into a target still shows on the output.
    if (const Pass& last = doc_->passes.back(); !last.target.empty()) {
        // Copies the front, which after the swap holds the last pass, and scales it to the output.
        // A second framebuffer is needed because source and destination are attached at the same
        // time.
        const Target& t = targets_[last.target];
        GLuint read = 0;
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, nameOf(t.front), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
        glBlitFramebuffer(0, 0, GLint(t.size.width), GLint(t.size.height), 0, 0, GLint(size.width), GLint(size.height),
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &read);
    }
    // A texture still bound here would stay alive even after another context deletes it, so the
    // bindings are dropped.
    for (GLint u = 0; u < 16; ++u) {
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    // The reader is another context of the share group: it sees the drawing once it is flushed.
    glFlush();
    // An event lasts one frame: all passes see it as true, then it falls back until setValue()
    // sets it again.
    for (const Input& in : doc_->inputs)
        if (in.type == InputType::Event) values_[in.name].b = false;
    lastTime_ = time;
    ++frameIndex_;
    return true;
}

// Textures already made are not touched. Each frame reserves anew, so a lower budget takes effect
// when a scene next draws.
void Scene::setTargetBudget(uint64_t bytes) { processBudget().store(bytes); }

// Sets this scene's share to bytes, replacing the old share. With 100 held in all, 30 of them its
// own, and a budget of 120, the others hold 70: asking for 40 gives a total of 110, while asking
// for 60 would need 130, so it returns false with left at 50 and the old share kept.
bool Scene::holdTargetBytes(uint64_t bytes, uint64_t* left) {
    std::atomic<uint64_t>& held = processHeld();
    uint64_t now = held.load();
    for (;;) {
        // The min keeps the unsigned subtraction from wrapping below zero.
        const uint64_t others = now - std::min(now, heldTargetBytes_);
        const uint64_t budget = processBudget().load();
        if (left) *left = budget - std::min(budget, others);
        // A request for 0 always succeeds, so a scene can give its share back even when the budget
        // has been lowered below what is held.
        if (bytes > 0 && others + bytes > budget) return false;
        // If another scene changed the total meanwhile, the exchange fails and loads the new total
        // into now, and the loop judges the request again. This way two scenes cannot both take
        // the same free bytes.
        if (held.compare_exchange_weak(now, others + bytes)) break;
    }
    heldTargetBytes_ = bytes;
    return true;
}

// Returns the share even when prepareToBeDeleted() could not bind the context and so skipped
// releaseGL().
Scene::~Scene() { holdTargetBytes(0, nullptr); }

// Drops everything that belongs to the current shader and needs the context bound. The framebuffer
// and vertex array suit any shader, so they stay until the scene ends. The targets go before their
// bytes are given back, so the budget does not count them as free too early.
void Scene::releaseGL() {
    for (auto& [k, p] : programs_) glDeleteProgram(p.name);
    programs_.clear();
    targets_.clear();
    holdTargetBytes(0, nullptr);
    imported_.clear();
    importedTextures_.clear();
}

// GL objects must go while the context still exists and can be bound, so this happens here and not
// in the destructor. Clearing ready_ makes a later draw return false. The base class is called
// last, after the lock is released.
void Scene::prepareToBeDeleted() {
    {
        std::lock_guard lock(lock_);
        if (context_) {
            gl::ContextLock bound(context_);
            if (bound) {
                releaseGL();
                if (fbo_) glDeleteFramebuffers(1, &fbo_);
                if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
                fbo_ = 0;
                vertexArray_ = 0;
            }
        }
        doc_.reset();
        ready_ = false;
        images_.clear();
        samplers_.clear();
    }
    Object::prepareToBeDeleted();
}

}  // namespace isf
