#pragma once
// For nodes kept outside platform/osc: whether the paths of the node trees may have changed.

#include <cstdint>

namespace osc {
// Moves on whenever a node of any space may leave the path it had (renamed, moved, detached,
// torn down): a node found at a path is still there while it has not moved on.
uint64_t pathGeneration();
}  // namespace osc
