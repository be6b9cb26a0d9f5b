#pragma once
// Private to platform/osc: the lock over the structure of every node tree.

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace osc::detail {
std::shared_mutex& treeLock();
// Advanced, with the tree lock held exclusively, whenever a node may leave the path it had
// (renamed, moved, detached, torn down): address caches filled before are stale then.
std::atomic<uint64_t>& treeGeneration();
inline void advanceTreeGeneration() { treeGeneration().fetch_add(1, std::memory_order_release); }
}  // namespace osc::detail
