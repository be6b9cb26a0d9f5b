/*
 * Defines the state and hooks behind the services: the colour sits behind a lock because it has
 * several components, while the window lock is a single atomic flag.
 */
#include "app/foundation/ground/AppServices.h"

#include <atomic>

#include "platform/foundation/LockedValue.h"

namespace appservices {
namespace {
LockedValue<ui::Color> learnColor{ui::Color{1, 0, 0, 1}};
std::atomic<bool> locked{false};
}  // namespace

Hook<bool()> hardwareLearnFlag("appservices::hardwareLearnFlag", false);
Hook<void()> uninspectLowLevelUIItems("appservices::uninspectLowLevelUIItems");
Hook<void(const std::type_info&)> uninspectLowLevelUIItemsExceptClass(
    "appservices::uninspectLowLevelUIItemsExceptClass");
Hook<void(const ui::Event&)> keyPressed("appservices::keyPressed");
Hook<bool()> restoringPreset("appservices::restoringPreset", false);
Hook<gfx::Rect()> menuBarFrame("appservices::menuBarFrame", gfx::Rect());

ui::Color hlmColor() { return learnColor.get(); }
void setHlmColor(const ui::Color& color) { learnColor.set(color); }

// Acquire pairs with the release in setWindowLock, so a thread that sees the new value also sees
// everything written before it was set.
bool windowLock() { return locked.load(std::memory_order_acquire); }
void setWindowLock(bool value) { locked.store(value, std::memory_order_release); }

}  // namespace appservices
