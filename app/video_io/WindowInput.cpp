#include "app/video_io/WindowInput.h"

#include <algorithm>

#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Log.h"

std::string WindowInput::baseName(const std::string& application, const std::string& title) {
    return ProjVideoInputs::cleanedDeviceName(application + "-" + title);
}

Ref<WindowInput> WindowInput::initWithWindow(const x11windows::TopWindow& window) {
    Ref<WindowInput> input = makeObject<WindowInput>(window);
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(baseName(window.application, window.title)));
    return input;
}

WindowInput::WindowInput(const x11windows::TopWindow& window)
    : LiveInput(window.title), window_(window), title_(window.title) {}

bool WindowInput::titleChanged(const std::string& title) {
    if (title == title_.get()) return false;
    title_.set(title);
    setJEXOName(ProjVideoInputs::createUniqueNameForDeviceName(baseName(application(), title)));
    return true;
}

WindowInput::Margins WindowInput::margins() const {
    std::lock_guard guard(marginLock_);
    return margins_;
}

void WindowInput::setMargins(Margins m) {
    std::lock_guard guard(marginLock_);
    margins_ = {std::max(0, m.top), std::max(0, m.left), std::max(0, m.bottom), std::max(0, m.right)};
}

void WindowInput::setMaxSize(int size) {
    const int clamped = std::clamp(size, 1, kMaxSize);
    if (clamped != size) KXLog("\t\terr: %s, size limit %d clamped to %d", description().c_str(), size, clamped);
    maxSize_.store(clamped);
}

Ref<KXTapSend> WindowInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameWindowPtr(name, selfRef<Object>());
}

std::vector<uint8_t> WindowInput::cropAndLimit(const std::vector<uint8_t>& bgra, int& width, int& height,
                                               const Margins& m, int maxSize) {
    const int x0 = std::min(m.left, width - 1), y0 = std::min(m.top, height - 1);
    const int w = std::max(1, width - x0 - m.right), h = std::max(1, height - y0 - m.bottom);
    const double scale = std::min(1.0, double(std::max(1, maxSize)) / std::max(w, h));
    const int ow = std::max(1, int(w * scale)), oh = std::max(1, int(h * scale));
    std::vector<uint8_t> out(size_t(ow) * size_t(oh) * 4);
    for (int y = 0; y < oh; ++y) {
        const int sy = std::min(height - 1, y0 + int(y / scale));
        for (int x = 0; x < ow; ++x) {
            const int sx = std::min(width - 1, x0 + int(x / scale));
            std::copy_n(bgra.data() + (size_t(sy) * size_t(width) + size_t(sx)) * 4, 4,
                        out.data() + (size_t(y) * size_t(ow) + size_t(x)) * 4);
        }
    }
    width = ow;
    height = oh;
    return out;
}

bool WindowInput::grabOnRenderThread(x11windows::WindowGrabber& grabber) {
    Ref<KXTapSend> tap = sTap();
    if (deleted() || !isRunning() || !tap) return false;
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    std::string error;
    if (!grabber.grab(window_.number, bgra, w, h, error)) return false;
    const std::vector<uint8_t> out = cropAndLimit(bgra, w, h, margins(), maxSize());
    Ref<KXBuffer> buffer = bufferForBGRA(out.data(), w, h, size_t(w) * 4);
    if (!buffer) return false;
    tap->setBuffer(buffer);
    return true;
}
