#include "app/shell/panels/EasterEggGammaWave.h"

#include <cmath>

#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"

Ref<EasterEggGammaWave> EasterEggGammaWave::init(Backend backend) {
    return makeObject<EasterEggGammaWave>(std::move(backend));
}

void EasterEggGammaWave::enable() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    if (!backend_.read) {
        KXLog("\t\terr: displayID nil, %s", __func__);
        return;
    }
    std::optional<GammaTables> tables = backend_.read();
    if (!tables || tables->red.empty() || tables->red.size() > kMaxGammaCount ||
        tables->green.size() != tables->red.size() || tables->blue.size() != tables->red.size()) {
        KXLog("\t\terr: %dd at CGGetDisplayTransferByTable() in %s", -1, __func__);
        return;
    }
    old_ = std::move(*tables);
    startDate_ = now();
}

void EasterEggGammaWave::disable() {
    std::lock_guard<std::recursive_mutex> guard(propLock_);
    startDate_.reset();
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
    const double e = t > kFadeInSeconds ? 1.0 : t / kFadeInSeconds;
    GammaTables out{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i) {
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
    if (lastChangeDate_ && std::chrono::duration<double>(t - *lastChangeDate_).count() < kMinWriteInterval) return;
    lastChangeDate_ = t;
    const GammaTables tables = waveTables(old_, std::chrono::duration<double>(t - *startDate_).count());
    if (backend_.write) backend_.write(tables);
}
