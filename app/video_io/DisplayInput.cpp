/*
 * Grabs one X screen and publishes its frames on the input's tap. Starting looks the screen up
 * again by display ID, converts its place to X root coordinates and opens a stream whose callback
 * shrinks each frame if asked, wraps it in a buffer and hands it to the tap. The stream keeps the
 * rate and scale it was started with, so changes reach it through a stop and a start. Settings are
 * atomics and the tap sits in a locked value, because the stream's thread reads them while others
 * write.
 */
#include "app/video_io/DisplayInput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/render/services/ScreenSource.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/capture/X11Windows.h"
#include "platform/foundation/Log.h"

namespace {
// The index in the list, or -1 when no screen has the ID; callers use -1 to mean that the screen
// is gone.
int positionOf(int32_t displayID, const std::vector<gl::ScreenInfo>& screens) {
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].displayID == displayID) return int(i);
    return -1;
}
}  // namespace

Ref<DisplayInput> DisplayInput::initWithDisplayID(int32_t displayID) {
    const std::vector<gl::ScreenInfo> present = screens();
    const int position = positionOf(displayID, present);
    Ref<DisplayInput> input = makeObject<DisplayInput>(displayID, position);
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(input->deviceName()));
    // A new input grabs its whole screen at half the screen's rate (the tab's second format).
    if (position >= 0) {
        const gl::ScreenInfo& s = present[size_t(position)];
        const auto items = DisplayInputController::formatItems(s.width, s.height, 1, s.refreshRate);
        // With fewer than two formats, the rate keeps its default of 30.
        if (items.size() > 1) input->fps_.store(items[1].fps);
    }
    return input;
}

DisplayInput::DisplayInput(int32_t displayID, int position)
    : LiveInput(position < 0 ? "Screen" : "Screen " + std::to_string(position + 1)),
      displayID_(displayID),
      position_(position) {}

std::vector<gl::ScreenInfo> DisplayInput::screens() {
    std::vector<gl::ScreenInfo> list = renderservices::screens();
    // Without an X server the screen list is one virtual screen that nothing can grab.
    if (list.size() == 1 && list.front().displayID == gl::Screens::kVirtualDisplayID && !x11windows::available())
        list.clear();
    return list;
}

std::string DisplayInput::uniqueID() const {
    // Read once, so that the test and the text use the same place even if a reload changes it in
    // between.
    const int position = position_.load();
    return position < 0 ? std::string() : "Display " + std::to_string(position);
}

void DisplayInput::updatePosition(const std::vector<gl::ScreenInfo>& screens) {
    position_.store(positionOf(displayID_, screens));
}

void DisplayInput::setFPS(double fps) {
    if (deleted()) return;
    // A rate that is not finite becomes 30, while a finite one goes to the nearest limit: 500
    // becomes 240.
    double clamped = std::isfinite(fps) ? std::clamp(fps, 1.0, 240.0) : 30.0;
    if (clamped != fps) KXLog("\t\terr: %s, rate %g clamped to %g", description().c_str(), fps, clamped);
    std::lock_guard guard(controlLock());
    // An unchanged rate returns here, which spares a running stream the restart.
    if (clamped == fps_.load()) return;
    fps_.store(clamped);
    if (isRunning()) {
        stop();
        start();
    }
}

void DisplayInput::setScale(double scale) {
    if (deleted()) return;
    const double clamped = std::isfinite(scale) ? std::clamp(scale, 1.0 / 64, 1.0) : 1.0;
    if (clamped != scale) KXLog("\t\terr: %s, scale %g clamped to %g", description().c_str(), scale, clamped);
    // No restart here: the stream's callback holds its own copy of the scale from when it was
    // started.
    scale_.store(clamped);
}

void DisplayInput::setFormat(double fps, double scale) {
    std::lock_guard guard(controlLock());
    // Stopping first means setFPS finds no running stream to restart, and the single start at the
    // end picks up both values. setFPS takes the control lock again on this thread, so that lock
    // has to allow nesting.
    const bool wasRunning = isRunning();
    if (wasRunning) stop();
    setFPS(fps);
    setScale(scale);
    if (wasRunning) start();
}

Ref<LiveInputTab> DisplayInput::makeController() {
    return DisplayInputController::initWithDisplayInput(std::static_pointer_cast<DisplayInput>(selfRef<Object>()));
}

// "Display Input '<name>'" when the tab is made, "Video Input '<name>'" after a rename.
std::string DisplayInput::uiItemDescription() const {
    // The exchange reads and sets the flag in one step, so just one call gets the first form, even
    // with several threads.
    if (!named_.exchange(true)) return "Display Input '" + JEXOName() + "'";
    return LiveInput::uiItemDescription();
}

Ref<KXTapSend> DisplayInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameDisplayVidInPtr(name, selfRef<Object>());
}

bool DisplayInput::startSource(const Ref<KXTapSend>& tap) {
    const auto list = screens();
    const int position = positionOf(displayID_, list);
    if (position < 0) {
        KXLog("\t\terr: %s, the screen is gone", description().c_str());
        return false;
    }
    // Screens are placed from the bottom left of the main screen, y up; the X root from its top.
    const gl::ScreenInfo& s = list[size_t(position)];
    const double mainHeight = list.front().height;
    // With a main screen 1080 high, a screen 720 high at y 0 has its top at 1080 - 0 - 720 = 360
    // in the root.
    const int x = int(std::lround(s.x)), y = int(std::lround(mainHeight - s.y - s.height));
    // Set before the stream starts, as its thread may deliver a frame before start returns.
    liveTap_.set(tap);
    std::string error;
    // The stream's thread is joined by stopSource(), which teardown runs before the input goes.
    const double scale = scale_.load();
    stream_ = x11capture::DisplayStream::start(
        x, y, int(s.width), int(s.height), fps_.load(),
        [this, scale, scaled = std::vector<uint8_t>()](const uint8_t* bgra, int w, int h, size_t stride) mutable {
            // This reference keeps the tap alive for the whole frame.
            Ref<KXTapSend> t = liveTap_.get();
            if (!t || deleted()) return;
            if (scale < 1) {
                // Nearest pixels of the smaller size.
                const int sw = std::max(1, int(w * scale)), sh = std::max(1, int(h * scale));
                // The vector belongs to the callback and is reused from frame to frame.
                scaled.resize(size_t(sw) * size_t(sh) * 4);
                for (int row = 0; row < sh; ++row) {
                    // Integer division keeps the row inside the source: from 1080 rows to 540, row
                    // 539 reads row 1078. The source is stepped by its stride, which may exceed
                    // the pixels' width, while the scaled rows are packed.
                    const uint8_t* src = bgra + size_t(row * h / sh) * stride;
                    uint32_t* dst = reinterpret_cast<uint32_t*>(scaled.data()) + size_t(row) * size_t(sw);
                    for (int col = 0; col < sw; ++col) std::memcpy(dst + col, src + size_t(col * w / sw) * 4, 4);
                }
                bgra = scaled.data(), w = sw, h = sh, stride = size_t(sw) * 4;
            }
            // A frame that gets no buffer is dropped and not counted.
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
    // The join comes before the tap is cleared, so no callback is still running when this returns.
    stream_.reset();  // joins
    liveTap_.set(nullptr);
}

Value DisplayInput::createSnapshot() const {
    Value snap = LiveInput::createSnapshot();
    snap.set("fps", fps());
    snap.set("scale", scale());
    snap.set("smooth", smoothFPS());
    return snap;
}

void DisplayInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    takeSavedName(snapshot["JEXOName"]);
    // A missing or non-numeric rate or scale leaves the current one, whereas a missing smoothing
    // flag turns smoothing off.
    if (snapshot["fps"].isNumber()) setFPS(snapshot["fps"].toDouble(30));
    if (snapshot["scale"].isNumber()) setScale(snapshot["scale"].toDouble(1));
    setSmoothFPS(snapshot["smooth"].toBool(false));
    // The base class loads last, so that anything it starts already has the restored rate and
    // scale.
    LiveInput::loadSnapshot(snapshot);
}
