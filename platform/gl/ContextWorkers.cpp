#include "platform/gl/ContextWorkers.h"

#include <algorithm>

#include "platform/gl/ContextLock.h"

namespace gl {

namespace {
// The calling worker's own context, made on first use and destroyed when the thread ends.
struct WorkerContext {
    Ref<Context> context;
    bool tried = false;
    ~WorkerContext() {
        if (context) context->prepareToBeDeleted();
    }
};
thread_local WorkerContext workerContext;
}  // namespace

ContextWorkers::ContextWorkers(const Ref<Context>& shareWith, int threads)
    : shareWith_(shareWith),
      group_(KXWorkerGroup::initWithCount(
          size_t(threads > 0 ? unsigned(threads) : std::min(8u, KXWorkerGroup::usableCpuCount())))) {}

ContextWorkers::~ContextWorkers() { group_->prepareToBeDeleted(); }

void ContextWorkers::run(size_t count, const std::function<void(size_t)>& job) {
    group_->run(
        count,
        [&](size_t i) {
            WorkerContext& own = workerContext;
            if (!own.tried) {
                own.tried = true;
                own.context = Context::create(shareWith_);
            }
            // Bound only while the job runs: an idle worker holds no context, so the exit
            // handler never waits on one.
            ContextLock bind(own.context);
            job(i);
            if (bind.bound()) glFinish();
        },
        KXWorkerGroup::Caller::Waits);
}

}  // namespace gl
