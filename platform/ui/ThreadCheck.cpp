/*
 * Decides what happens when a widget is touched off the main thread: after logging, an installed
 * handler gets the view's class name; without one, a process under test aborts and another stops
 * checking.
 */
#include "platform/ui/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/View.h"
#include "platform/ui/private/TestHook.h"
#include "platform/ui/private/ViewBacking.h"

namespace ui {
namespace detail {
std::atomic<bool> threadCheckOn{true};

namespace {
TestHook<threadcheck::Handler>& handlerSlot() {
    static auto* slot = new TestHook<threadcheck::Handler>();  // process-wide, never torn down
    return *slot;
}
}  // namespace

void reportOffMainThread(const View* v) {
    const std::string what = v ? v->className() : std::string("a view");
    KXLog("err: %s touched off the main thread", what.c_str());
    // The handler replaces both defaults, so with one installed the check stays on and later
    // touches are reported too.
    if (threadcheck::Handler handler = handlerSlot().get()) return handler(what);
    if (paths::underTest()) {
        std::fprintf(stderr, "%s touched off the main thread\n", what.c_str());
        std::abort();
    }
    threadCheckOn.store(false, std::memory_order_relaxed);
}
}  // namespace detail

namespace threadcheck {
void setHandler(Handler handler) { detail::handlerSlot().set(std::move(handler)); }
}  // namespace threadcheck
}  // namespace ui
