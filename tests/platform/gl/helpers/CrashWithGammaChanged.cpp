// Changes the main screen's gamma ramp, arms the crash handler to put the one it found back, and
// dies of a fault on a thread of its own, as the render thread would while animating the ramp.
// A second argument names a process (the X server) to stop just before the fault.
// Exit code 2: no ramp to change.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/crash/CrashHandler.h"
#include "platform/gl/CrtcGamma.h"
#include "platform/gl/Screens.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (!crash::install({argv[1], "test"})) return 2;
    std::unique_ptr<gl::CrtcGamma> crtc = gl::CrtcGamma::open(gl::Screens::mainScreen().displayID);
    if (!crtc) return 2;
    const std::optional<gl::GammaRamp> saved = crtc->read();
    if (!saved) return 2;
    const gl::CrtcGamma::RawRestore raw = crtc->rawRestore(*saved);
    const crash::LastWrite last{raw.fd, raw.bytes.data(), raw.bytes.size(), true};
    crash::setLastWrite(&last);
    gl::GammaRamp changed = *saved;
    for (uint16_t& v : changed.red) v = 1234;
    if (!crtc->write(changed)) return 2;
    if (argc > 2) ::kill(pid_t(std::atol(argv[2])), SIGSTOP);
    std::thread([] {
        pthread_setname_np(pthread_self(), "GammaWave");
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).join();
    return 0;
}
