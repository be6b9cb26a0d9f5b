#include "app/foundation/ground/AppServices.h"

#include <atomic>
#include <mutex>

namespace appservices {
namespace {
std::mutex lock;
std::function<bool()> learnReader;
ui::Color learnColor{1, 0, 0, 1};
std::atomic<bool> locked{false};
std::function<void()> uninspectHandler;
std::function<void(const ui::Event&)> keyHandler;
std::function<bool()> presetReader;

template <class F>
F copyOf(const F& f) {
    std::lock_guard guard(lock);
    return f;
}
}  // namespace

bool hardwareLearnFlag() {
    auto reader = copyOf(learnReader);
    return reader && reader();
}

void setHardwareLearnFlagReader(std::function<bool()> reader) {
    std::lock_guard guard(lock);
    learnReader = std::move(reader);
}

ui::Color hlmColor() { return copyOf(learnColor); }

void setHlmColor(const ui::Color& color) {
    std::lock_guard guard(lock);
    learnColor = color;
}

bool windowLock() { return locked.load(std::memory_order_acquire); }
void setWindowLock(bool value) { locked.store(value, std::memory_order_release); }

void uninspectLowLevelUIItems() {
    if (auto handler = copyOf(uninspectHandler)) handler();
}

void setUninspectLowLevelUIItemsHandler(std::function<void()> handler) {
    std::lock_guard guard(lock);
    uninspectHandler = std::move(handler);
}

void keyPressed(const ui::Event& event) {
    if (auto handler = copyOf(keyHandler)) handler(event);
}

void setKeyPressedHandler(std::function<void(const ui::Event&)> handler) {
    std::lock_guard guard(lock);
    keyHandler = std::move(handler);
}

bool restoringPreset() {
    auto reader = copyOf(presetReader);
    return reader && reader();
}

void setRestoringPresetReader(std::function<bool()> reader) {
    std::lock_guard guard(lock);
    presetReader = std::move(reader);
}

}  // namespace appservices
