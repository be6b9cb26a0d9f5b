/*
 * Loads libX11 and libXrandr on the first call to api() and fills one table of function pointers
 * shared by the whole process. Later calls return the same table unchanged. Callers check usable
 * or gammaUsable before using the matching group of entries.
 */
#include "platform/gl/XRandRApi.h"

#ifdef JEXO_GL_HAVE_XRANDR
#include <dlfcn.h>

#include <mutex>

namespace gl::xrandr {
namespace {
// The null test matters: glibc reads a null handle as RTLD_DEFAULT and would search the libraries
// already loaded instead of leaving the entry null.
template <class F>
void resolve(void* lib, const char* name, F& fn) {
    fn = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}
}  // namespace

const Api& api() {
    static Api a;
    static std::once_flag once;
    // Concurrent first callers wait here until the table is complete. The library handles are not
    // closed, so the pointers stay valid.
    std::call_once(once, [] {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xrandr = x11 ? dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL) : nullptr;
        resolve(x11, "XOpenDisplay", a.openDisplay);
        resolve(x11, "XCloseDisplay", a.closeDisplay);
        resolve(x11, "XDefaultRootWindow", a.defaultRootWindow);
        resolve(x11, "XQueryExtension", a.queryCoreExtension);
        resolve(x11, "XConnectionNumber", a.connectionNumber);
        resolve(x11, "XSync", a.sync);
        resolve(x11, "XPending", a.pending);
        resolve(x11, "XNextEvent", a.nextEvent);
        resolve(xrandr, "XRRQueryExtension", a.queryExtension);
        resolve(xrandr, "XRRGetScreenResourcesCurrent", a.getResources);
        resolve(xrandr, "XRRFreeScreenResources", a.freeResources);
        resolve(xrandr, "XRRGetOutputInfo", a.getOutputInfo);
        resolve(xrandr, "XRRFreeOutputInfo", a.freeOutputInfo);
        resolve(xrandr, "XRRGetCrtcInfo", a.getCrtcInfo);
        resolve(xrandr, "XRRFreeCrtcInfo", a.freeCrtcInfo);
        resolve(xrandr, "XRRGetOutputPrimary", a.getOutputPrimary);
        resolve(xrandr, "XRRSelectInput", a.selectInput);
        resolve(xrandr, "XRRUpdateConfiguration", a.updateConfiguration);
        resolve(xrandr, "XRRGetCrtcGammaSize", a.gammaSize);
        resolve(xrandr, "XRRGetCrtcGamma", a.getGamma);
        resolve(xrandr, "XRRSetCrtcGamma", a.setGamma);
        resolve(xrandr, "XRRAllocGamma", a.allocGamma);
        resolve(xrandr, "XRRFreeGamma", a.freeGamma);
        // Entries left out of this test, such as getOutputPrimary, selectInput, pending and
        // nextEvent, can be null even when usable is true, so they need their own check.
        a.usable = a.openDisplay && a.closeDisplay && a.defaultRootWindow && a.sync && a.queryExtension &&
                   a.getResources && a.freeResources && a.getOutputInfo && a.freeOutputInfo && a.getCrtcInfo &&
                   a.freeCrtcInfo;
        // Independent of usable: this group needs queryCoreExtension and connectionNumber, but
        // neither queryExtension nor the CRTC info calls.
        a.gammaUsable = a.openDisplay && a.closeDisplay && a.defaultRootWindow && a.queryCoreExtension &&
                        a.connectionNumber && a.sync && a.getResources && a.freeResources && a.getOutputInfo &&
                        a.freeOutputInfo && a.gammaSize && a.getGamma && a.setGamma && a.allocGamma && a.freeGamma;
    });
    return a;
}

}  // namespace gl::xrandr
#endif
