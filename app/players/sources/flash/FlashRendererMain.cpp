// The renderer service process: serves the application that started it, which it only accepts
// as its peer on the inherited socket, until that connection ends.

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "app/players/sources/flash/FlashRendererStandIn.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/ServiceProcess.h"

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
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    conn->setEndHandler([&] {
        std::lock_guard guard(m);
        ended = true;
        cv.notify_all();
    });
    Ref<FlashRendererStandIn> service = FlashRendererStandIn::serve(conn);
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ended; });
    }
    _exit(0);
}
