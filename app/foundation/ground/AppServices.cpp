#include "app/foundation/ground/AppServices.h"

#include <atomic>

#include "platform/foundation/Hook.h"
#include "platform/foundation/LockedValue.h"

namespace appservices {
namespace {
Hook<bool()> learnReader("appservices::hardwareLearnFlag", false);
LockedValue<ui::Color> learnColor{ui::Color{1, 0, 0, 1}};
std::atomic<bool> locked{false};
Hook<void()> uninspectHandler("appservices::uninspectLowLevelUIItems");
Hook<void(const ui::Event&)> keyHandler("appservices::keyPressed");
Hook<bool()> presetReader("appservices::restoringPreset", false);
}  // namespace

bool hardwareLearnFlag() { return learnReader(); }
void setHardwareLearnFlagReader(std::function<bool()> reader) { learnReader.install(std::move(reader)); }

ui::Color hlmColor() { return learnColor.get(); }
void setHlmColor(const ui::Color& color) { learnColor.set(color); }

bool windowLock() { return locked.load(std::memory_order_acquire); }
void setWindowLock(bool value) { locked.store(value, std::memory_order_release); }

void uninspectLowLevelUIItems() { uninspectHandler(); }
void setUninspectLowLevelUIItemsHandler(std::function<void()> handler) { uninspectHandler.install(std::move(handler)); }

void keyPressed(const ui::Event& event) { keyHandler(event); }
void setKeyPressedHandler(std::function<void(const ui::Event&)> handler) { keyHandler.install(std::move(handler)); }

bool restoringPreset() { return presetReader(); }
void setRestoringPresetReader(std::function<bool()> reader) { presetReader.install(std::move(reader)); }

}  // namespace appservices
