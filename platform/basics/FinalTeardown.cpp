/*
 * Keeps two independent process-wide counts, one per scope type, so scopes may nest or overlap
 * across threads and underway stays true until the last one of that type has ended.
 */
#include "platform/basics/FinalTeardown.h"

#include <atomic>

namespace basics {
namespace {
std::atomic<int> depth{0};
std::atomic<int> endDepth{0};
}  // namespace

FinalTeardown::FinalTeardown() { depth.fetch_add(1, std::memory_order_acq_rel); }

FinalTeardown::~FinalTeardown() { depth.fetch_sub(1, std::memory_order_acq_rel); }

bool FinalTeardown::underway() { return depth.load(std::memory_order_acquire) > 0; }

ProcessEnd::ProcessEnd() { endDepth.fetch_add(1, std::memory_order_acq_rel); }

ProcessEnd::~ProcessEnd() { endDepth.fetch_sub(1, std::memory_order_acq_rel); }

bool ProcessEnd::underway() { return endDepth.load(std::memory_order_acquire) > 0; }
}  // namespace basics
