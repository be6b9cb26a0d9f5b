/*
 * Animates gamma tables by blending the saved ones into moving sine and cosine waves. enable reads
 * and keeps the original tables and sets the start time; update must then be called repeatedly, as
 * each call writes at most one step; disable has the backend put the originals back. A set start
 * time is what being on means. The display backend's closures share one state object, which also
 * gives the crash handler the bytes that restore the ramp.
 */
#include "app/shell/panels/EasterEggGammaWave.h"

#include <cmath>

#include "platform/basics/KXLogger.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/Log.h"
#include "platform/gl/CrtcGamma.h"
#include "platform/gl/Screens.h"

Ref<EasterEggGammaWave> EasterEggGammaWave::init(Backend backend) {
    return makeObject<EasterEggGammaWave>(std::move(backend));
}

void EasterEggGammaWave::enable() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    const std::optional<uint32_t> display = backend_.displayID ? backend_.displayID() : std::nullopt;
    if (!display || !backend_.read) {
        KXLog("\t\terr: displayID nil, %s", __func__);
        return;
    }
    GammaTables tables;
    int err = backend_.read(*display, tables);
    // waveTables takes its length from red and indexes green and blue with it, so unequal sizes
    // are refused here. A read that reports 0 but leaves the tables empty becomes an error too.
    if (err == 0 && (tables.red.empty() || tables.red.size() > kMaxGammaCount ||
                     tables.green.size() != tables.red.size() || tables.blue.size() != tables.red.size()))
        err = -1;
    if (err != 0) {
        if (backend_.restore) backend_.restore();  // lets go of what a partial read holds
        KXLog("\t\terr: %dd at CGGetDisplayTransferByTable() in %s", err, __func__);
        return;
    }
    old_ = std::move(tables);
    // Set after the tables are in place; a failed read has returned by now and does not start the
    // animation.
    startDate_ = now();
}

void EasterEggGammaWave::disable() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    startDate_.reset();
    // Cleared so that the first update after the next enable writes at once instead of waiting out
    // the interval.
    lastChangeDate_.reset();
    if (backend_.restore) backend_.restore();
}

void EasterEggGammaWave::toggle() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    if (startDate_)
        disable();
    else
        enable();
}

bool EasterEggGammaWave::isOn() const {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    return startDate_.has_value();
}

GammaTables EasterEggGammaWave::waveTables(const GammaTables& old, double t) {
    const size_t n = old.red.size();
    // Share of the wave in the blend. At t = 0 it is 0 and the old tables come out unchanged; at t
    // = 1 it is 0.5, so entry 0 with an old red of 0 becomes (cos 1 + 1) / 2 * 0.5, about 0.385.
    const double e = t > kFadeInSeconds ? 1.0 : t / kFadeInSeconds;
    GammaTables out{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
        // One full turn spans the table, and t moves it on by one radian per second. Adding 1 and
        // halving brings the waves from -1..1 into 0..1.
        const double a = 2 * M_PI * double(i) / double(n) + t;
        out.red[i] = float((std::cos(a) + 1) / 2 * e + old.red[i] * (1 - e));
        out.green[i] = float((std::sin(1.15 * a) + 1) / 2 * e + old.green[i] * (1 - e));
        out.blue[i] = float((std::sin(0.76 * a) + 1) / 2 * e + old.blue[i] * (1 - e));
    }
    return out;
}

void EasterEggGammaWave::update() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    if (!startDate_) return;
    const Clock::time_point t = now();
    // A call that comes too early leaves the last time as it was, so the interval counts from the
    // last step taken: with calls at 0, 20 and 40 ms, those at 0 and 40 write.
    if (lastChangeDate_ && std::chrono::duration<double>(t - *lastChangeDate_).count() < kMinWriteInterval) return;
    lastChangeDate_ = t;
    const GammaTables tables = waveTables(old_, std::chrono::duration<double>(t - *startDate_).count());
    if (backend_.write) backend_.write(tables);
}

namespace {
// The CRTC while the animation is on, the ramp it had before, and the request that puts that
// ramp back from the crash handler.
struct DisplayGamma {
    std::unique_ptr<gl::CrtcGamma> crtc;
    gl::GammaRamp saved;
    gl::CrtcGamma::RawRestore raw;
    crash::LastWrite lastWrite;

    void release() {
        // Must come first: the registered request points into the bytes of raw, which are dropped
        // below, and a crash in between would use freed memory.
        crash::setLastWrite(nullptr);
        crtc.reset();
        saved = {};
        raw = {};
    }
};
}  // namespace

EasterEggGammaWave::Backend EasterEggGammaWave::displayBackend() {
    // Shared by the read, write and restore closures, so it outlives this call, and the address
    // given to the crash handler stays put when the backend is copied or moved.
    auto state = std::make_shared<DisplayGamma>();
    Backend b;
    b.displayID = []() -> std::optional<uint32_t> {
        const gl::ScreenInfo main = gl::Screens::mainScreen();
        if (main.displayID == gl::Screens::kVirtualDisplayID) return std::nullopt;
        return uint32_t(main.displayID);
    };
    b.read = [state](uint32_t display, GammaTables& old) {
        state->release();
        int err = 0;
        state->crtc = gl::CrtcGamma::open(int32_t(display), &err);
        if (!state->crtc) return err;
        std::optional<gl::GammaRamp> ramp = state->crtc->read();
        if (!ramp) return int(gl::CrtcGamma::kNoGamma);
        state->saved = std::move(*ramp);
        state->raw = state->crtc->rawRestore(state->saved);
        if (!state->raw.bytes.empty()) {
            state->lastWrite = {state->raw.fd, state->raw.bytes.data(), state->raw.bytes.size(), true};
            crash::setLastWrite(&state->lastWrite);
        }
        // The limit passed here is the one enable checks the table size against.
        gl::UnitTables unit = gl::gammaramp::toUnit(state->saved, kMaxGammaCount);
        old = {std::move(unit.red), std::move(unit.green), std::move(unit.blue)};
        return 0;
    };
    b.write = [state](const GammaTables& tables) {
        if (!state->crtc) return;
        state->crtc->write(gl::gammaramp::fromUnit({tables.red, tables.green, tables.blue}, state->crtc->size()));
    };
    b.restore = [state] {
        // With no CRTC open there is nothing to write back, so a second restore just clears the
        // state again.
        if (state->crtc) state->crtc->write(state->saved);
        state->release();
    };
    return b;
}
