#include "app/video_io/DisplayInput.h"

#include <cmath>
#include <cstdlib>

#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Screens.h"

Ref<DisplayInput> DisplayInput::initWithScreenIndex(int index) {
    if (index < 0) return nullptr;
    Ref<DisplayInput> input = makeObject<DisplayInput>(index);
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(input->deviceName()));
    return input;
}

DisplayInput::DisplayInput(int index) : LiveInput("Screen " + std::to_string(index + 1)), index_(index) {}

std::vector<std::string> DisplayInput::displayIDs() {
    std::vector<std::string> ids;
    if (!x11windows::available()) return ids;
    const size_t n = gl::Screens::list().size();
    for (size_t i = 0; i < n; ++i) ids.push_back("Display " + std::to_string(i));
    return ids;
}

void DisplayInput::setFPS(double fps) {
    if (deleted()) return;
    double clamped = std::isfinite(fps) ? std::clamp(fps, 1.0, 240.0) : 30.0;
    if (clamped != fps) KXLog("\t\terr: %s, rate %g clamped to %g", description().c_str(), fps, clamped);
    std::lock_guard guard(controlLock());
    if (clamped == fps_.load()) return;
    fps_.store(clamped);
    if (isRunning()) {
        stop();
        start();
    }
}

Ref<KXTapSend> DisplayInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameDisplayVidInPtr(name, selfRef<Object>());
}

bool DisplayInput::startSource(const Ref<KXTapSend>& tap) {
    const auto screens = gl::Screens::list();
    if (size_t(index_) >= screens.size()) {
        KXLog("\t\terr: %s, the screen is gone", description().c_str());
        return false;
    }
    // Screens are placed from the bottom left of the main screen, y up; the X root from its top.
    const gl::ScreenInfo& s = screens[size_t(index_)];
    const double mainHeight = gl::Screens::mainScreen().height;
    const int x = int(std::lround(s.x)), y = int(std::lround(mainHeight - s.y - s.height));
    liveTap_.set(tap);
    std::string error;
    // The stream's thread is joined by stopSource(), which teardown runs before the input goes.
    stream_ = x11capture::DisplayStream::start(
        x, y, int(s.width), int(s.height), fps_.load(),
        [this](const uint8_t* bgra, int w, int h, size_t stride) {
            Ref<KXTapSend> t = liveTap_.get();
            if (!t || deleted()) return;
            if (Ref<KXBuffer> buffer = bufferForBGRA(bgra, w, h, stride)) {
                t->setBuffer(buffer);
                published_.fetch_add(1);
            }
        },
        error);
    if (!stream_) {
        KXLog("\t\terr: %s, %s", description().c_str(), error.c_str());
        liveTap_.set(nullptr);
        return false;
    }
    return true;
}

void DisplayInput::stopSource() {
    stream_.reset();  // joins
    liveTap_.set(nullptr);
}

Value DisplayInput::createSnapshot() const {
    Value snap = LiveInput::createSnapshot();
    snap.set("fps", fps());
    snap.set("smooth", smoothFPS());
    return snap;
}

void DisplayInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    takeSavedName(snapshot["JEXOName"]);
    if (snapshot["fps"].isNumber()) setFPS(snapshot["fps"].toDouble(30));
    setSmoothFPS(snapshot["smooth"].toBool(false));
    LiveInput::loadSnapshot(snapshot);
}
