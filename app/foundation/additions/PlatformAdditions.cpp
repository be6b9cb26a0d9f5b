#include "app/foundation/additions/PlatformAdditions.h"

#include <sys/utsname.h>

namespace processinfo {

bool hardwareIsAppleSiliconForMachine(const std::optional<std::string>& machine) {
    return machine.has_value() && *machine != "x86_64";
}

bool hardwareIsAppleSilicon() {
    struct utsname names {};
    if (uname(&names) != 0) return hardwareIsAppleSiliconForMachine(std::nullopt);
    return hardwareIsAppleSiliconForMachine(std::string(names.machine));
}

// The kernel has no translation entry to read; its absence means "not translated".
bool runningInRosetta() { return false; }

}  // namespace processinfo
