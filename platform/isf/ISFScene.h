#pragma once
// Renders one shader file: compiles its fragment stage (and its vertex stage or the default)
// with the uniforms and image functions of the format, keeps the values of its inputs and the
// images bound to them, and draws its passes into named targets (double-buffered, so a
// persistent target reads the previous frame while it is drawn) and into the caller's texture.
// The scene works in a context of its own that shares with the caller's; every call may come
// from any thread and is serialised by the scene's lock.

#include <GL/gl.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/isf/ISFDoc.h"

namespace gl {
class Context;
class Texture;
}  // namespace gl

namespace isf {

// A texture of the share group and the part of it that holds the picture.
struct Image {
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    gfx::Size textureSize;
    gfx::Rect rect;        // in texels
    bool flipped = false;  // row 0 of the texture is the picture's top
};

// Decodes an imported image file into RGBA rows from the top; false when it cannot.
using ImageDecoder = std::function<bool(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba)>;

class Scene : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr when no context can be made. A core-profile shareWith gives a core-profile scene
    // (the file compiled as GLSL 4.10 core or the newer version it declares).
    static Ref<Scene> create(const Ref<gl::Context>& shareWith);
    // Binary PPM ("P6", 8 bits) is read without a decoder.
    static void setImageDecoder(ImageDecoder decoder);
    static bool readPPM(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgba);

    // Loads and compiles the file. False with one line in lastError() when it cannot be read,
    // its header is wrong or it does not compile; the scene then holds no program (the inputs
    // of a file that parsed but failed to compile stay readable).
    bool useFile(const std::string& path, bool resetTimer = true);
    bool useDoc(std::optional<Doc> doc, bool resetTimer = true);
    bool programReady() const;
    std::string lastError() const;
    std::string filePath() const;
    std::optional<Doc> doc() const;

    std::vector<Input> inputs() const;
    std::optional<Input> inputNamed(const std::string& name) const;
    std::optional<Val> currentValue(const std::string& name) const;
    // False for an unknown name or an input of an image type.
    bool setValue(const std::string& name, const Val& value);
    // Image, audio and audioFFT inputs; an empty image unbinds.
    bool setImage(const std::string& name, const Image& image);
    void clearImages();
    // A texture for a sampler uniform that the shader declares itself (such as a sampler3D),
    // bound on the units after the inputs' images; texture 0 unbinds it.
    void setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture);

    // Draws every pass at the render size and the last one into the texture (which must
    // be at least that size). False when there is no program or the draw failed.
    // False, with one log line and lastError() saying so, when the pass targets at this size
    // would hold more than the target budget together.
    bool renderToTexture(GLuint texture, GLenum target, gfx::Size size);
    // Bytes that the pass targets of every scene of the process may hold together, both buffers
    // of each counted; a scene whose targets would take more than is left fails its render.
    static constexpr uint64_t kDefaultTargetBudget = uint64_t(2) << 30;
    static void setTargetBudget(uint64_t bytes);
    // The most image reads (IMG_ calls in the text) a shader may make: each is compiled inline,
    // so thousands cost minutes and gigabytes in the GL compiler.
    static constexpr size_t kMaxImageReads = 1024;
    uint64_t frameIndex() const;

    void prepareToBeDeleted() override;
    ~Scene() override;

protected:
    Scene() = default;

private:
    struct Target {
        Ref<gl::Texture> front, back;
        gfx::Size size;
        bool floatStorage = false;
    };
    struct ImageLocations {
        GLint sampler = -1, rect = -1, tex = -1, flip = -1;
    };
    // Uniform locations of one program, looked up once when it is linked.
    struct Program {
        GLuint name = 0;
        GLint passIndex = -1, renderSize = -1, time = -1, timeDelta = -1, frameIndex = -1, date = -1;
        std::vector<GLint> inputs;                    // by input index
        std::vector<ImageLocations> inputImages;      // by input index
        std::map<std::string, ImageLocations> named;  // imported images and pass targets
    };
    const Program* programFor(const std::string& targets, std::string* error);  // context lock held
    std::string samplerTargets() const;
    void bindUniforms(const Program& program, int pass, gfx::Size passSize, double time, double delta,
                      const float date[4]);
    void releaseGL();  // context lock held

    mutable std::mutex lock_;
    Ref<gl::Context> context_;
    std::optional<Doc> doc_;
    std::string path_, error_;
    bool ready_ = false;
    std::map<std::string, Val> values_;
    std::map<std::string, Image> images_;                        // bound inputs
    std::map<std::string, std::pair<GLenum, GLuint>> samplers_;  // of setSamplerTexture
    std::map<std::string, Image> imported_;                      // of importedTextures_
    std::vector<Ref<gl::Texture>> importedTextures_;
    std::map<std::string, Target> targets_;    // owned textures
    std::map<std::string, Program> programs_;  // by sampler targets
    // Takes the targets' bytes from the process budget (false, taking nothing, when they do not
    // fit); 0 gives back all this scene holds.
    bool holdTargetBytes(uint64_t bytes, uint64_t* left);
    uint64_t heldTargetBytes_ = 0;  // this scene's share of the process budget
    GLuint fbo_ = 0;
    GLuint vertexArray_ = 0;  // core-profile contexts only
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double lastTime_ = 0;
    uint64_t frameIndex_ = 0;
};

}  // namespace isf
