/*
 * Switches the first output to the wanted size over a display connection of its own: it looks up
 * or creates a mode, attaches it to the output, sets the output's CRTC to it and then fits the
 * screen around it. The shared connection lock is held until the display is closed. A missing
 * server, a missing CRTC or a refused mode ends in false with a reason in the string.
 */
#include "tests/platform/capture/XRandRSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <mutex>

#include "platform/gl/XConnections.h"

namespace xrandrtest {
bool setOutputSize(int width, int height, std::string& error) {
    // Beside the watcher's threads: the connection and its first XRR call under their lock.
    std::lock_guard hold(gl::xconnections::lock());
    Display* d = XOpenDisplay(nullptr);
    if (!d) return error = "no X server", false;
    const Window root = DefaultRootWindow(d);
    bool ok = false;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    XRROutputInfo* out = res && res->noutput > 0 ? XRRGetOutputInfo(d, res, res->outputs[0]) : nullptr;
    if (!out || !out->crtc) {
        error = "no output with a CRTC";
    } else {
        RRMode mode = 0;
        for (int i = 0; i < res->nmode && !mode; ++i)
            if (int(res->modes[i].width) == width && int(res->modes[i].height) == height) mode = res->modes[i].id;
        if (!mode) {
            std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
            XRRModeInfo info;
            std::memset(&info, 0, sizeof info);
            info.width = unsigned(width);
            info.height = unsigned(height);
            info.hTotal = unsigned(width);
            info.vTotal = unsigned(height);
            // The totals equal the visible size, with no blanking, so width x height x 60 is a 60
            // Hz clock: 1280x720 gives 55,296,000. The casts come first so the product is not
            // computed in int.
            info.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
            info.name = name.data();
            info.nameLength = unsigned(name.size());
            mode = XRRCreateMode(d, root, &info);
        }
        XRRAddOutputMode(d, res->outputs[0], mode);
        // A smaller screen first takes the CRTC off it, a larger one first grows the screen.
        const int mmWidth = width * 254 / 960, mmHeight = height * 254 / 960;
        // The server rejects a CRTC that reaches past the screen, so growth must precede the
        // switch.
        if (width >= DisplayWidth(d, 0) || height >= DisplayHeight(d, 0))
            XRRSetScreenSize(d, root, width, height, mmWidth, mmHeight);
        RROutput output = res->outputs[0];
        ok = XRRSetCrtcConfig(d, res, out->crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1) == 0;
        if (ok) XRRSetScreenSize(d, root, width, height, mmWidth, mmHeight);
        if (!ok) error = "the server refused the mode";
    }
    // Waits until the server has processed the requests, before the connection goes away.
    XSync(d, False);
    if (out) XRRFreeOutputInfo(out);
    if (res) XRRFreeScreenResources(res);
    XCloseDisplay(d);
    return ok;
}
}  // namespace xrandrtest
