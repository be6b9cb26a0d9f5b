#pragma once
// libX11 and libXrandr entry points for the screen list and the gamma ramps, resolved once at
// run time; absent libraries leave them null. Internal to platform/gl.

#if __has_include(<X11/extensions/Xrandr.h>)
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#define JEXO_GL_HAVE_XRANDR 1

namespace gl::xrandr {

struct Api {
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XQueryExtension) queryCoreExtension = nullptr;
    decltype(&XConnectionNumber) connectionNumber = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XNextEvent) nextEvent = nullptr;
    decltype(&XRRQueryExtension) queryExtension = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) getResources = nullptr;
    decltype(&XRRFreeScreenResources) freeResources = nullptr;
    decltype(&XRRGetOutputInfo) getOutputInfo = nullptr;
    decltype(&XRRFreeOutputInfo) freeOutputInfo = nullptr;
    decltype(&XRRGetCrtcInfo) getCrtcInfo = nullptr;
    decltype(&XRRFreeCrtcInfo) freeCrtcInfo = nullptr;
    decltype(&XRRGetOutputPrimary) getOutputPrimary = nullptr;  // RandR 1.3; optional
    decltype(&XRRSelectInput) selectInput = nullptr;            // the change events
    decltype(&XRRUpdateConfiguration) updateConfiguration = nullptr;
    decltype(&XRRGetCrtcGammaSize) gammaSize = nullptr;
    decltype(&XRRGetCrtcGamma) getGamma = nullptr;
    decltype(&XRRSetCrtcGamma) setGamma = nullptr;
    decltype(&XRRAllocGamma) allocGamma = nullptr;
    decltype(&XRRFreeGamma) freeGamma = nullptr;
    bool usable = false;       // the screen list
    bool gammaUsable = false;  // the gamma ramps
};

const Api& api();

}  // namespace gl::xrandr
#endif
