#pragma once
// The ISF host's second scene: a shader scene on the process-wide GL4 backend context, used
// when a file's program does not compile on the render path's own context. The scene (and
// its context) is made on the first file given, so a host whose files all compile on its
// first scene never makes one. The backend is made once; when it cannot be made (no such
// context on this system) the failure is recorded and every wrapper is inert: no program,
// size 4 x 3, no inputs, renders nothing. The host then keeps rendering through its first
// scene.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/gl/Context.h"
#include "platform/isf/ISFScene.h"

class ISFSceneRefWrapper : public Object {
    friend struct ::ObjectFactory;

public:
    using BackendMaker = std::function<Ref<gl::Context>()>;
    // Makes the backend once with the maker (the default knows no core-profile context and
    // fails); false, logged once, when it fails. Later calls answer the first result.
    static bool initializeGL4Backend(const BackendMaker& maker = nullptr);
    // Lets the first initSized make the backend with the maker, unless it was made (or failed)
    // before.
    static void initializeGL4BackendOnFirstUse(const BackendMaker& maker);
    static bool gl4BackendFailed();
    // Once per canvas frame: GL objects the backend's wrappers released on other threads are
    // deleted in its context. Nothing without a backend, or with nothing waiting.
    static void performGL4BackendHousekeeping();
    // For tests: forgets the backend so the next initializeGL4Backend runs again.
    static void resetGL4BackendForTesting();

    static Ref<ISFSceneRefWrapper> initSized(gfx::Size size);

    bool inert() const { return !backend_; }
    bool useFile(const std::optional<std::string>& path, bool resetTimer = true);
    bool programReady() const;
    gfx::Size size() const;
    void setSize(gfx::Size size);
    std::vector<isf::Input> inputs() const;
    std::optional<isf::Input> attribForInputWithKey(const std::string& key) const;
    bool setValue(const std::string& key, const isf::Val& value);
    bool setImage(const std::string& key, const isf::Image& image);
    bool renderToTexture(GLuint texture, GLenum target, gfx::Size size);
    // Kept until the scene is made, then passed on.
    void setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture);
    // nullptr until the first file.
    const Ref<isf::Scene>& scene() const { return scene_; }

    void prepareToBeDeleted() override;

protected:
    ISFSceneRefWrapper() = default;

private:
    struct Sampler {
        GLenum target = 0;
        GLuint texture = 0;
    };

    Ref<gl::Context> backend_;
    Ref<isf::Scene> scene_;
    std::map<std::string, Sampler> samplers_;  // set before scene_ was made
    gfx::Size size_{4, 3};
};
