#pragma once
// Private to platform/osc: the lock over the structure of every node tree.

#include <shared_mutex>

namespace osc::detail {
std::shared_mutex& treeLock();
}  // namespace osc::detail
