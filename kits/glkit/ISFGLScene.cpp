/*
 * Turns an ISF file into GLSL programs and runs them over the bound inputs. useFile splits the
 * file into inputs and source text; a pass then goes through _renderPrep, which gets a program
 * from programForCurrentInputs and sets its uniforms and textures, renderContents, which calls the
 * virtual renderCallback, and _renderCleanup, which unbinds them. The generated source depends on
 * each image's texture target and crop, so programs are built on demand and cached by those.
 * inputsLock_ guards the inputs and the source text, and a pass draws nothing until useFile has
 * succeeded.
 */
#include "kits/glkit/ISFGLScene.h"

#include <GL/glext.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

#include "kits/glkit/GLKitResources.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/gl/GLBinders.h"
#include "platform/gl/ShaderProgram.h"

namespace {

// A type outside this list, such as "color", gives -1, which makes useFile refuse the whole file.
int32_t attribTypeFor(const std::string& type) {
    if (type == "image") return ISFGLScene::kImage;
    if (type == "bool") return ISFGLScene::kBool;
    if (type == "long") return ISFGLScene::kLong;
    if (type == "float") return ISFGLScene::kFloat;
    if (type == "event") return ISFGLScene::kEvent;
    return -1;
}

// The name is pasted into the generated GLSL as a uniform and as part of macro names, so it must
// be a legal identifier there. GLSL reserves the prefix "gl_" and double underscores: "level_2"
// passes, while "2nd", "gl_level" and "a__b" don't.
bool isIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return name.rfind("gl_", 0) != 0 && name.find("__") == std::string::npos;
}

// A plain file name: no folders, not hidden.
bool isPlainFileName(const std::string& name) {
    // The leading-dot test also refuses "..", so with slashes excluded the name can't point to a
    // parent folder.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Replaces each line `#include "name"` with the text of that file, looked up beside the
// shader (one level: included files are taken as they are). Nullopt, with a log line, when a
// name is not a plain file name or the file cannot be read.
std::optional<std::string> expandIncludes(const std::string& body, const std::string& shaderPath) {
    // The folder keeps its final slash. A path without a slash gives an empty folder, so includes
    // are then looked up by their bare names.
    const size_t slash = shaderPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : shaderPath.substr(0, slash + 1);
    std::string out;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        // A last line without a newline still counts: start then passes the end of the body and
        // the loop stops.
        if (end == std::string::npos) end = body.size();
        const std::string line = body.substr(start, end - start);
        start = end + 1;
        const size_t hash = line.find_first_not_of(" \t");
        // Blanks may come before the hash but not after it: "# include" is copied through as
        // ordinary text.
        if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0) {
            out += line + '\n';
            continue;
        }
        const size_t open = line.find('"', hash + 8),
                     close = open == std::string::npos ? open : line.find('"', open + 1);
        const std::string name = close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
        // The name test must come first. With a quote missing, close is npos and close + 1 wraps
        // to 0, but name is then empty and the test has already failed. After the closing quote
        // only blanks and a carriage return may follow, so files with CRLF line ends work and a
        // trailing comment is refused.
        if (!isPlainFileName(name) || line.find_first_not_of(" \t\r", close + 1) != std::string::npos) {
            KXLog("\t\terr: ISF file %s: bad include line \"%s\" in %s", shaderPath.c_str(), line.c_str(), __func__);
            return std::nullopt;
        }
        const std::optional<std::string> included = glkit::readTextFile(folder + name);
        if (!included) {
            KXLog("\t\terr: ISF file %s: couldn't read include %s in %s", shaderPath.c_str(), name.c_str(), __func__);
            return std::nullopt;
        }
        out += *included;
        // Without this newline the shader's next line would be joined to the last line of the
        // included text.
        if (!included->empty() && included->back() != '\n') out += '\n';
    }
    return out;
}

// Used when there is no ".vs" file. texelReadFor compares against this text to know that the
// standard vertex stage is running.
const char* const kDefaultVertexBody = "void main() {\n\tisf_vertShaderInit();\n}\n";

const char* const kCommonMacros =
    "#define IMG_NORM_PIXEL(img, c) texture(img, mix(_##img##_imgRect.xy, _##img##_imgRect.zw, (c)))\n"
    "#define IMG_SIZE(img) (_##img##_imgSize)\n"
    "#define IMG_PIXEL(img, c) IMG_NORM_PIXEL(img, (c) / _##img##_imgSize)\n";

}  // namespace

Ref<ISFGLScene> ISFGLScene::initWithSharedContext(const Ref<gl::Context>& sharedContext,
                                                  const Ref<GLPixelFormat>& pixelFormat, gfx::Size size) {
    return makeScene<ISFGLScene>(sharedContext, pixelFormat, size);
}

// Everything is read and checked in local variables, and members change only once nothing can be
// refused any more; that is what keeps the previous file loaded after a failure.
bool ISFGLScene::useFile(const std::string& path) {
    const std::optional<std::string> text = glkit::readTextFile(path);
    if (!text) {
        KXLog("\t\terr: couldn't read ISF file %s in %s", path.c_str(), __func__);
        return false;
    }
    const size_t open = text->find("/*");
    const size_t close = open == std::string::npos ? std::string::npos : text->find("*/", open + 2);
    nlohmann::json header;
    if (close != std::string::npos)
        header = nlohmann::json::parse(text->substr(open + 2, close - open - 2), nullptr, false);
    if (close == std::string::npos || header.is_discarded() || !header.is_object() || !header.contains("INPUTS") ||
        !header["INPUTS"].is_array()) {
        KXLog("\t\terr: ISF file %s has no valid JSON header in %s", path.c_str(), __func__);
        return false;
    }
    std::vector<Input> inputs;
    for (const auto& entry : header["INPUTS"]) {
        if (!entry.is_object() || !entry.contains("NAME") || !entry["NAME"].is_string() || !entry.contains("TYPE") ||
            !entry["TYPE"].is_string()) {
            KXLog("\t\terr: ISF file %s has a malformed input in %s", path.c_str(), __func__);
            return false;
        }
        Input input;
        input.attribName = entry["NAME"].get<std::string>();
        input.attribType = attribTypeFor(entry["TYPE"].get<std::string>());
        if (input.attribType < 0 || !isIdentifier(input.attribName)) {
            KXLog("\t\terr: ISF file %s: input \"%s\" is not supported in %s", path.c_str(), input.attribName.c_str(),
                  __func__);
            return false;
        }
        // A default that is neither a number nor a boolean is ignored and the value stays 0; true
        // becomes 1.
        if (entry.contains("DEFAULT") && (entry["DEFAULT"].is_number() || entry["DEFAULT"].is_boolean()))
            input.value =
                entry["DEFAULT"].is_boolean() ? double(entry["DEFAULT"].get<bool>()) : entry["DEFAULT"].get<double>();
        inputs.push_back(std::move(input));
    }
    // The body starts after the header, so text ahead of the header comment is not compiled.
    const std::optional<std::string> fragmentBody = expandIncludes(text->substr(close + 2), path);
    if (!fragmentBody) return false;
    std::string vertexPath = path;
    // Cuts the extension only if the dot lies inside the file name and isn't its first character:
    // "dir/a.fs" becomes "dir/a", while "dir.x/a" and "dir/.fs" stay whole. With no slash, npos +
    // 1 wraps to 0 and the test still holds for "a.fs".
    if (size_t dot = vertexPath.rfind('.'); dot != std::string::npos && dot > vertexPath.rfind('/') + 1)
        vertexPath.resize(dot);
    const std::optional<std::string> vertex = glkit::readTextFile(vertexPath + ".vs");

    std::unique_lock lock(inputsLock_);
    // Images already bound stay bound to inputs of the same name.
    for (auto& input : inputs)
        for (const auto& old : inputs_)
            if (old.attribName == input.attribName && old.attribType == input.attribType) {
                input.userInfo = old.userInfo;
                // A value already set wins over the new file's DEFAULT: a "level" at 0.8 stays
                // there even if the file now says 0.5.
                if (input.attribType != kImage) input.value = old.value;
            }
    inputs_ = std::move(inputs);
    path_ = path;
    fragmentBody_ = *fragmentBody;
    vertexBody_ = vertex ? *vertex : kDefaultVertexBody;
    // releasePrograms waits for the render lock, and a pass needs inputsLock_ to read its inputs;
    // keeping it here could leave the two waiting for each other.
    lock.unlock();
    // The cache key doesn't include the file, so programs built from the old text would otherwise
    // be found again under the same key.
    releasePrograms();
    return true;
}

std::string ISFGLScene::filePath() const {
    std::shared_lock lock(inputsLock_);
    return path_;
}

void ISFGLScene::setFilterInputImageBuffer(const Ref<KXBuffer>& buffer) {
    std::unique_lock lock(inputsLock_);
    for (auto& input : inputs_)
        if (input.attribType == kImage) {
            input.userInfo = buffer;
            return;
        }
}

void ISFGLScene::setBufferForInputImageKey(const Ref<KXBuffer>& buffer, const std::string& key) {
    std::unique_lock lock(inputsLock_);
    for (auto& input : inputs_)
        if (input.attribName == key && input.attribType == kImage) input.userInfo = buffer;
}

// The value is kept as a double whatever the input's type and converted when _renderPrep uploads
// it.
void ISFGLScene::setNSObjectValForInputKey(const Value& value, const std::string& key) {
    std::unique_lock lock(inputsLock_);
    for (auto& input : inputs_)
        if (input.attribName == key && input.attribType != kImage) input.value = value.toDouble();
}

// Null stands both for an unbound image and for a name that is no image input.
Ref<KXBuffer> ISFGLScene::imageForInputKey(const std::string& key) const {
    std::shared_lock lock(inputsLock_);
    for (const auto& input : inputs_)
        if (input.attribName == key && input.attribType == kImage) return input.userInfo;
    return nullptr;
}

// A copy, so callers can walk it without the lock, and its references keep the images alive
// meanwhile.
std::vector<ISFGLScene::Input> ISFGLScene::inputs() const {
    std::shared_lock lock(inputsLock_);
    return inputs_;
}

// Reuses the fragment stage's declarations so that both stages agree on every uniform. The
// #version line is cut from them because it may appear only once, at the top. On a 640 x 360
// render the vertex (640, 360) gets the coordinate (1, 1).
std::string ISFGLScene::vertexPreamble(const std::string& imageTargets) const {
    std::string text = "#version 150 compatibility\n";
    text += "uniform vec2 RENDERSIZE;\nout vec2 isf_FragNormCoord;\n";
    text += fragmentPreamble(imageTargets).substr(std::string("#version 150 compatibility\n").size());
    text +=
        "void isf_vertShaderInit() {\n\tgl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "\tisf_FragNormCoord = gl_Vertex.xy / RENDERSIZE;\n}\n";
    return text;
}

// The caller holds inputsLock_, and it must not be taken again here. imageTargets has one letter
// per image input, not per input: with a float, an image, a bool and an image, "RD" makes the
// second image the sampler2D.
std::string ISFGLScene::fragmentPreamble(const std::string& imageTargets) const {
    std::string text = "#version 150 compatibility\n";
    size_t image = 0;
    for (const auto& input : inputs_) {
        const std::string& n = input.attribName;
        switch (input.attribType) {
            case kImage: {
                const bool twoD = image < imageTargets.size() && imageTargets[image] == 'D';
                ++image;
                text += std::string("uniform ") + (twoD ? "sampler2D " : "sampler2DRect ") + n + ";\n";
                text += "uniform vec4 _" + n + "_imgRect;\nuniform vec2 _" + n + "_imgSize;\n";
                break;
            }
            case kBool: text += "uniform bool " + n + ";\n"; break;
            case kLong: text += "uniform int " + n + ";\n"; break;
            default: text += "uniform float " + n + ";\n"; break;
        }
    }
    text += kCommonMacros;
    return text;
}

// Direct texel reads need one image pixel per fragment: the standard vertex stage, a crop at whole
// pixels and a crop of exactly the render size. For a 640 x 360 render of a 1920 x 1080 image, an
// unflipped crop at (0, 0) gives 'T' and one at (100, 50) gives 't'; a 320 x 180 crop gives '-'.
char ISFGLScene::texelReadFor(const Ref<KXBuffer>& image) const {
    if (!image || vertexBody_ != kDefaultVertexBody) return '-';
    const gfx::Rect r = image->srcRect();
    const bool whole = r.x() == std::floor(r.x()) && r.y() == std::floor(r.y()) && r.size == size();
    if (!whole) return '-';
    // A uniform in the texel's address costs the software rasteriser ~6 % of the pass, so the
    // common crops are read without one: from the origin, or flipped down from the top row.
    if (!image->flipped()) return r.x() == 0 && r.y() == 0 ? 'T' : 't';
    return r.x() == 0 && r.maxY() == image->size().height ? 'F' : 'f';
}

// Goes after the preamble, whose sampler declarations and IMG_NORM_PIXEL it relies on. Both
// strings are indexed by image input, as in fragmentPreamble.
std::string ISFGLScene::thisPixelMacros(const std::string& imageTargets, const std::string& texelReads) const {
    std::string text =
        "#define IMG_THIS_PIXEL(img) _##img##_thisPixel\n"
        "#define IMG_THIS_NORM_PIXEL(img) _##img##_thisPixel\n";
    size_t image = 0;
    for (const auto& input : inputs_) {
        if (input.attribType != kImage) continue;
        const std::string& n = input.attribName;
        const char read = image < texelReads.size() ? texelReads[image] : '-';
        ++image;
        if (read == '-') {
            text += "#define _" + n + "_thisPixel IMG_NORM_PIXEL(" + n + ", isf_FragNormCoord)\n";
            continue;
        }
        // The image is at the render's size: the fragment's own texel, read unfiltered. A flipped
        // one counts its rows down from the top: from the texture's last row, or from the one
        // the origin uniform holds.
        const bool twoD = image <= imageTargets.size() && imageTargets[image - 1] == 'D';
        std::string texel;
        switch (read) {
            case 'T': texel = "ivec2(gl_FragCoord.xy)"; break;
            case 'F':
                // In a texture 360 rows high, the bottom fragment (y = 0.5, cut to 0) reads row
                // 359 and the next one row 358.
                texel =
                    "ivec2(gl_FragCoord.x, textureSize(" + n + (twoD ? ", 0" : "") + ").y - 1 - int(gl_FragCoord.y))";
                break;
            default:
                // _renderPrep looks this uniform up by name and sets it only in programs that have
                // it.
                text += "uniform ivec2 _" + n + "_texelOrigin;\n";
                texel = std::string(read == 'f' ? "ivec2(gl_FragCoord.x, -gl_FragCoord.y)" : "ivec2(gl_FragCoord.xy)") +
                        " + _" + n + "_texelOrigin";
        }
        // texelFetch takes a mipmap level for sampler2D but not for sampler2DRect.
        text += "#define _" + n + "_thisPixel texelFetch(" + n + ", " + texel + (twoD ? ", 0)\n" : ")\n");
    }
    return text;
}

// Returns 0 when no file is loaded or the build failed. The key is the targets followed by the
// reads: a 2-D image read as 'T' and an unbound one give "DRT-". Shared ownership of inputsLock_
// lasts through the compile, so setters wait for it.
GLuint ISFGLScene::programForCurrentInputs() {
    std::shared_lock lock(inputsLock_);
    if (path_.empty()) return 0;
    std::string targets, texelReads;
    for (const auto& input : inputs_)
        if (input.attribType == kImage) {
            targets += input.userInfo && input.userInfo->target() == GL_TEXTURE_2D ? 'D' : 'R';
            texelReads += texelReadFor(input.userInfo);
        }
    Program& entry = programs_[targets + texelReads];
    // A failed build is remembered, so a broken shader is compiled and logged once per key instead
    // of at every frame; releasePrograms clears the mark.
    if (entry.program || entry.failed) return entry.program;
    const std::string fragment = fragmentPreamble(targets) + "uniform vec2 RENDERSIZE;\nin vec2 isf_FragNormCoord;\n" +
                                 thisPixelMacros(targets, texelReads) + fragmentBody_;
    const std::string vertex = vertexPreamble(targets) + vertexBody_;
    std::string log;
    const GLuint vs = gl::ShaderProgram::compileShader(GL_VERTEX_SHADER, vertex, &log);
    const GLuint fs = vs ? gl::ShaderProgram::compileShader(GL_FRAGMENT_SHADER, fragment, &log) : 0;
    entry.program = (vs && fs) ? gl::ShaderProgram::linkProgram({vs, fs}, &log) : 0;
    // The linked program no longer needs the shader objects, so they go whether or not the link
    // succeeded.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (!entry.program) {
        entry.failed = true;
        KXLog("\t\terr: ISF file %s didn't build in %s: %s", path_.c_str(), __func__, log.c_str());
    }
    return entry.program;
}

// Takes the render lock, then the context lock, and must hold neither inputsLock_ nor return early
// between _lock and _unlock.
void ISFGLScene::releasePrograms() {
    std::lock_guard renderLock(renderThreadLock_);
    _lock();
    for (auto& [key, entry] : programs_)
        if (entry.program) gl::Context::releaseObject(context_, gl::ObjectKind::Program, entry.program);
    programs_.clear();
    _unlock();
}

bool ISFGLScene::renderToBuffer(const Ref<KXBuffer>& buffer, gfx::Size size) {
    if (!buffer || deleted()) return false;
    // Must come before the render: RENDERSIZE, the quad and the choice in texelReadFor are all
    // taken from size().
    setSize(size);
    return renderInFBO(0, buffer->name(), 0, buffer->target());
}

// False means the pass can't be drawn: the base class refused it or there is no program.
// programForCurrentInputs has let go of inputsLock_ by the time it is taken again below.
bool ISFGLScene::_renderPrep() {
    if (!GLScene::_renderPrep()) return false;
    const GLuint program = programForCurrentInputs();
    if (!program) return false;
    boundProgram_ = program;
    glUseProgram(program);
    const gfx::Size sz = size();
    if (GLint at = glGetUniformLocation(program, "RENDERSIZE"); at >= 0)
        glUniform2f(at, float(sz.width), float(sz.height));
    std::shared_lock lock(inputsLock_);
    // Images take units from 1 upwards in input order, and unit 0 is left alone.
    GLint unit = 1;
    boundTargets_.clear();
    for (const auto& input : inputs_) {
        const std::string& n = input.attribName;
        const GLint at = glGetUniformLocation(program, n.c_str());
        if (input.attribType != kImage) {
            if (at < 0) continue;
            if (input.attribType == kFloat)
                glUniform1f(at, float(input.value));
            else
                glUniform1i(at, int(input.value));
            continue;
        }
        const Ref<KXBuffer>& image = input.userInfo;
        // An unbound image counts as a rectangle texture, matching the 'R' that
        // programForCurrentInputs chose for its sampler.
        const GLenum target = image && image->target() == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(target, image ? image->name() : 0);
        // Recorded even if the shader doesn't use the image, because _renderCleanup finds the unit
        // from the position in this list.
        boundTargets_.push_back(target);
        if (at >= 0) glUniform1i(at, unit);
        const gfx::Rect r = image ? image->glReadySrcRect() : gfx::Rect();
        const gfx::Rect px = image ? image->srcRect() : gfx::Rect();
        const bool flipped = image && image->flipped();
        // The rectangle is in the coordinates the sampler takes. A flip swaps its two y values, so
        // the mix in IMG_NORM_PIXEL runs down the image with no test in the shader.
        if (GLint rect = glGetUniformLocation(program, ("_" + n + "_imgRect").c_str()); rect >= 0)
            glUniform4f(rect, float(r.minX()), float(flipped ? r.maxY() : r.minY()), float(r.maxX()),
                        float(flipped ? r.minY() : r.maxY()));
        if (GLint imgSize = glGetUniformLocation(program, ("_" + n + "_imgSize").c_str()); imgSize >= 0)
            glUniform2f(imgSize, float(px.width()), float(px.height()));
        // A flipped crop starts at its last row: with y = 50 and height 360 that is 409, and the
        // shader subtracts the fragment's row from it.
        if (GLint origin = glGetUniformLocation(program, ("_" + n + "_texelOrigin").c_str()); origin >= 0)
            glUniform2i(origin, GLint(px.x()), GLint(flipped ? px.maxY() - 1 : px.y()));
        ++unit;
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// The call is virtual, so a subclass replaces the geometry and keeps the preparation and cleanup.
void ISFGLScene::renderContents() { renderCallback(*this); }

void ISFGLScene::renderCallback(ISFGLScene& scene) {
    const gfx::Size sz = scene.size();
    const float w = float(sz.width), h = float(sz.height);
    const float quad[12] = {0, h, 0, w, h, 0, w, 0, 0, 0, 0, 0};
    // With a buffer bound, GL would take the quad pointer below for an offset into it. The array
    // may live on the stack because glDrawArrays reads client memory before it returns.
    gl::ScopedBufferBinding clientVertices(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void ISFGLScene::_renderCleanup() {
    // boundProgram_ is set only once _renderPrep has a program, so a pass that stopped earlier has
    // nothing to undo here.
    if (boundProgram_) {
        glUseProgram(0);
        GLint unit = 1;
        for (GLenum target : boundTargets_) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit++));
            glBindTexture(target, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        boundProgram_ = 0;
        boundTargets_.clear();
    }
    GLScene::_renderCleanup();
}

void ISFGLScene::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Comes before the base class's teardown because releasing the programs uses context_ and the
    // scene's locks.
    releasePrograms();
    GLScene::prepareToBeDeleted();
}
