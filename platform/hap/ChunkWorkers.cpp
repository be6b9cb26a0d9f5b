/*
 * Sizes the worker group, shuts it down on destruction, and builds the shared pool on first use,
 * with later callers getting the same one.
 */
#include "platform/hap/ChunkWorkers.h"

#include <algorithm>

namespace hap {

ChunkWorkers::ChunkWorkers(int threads)
    : group_(KXWorkerGroup::initWithCount(threads > 0 ? size_t(threads)
                                                      : size_t(std::clamp(KXWorkerGroup::usableCpuCount(), 1u, 8u)))) {}

ChunkWorkers::~ChunkWorkers() { group_->prepareToBeDeleted(); }

ChunkWorkers& ChunkWorkers::shared() {
    static ChunkWorkers workers;
    return workers;
}

}  // namespace hap
