// The FFGL helper process: runs plug-ins for the application that started it, which it only
// accepts as its peer on the inherited socket.

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "kits/glkit/KXGLKitBufferPool.h"
#include "kits/glkit/ffgl/FFGLPluginLocal.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"
#include "platform/ipc/ServiceProcess.h"

// Checks that it was started with the inherited socket, sets up a root GL context and the global
// buffer pool, and then serves the connection until it ends. The pool has to exist before the
// plug-in host is made. Exit code 2 means no usable parent connection, 3 a failed GL or host
// setup.
int main(int argc, char** argv) {
    bool expectsFd = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--ipc-fd=3") == 0) expectsFd = true;
    if (!expectsFd) {
        KXLog("\t\terr: %s is started by the application only", argv[0]);
        return 2;
    }
    Ref<ipc::Connection> conn = ipc::acceptParentConnection();
    if (!conn) return 2;

    Ref<gl::Context> root = gl::Context::create();
    if (!root) return 3;
    KXGLKitBufferPool::createGlobalKXGLKitBufferPoolWithSharedContext(root);
    Ref<FFGLPluginLocal> host = FFGLPluginLocal::make();
    if (!host) return 3;

    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    // Installed before resume(), so that an early end of the connection is not missed.
    host->setConn(conn, [&] {
        std::lock_guard guard(m);
        ended = true;
        cv.notify_all();
    });
    conn->resume();
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ended; });
    }
    host->prepareToBeDeleted();
    host.reset();
    // Leaves without running static destructors or atexit handlers.
    _exit(0);
}
