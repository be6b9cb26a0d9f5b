#pragma once
// Bounds the readers of composition files (composition scenes and text compositions) share, so a
// file a user drops in a folder costs the same at most whichever reader takes it.

#include <cstddef>

namespace compositionlimits {
// The published ports a composition keeps, inputs and outputs together; the rest are left out.
inline constexpr size_t kMaxPorts = 4096;
// The largest composition file read; a larger one opens with no ports.
inline constexpr size_t kMaxFileBytes = size_t(32) << 20;
}  // namespace compositionlimits
