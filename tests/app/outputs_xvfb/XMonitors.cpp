#include "tests/app/outputs_xvfb/XMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <mutex>

#include "platform/gl/XConnections.h"

namespace xmonitors {
// Beside the application's threads: connections and their first XRR calls under their lock.
bool makeSideBySide(int width, int height) {
    std::lock_guard hold(gl::xconnections::lock());
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    Window root = DefaultRootWindow(dpy);
    // The first monitor takes the screen's output, so the output's own monitor gives way.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    const bool hasOutput = resources && resources->noutput > 0;
    const char* names[] = {"LEFT", "RIGHT"};
    for (int i = 0; i < 2; ++i) {
        XRRMonitorInfo* m = XRRAllocateMonitor(dpy, i == 0 && hasOutput ? 1 : 0);
        if (i == 0 && hasOutput) m->outputs[0] = resources->outputs[0];
        m->name = XInternAtom(dpy, names[i], False);
        m->primary = i == 0;
        m->x = i * width;
        m->y = 0;
        m->width = width;
        m->height = height;
        m->mwidth = width * 254 / 960;
        m->mheight = height * 254 / 960;
        XRRSetMonitor(dpy, root, m);
        XRRFreeMonitors(m);
    }
    if (resources) XRRFreeScreenResources(resources);
    XSync(dpy, False);
    // The server drops a client's monitors when it disconnects: this connection stays open
    // for the life of the process.
    return true;
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> out;
    std::lock_guard hold(gl::xconnections::lock());
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return out;
    int n = 0;
    XRRMonitorInfo* list = XRRGetMonitors(dpy, DefaultRootWindow(dpy), False, &n);
    for (int i = 0; i < n; ++i)
        out.push_back({list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary != 0});
    if (list) XRRFreeMonitors(list);
    XCloseDisplay(dpy);
    return out;
}
}  // namespace xmonitors
