#pragma once
// The process's EGL display, on which every engine context lives.
//
// Headless (tests, CI, offline rendering) it is the Mesa surfaceless platform, else the first
// EGL device. With a window system the ui layer hands over its own EGL display and global
// share context instead (adopt), so windows can draw engine textures without copies.
//
// EGL handles are passed as void* so that this header pulls in no EGL or X11 declarations.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace gl {

class Display : public Object {
    friend struct ::ObjectFactory;

public:
    // The engine display, initialised on first use: the adopted one, else headless. nullptr
    // (with an "err:" line, logged once) when no EGL display can be initialised.
    static Ref<Display> shared();

    // Hands the engine an EGL display and a share context owned by the window system.
    // Contract:
    //  - call it once, before the first engine context exists (before Display::shared() or
    //    Context::create() has run); a later call answers false and changes nothing;
    //  - eglDisplay is an EGLDisplay that supports desktop OpenGL and EGL_KHR_surfaceless_context;
    //    the engine calls eglInitialize on it again and never terminates it;
    //  - eglShareContext is an EGLContext of the EGL_OPENGL_API on that display (the global share
    //    context of the window system), or nullptr to let the engine make its own root. The
    //    engine only shares with it: it never makes it current and never destroys it, so it must
    //    outlive every engine context (keep it until process exit).
    // Answers false (with an "err:" line) for a null display or one that cannot be initialised.
    static bool adopt(void* eglDisplay, void* eglShareContext);

    // eglBindAPI(EGL_OPENGL_API) for the calling thread. Every thread calls it before it creates
    // or binds a context (Context does so itself).
    static bool bindAPI();

    void* eglDisplay() const { return display_; }
    // The adopted share context, or nullptr.
    void* adoptedShareContext() const { return adoptedShareContext_; }
    // The config contexts are created with (EGL_NO_CONFIG_KHR when configless contexts exist).
    void* config() const { return config_; }
    bool isAdopted() const { return adopted_; }
    // "surfaceless", "device" or "adopted".
    const std::string& platformName() const { return platformName_; }
    int eglMajorVersion() const { return major_; }
    int eglMinorVersion() const { return minor_; }
    std::string vendor() const;
    bool hasExtension(std::string_view name) const;

    std::string description() const override;

protected:
    Display() = default;

private:
    static Ref<Display> openHeadless();
    bool initialise(void* display, const std::string& platformName);

    void* display_ = nullptr;
    void* adoptedShareContext_ = nullptr;
    void* config_ = nullptr;
    bool adopted_ = false;
    std::string platformName_;
    std::string extensions_;
    int major_ = 0;
    int minor_ = 0;
};

}  // namespace gl
