// JEXO5 entry point: sets up the platform core (logger, user folder, defaults) and ends.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace {
constexpr int kMaxNumLogs = 20;

bool startLogger() {
    auto logger = KXLogger::initWithFolderName(paths::executableName(), kMaxNumLogs);
    if (!logger) return false;
    // A terminal keeps the console output; otherwise it goes to the current log file.
    if (!isatty(STDERR_FILENO) && !std::getenv("JEXO_LOG_TO_STDERR")) logger->redirectLogs();
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (!startLogger()) std::fprintf(stderr, "err: JEXO5 could not start its logger\n");
    if (!paths::ensureFolder(paths::userFolder()))
        KXLog("err: %s - could not create the user folder %s", __func__, paths::userFolder().c_str());
    UserDefaults& defaults = UserDefaults::standard();
    KXLog("JEXO5 %s starting, user folder %s", "5.0", paths::userFolder().c_str());
    defaults.synchronize();
    KXLog("JEXO5 finished");
    return 0;
}
