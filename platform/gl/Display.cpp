/*
 * Opens and keeps the one EGL display the engine shares, and lists the EGL devices with readable
 * names. The shared display comes either from adopt() or, on the first call of shared(), from the
 * headless attempts; both paths go through initialise(), which checks extensions and settles the
 * config. One mutex guards that choice, and once it is made or has failed it stays for the life of
 * the process. The device functions work beside it: they enumerate through client extensions and
 * may make a short-lived context per device to learn its renderer string.
 */
#include "platform/gl/Display.h"
#include "platform/gl/Devices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/foundation/Log.h"

namespace gl {
namespace {

// Guards the two variables below. It stays held while a display is being opened, so a second
// thread waits for the outcome instead of opening another.
std::mutex sharedMutex;
Ref<Display> sharedDisplay;
// Remembers a failed headless attempt: shared() then answers nullptr without trying or logging
// again, and adopt() refuses.
bool sharedFailed = false;

// Compares whole space-separated words, because a plain substring search would find
// "EGL_EXT_device_drm" inside "EGL_EXT_device_drm_render_node". A null list, which EGL returns on
// error, has no names.
bool listHas(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t end = rest.find(' ');
        std::string_view word = rest.substr(0, end);
        if (word == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// Querying with EGL_NO_DISPLAY yields the client extensions, which can be read before any display
// is initialised.
bool clientHas(std::string_view name) { return listHas(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), name); }

}  // namespace

bool Display::bindAPI() {
    if (eglBindAPI(EGL_OPENGL_API)) return true;
    KXLog("err: eglBindAPI(EGL_OPENGL_API) failed (0x%x)", eglGetError());
    return false;
}

// May run twice on one object, since openHeadless() tries a second platform after a failure. The
// second run overwrites the fields that the first one set, so a failed attempt leaves nothing that
// matters.
bool Display::initialise(void* display, const std::string& platformName) {
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return false;
    display_ = display;
    major_ = major;
    minor_ = minor;
    platformName_ = platformName;
    const char* ext = eglQueryString(display, EGL_EXTENSIONS);
    extensions_ = ext ? ext : "";
    if (!hasExtension("EGL_KHR_surfaceless_context")) {
        KXLog("err: EGL display (%s) lacks EGL_KHR_surfaceless_context", platformName.c_str());
        return false;
    }
    // Without a config, contexts are not tied to one framebuffer format, so the search below is
    // needed only when neither extension exists.
    if (hasExtension("EGL_KHR_no_config_context") || hasExtension("EGL_MESA_configless_context")) {
        config_ = EGL_NO_CONFIG_KHR;
        return true;
    }
    // The surface type is spelled out because EGL otherwise asks for window support, which a
    // headless display need not offer.
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT,
                              EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) {
        KXLog("err: no desktop OpenGL EGL config on the %s display", platformName.c_str());
        return false;
    }
    config_ = config;
    return true;
}

Ref<Display> Display::openHeadless() {
    auto display = makeObject<Display>();
    if (clientHas("EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display->initialise(d, "surfaceless")) return display;
    }
    if (clientHas("EGL_EXT_platform_device") && clientHas("EGL_EXT_device_enumeration")) {
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        // Room for one handle is passed, so this takes the first device in EGL's order.
        if (queryDevices && queryDevices(1, &device, &count) && count > 0) {
            EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display->initialise(d, "device")) return display;
        }
    }
    return nullptr;
}

std::vector<Device> devices() {
    std::vector<Device> list;
    if (!clientHas("EGL_EXT_device_enumeration") && !clientHas("EGL_EXT_device_base")) return list;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    EGLint count = 0;
    // The first call asks only for the number of devices, and the second fills the array. The
    // count is read again afterwards and the list resized to it, so no unfilled null handle is
    // kept if fewer come back.
    if (!queryDevices || !queryDevices(0, nullptr, &count) || count <= 0) return list;
    std::vector<EGLDeviceEXT> found(size_t(count), nullptr);
    if (!queryDevices(count, found.data(), &count)) return list;
    found.resize(size_t(std::max<EGLint>(count, 0)));
    for (EGLDeviceEXT handle : found) {
        const char* extensions = queryString ? queryString(handle, EGL_EXTENSIONS) : nullptr;
        const char* file = nullptr;
        if (queryString && listHas(extensions, "EGL_EXT_device_drm_render_node"))
            file = queryString(handle, EGL_DRM_RENDER_NODE_FILE_EXT);
        if (!file && queryString && listHas(extensions, "EGL_EXT_device_drm"))
            file = queryString(handle, EGL_DRM_DEVICE_FILE_EXT);
        Device device;
        // The file is tested first: a device that reports a node is named after it and not marked
        // as software, whatever its other extensions say.
        if (file && *file) {
            device.name = device.drmFile = file;
        } else if (listHas(extensions, "EGL_MESA_device_software")) {
            device.name = "Software renderer";
            device.software = true;
        } else {
            // The number is the position in the whole list, so a nameless device after one with a
            // node becomes "GPU 2".
            device.name = "GPU " + std::to_string(list.size() + 1);
        }
        device.handle = handle;
        list.push_back(std::move(device));
    }
    return list;
}

namespace {
// GL_RENDERER of a context made on the device's own display; empty when none can be made. The
// display is left initialised: EGL keeps one per device, and the engine may use it too.
std::string probeRenderer(EGLDeviceEXT handle) {
    if (!clientHas("EGL_EXT_platform_device")) return {};
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, handle, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return {};
    if (!listHas(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) return {};
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!listHas(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1) return {};
    }
    // The bound API is per-thread state. It is saved here and put back at the end, so probing does
    // not change what the caller's later EGL calls refer to.
    const EGLenum api = eglQueryAPI();
    if (!eglBindAPI(EGL_OPENGL_API)) return {};
    std::string renderer;
    if (EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr); context != EGL_NO_CONTEXT) {
        // Put back whatever the calling thread had current.
        EGLDisplay oldDisplay = eglGetCurrentDisplay();
        EGLContext oldContext = eglGetCurrentContext();
        EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW), oldRead = eglGetCurrentSurface(EGL_READ);
        // glGetString answers only for a current context, hence the brief switch. The context is
        // released again before it is destroyed, as EGL would otherwise delay the destruction
        // until it stops being current.
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
            if (oldContext != EGL_NO_CONTEXT)
                eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
            else
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display, context);
    }
    eglBindAPI(api);
    return renderer;
}

std::string rendererOf(void* handle) {
    static std::mutex lock;
    // Allocated and never freed, so the map is still valid for calls made while static objects are
    // being destroyed at exit.
    static auto* known = new std::map<void*, std::string>;
    // Held during the probe too, so two threads cannot probe one device at the same time. A failed
    // probe is stored as an empty string and is not repeated.
    std::lock_guard hold(lock);
    auto found = known->find(handle);
    if (found == known->end()) found = known->emplace(handle, probeRenderer(handle)).first;
    return found->second;
}
}  // namespace

// Collects the renderers first, as a name can be judged unique only against the full list. With
// renderers A, A and B on devices x, y and z the result is "A (x)", "A (y)" and "B".
std::vector<std::string> displayNames(const std::vector<Device>& devices) {
    std::vector<std::string> renderers;
    for (const Device& device : devices) renderers.push_back(device.handle ? rendererOf(device.handle) : "");
    std::vector<std::string> names;
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::string& renderer = renderers[i];
        if (renderer.empty()) {
            names.push_back(devices[i].name);
        } else if (std::count(renderers.begin(), renderers.end(), renderer) > 1) {
            names.push_back(renderer + " (" + devices[i].name + ")");
        } else {
            names.push_back(renderer);
        }
    }
    return names;
}

std::vector<std::string> deviceNames() {
    const std::vector<Device> list = devices();
    if (list.size() > 1) return displayNames(list);
    std::vector<std::string> names;
    for (const Device& device : list) names.push_back(device.name);
    return names;
}

Ref<Display> Display::shared() {
    std::lock_guard lock(sharedMutex);
    if (sharedDisplay || sharedFailed) return sharedDisplay;
    sharedDisplay = openHeadless();
    if (!sharedDisplay) {
        sharedFailed = true;
        KXLog("err: no EGL display: neither the surfaceless platform nor an EGL device could be initialised (0x%x)",
              eglGetError());
    }
    return sharedDisplay;
}

// A refusal for a null or unusable display leaves the shared state untouched, so a later adopt()
// or the headless path in shared() can still succeed.
bool Display::adopt(void* eglDisplay, void* eglShareContext) {
    std::lock_guard lock(sharedMutex);
    if (sharedDisplay || sharedFailed) {
        KXLog("err: gl::Display::adopt called after the engine display was made");
        return false;
    }
    if (!eglDisplay) {
        KXLog("err: gl::Display::adopt given no display");
        return false;
    }
    auto display = makeObject<Display>();
    if (!display->initialise(eglDisplay, "adopted")) {
        KXLog("err: gl::Display::adopt could not use the display (0x%x)", eglGetError());
        return false;
    }
    // Both fields are filled in before the object is published in sharedDisplay, so no caller of
    // shared() sees an adopted display without its share context.
    display->adopted_ = true;
    display->adoptedShareContext_ = eglShareContext;
    sharedDisplay = display;
    return true;
}

std::string Display::vendor() const {
    const char* v = eglQueryString(display_, EGL_VENDOR);
    return v ? v : "";
}

bool Display::hasExtension(std::string_view name) const { return listHas(extensions_.c_str(), name); }

std::string Display::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<gl::Display %s EGL %d.%d>", platformName_.c_str(), major_, minor_);
    return buf;
}

}  // namespace gl
