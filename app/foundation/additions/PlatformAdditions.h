#pragma once
// Additions to platform services: the processor questions asked by the clock plug-in.

#include <optional>
#include <string>

namespace processinfo {
// True unless the machine name is exactly "x86_64"; false when it cannot be read.
bool hardwareIsAppleSilicon();
bool hardwareIsAppleSiliconForMachine(const std::optional<std::string>& machine);
// Whether the process runs under binary translation; Linux has none, so false.
bool runningInRosetta();
}  // namespace processinfo
