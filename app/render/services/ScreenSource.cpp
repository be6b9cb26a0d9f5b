/*
 * Answers the screen list from a replaceable function in a locked slot, or from the window system
 * while that slot is empty.
 */
#include "app/render/services/ScreenSource.h"

#include "platform/foundation/LockedValue.h"

namespace renderservices {
namespace {
LockedValue<std::function<std::vector<gl::ScreenInfo>()>>& source() {
    static LockedValue<std::function<std::vector<gl::ScreenInfo>()>> slot;
    return slot;
}
}  // namespace

std::vector<gl::ScreenInfo> screens() {
    // Runs a copy of the function, so replacing it meanwhile does no harm.
    if (auto given = source().get()) return given();
    return gl::Screens::list();
}

void setScreenSource(std::function<std::vector<gl::ScreenInfo>()> given) { source().set(std::move(given)); }

}  // namespace renderservices
