/*
 * Gathers the machine's OpenGL version, free disk space, folder access and free memory, then turns
 * them into failures with a text for the user. Measuring is kept apart from judging, so evaluate
 * can be handed values from any source. The launch run joins the two, then logs and alerts those
 * failures whose id is not yet in a process-wide set guarded by a mutex. The full list goes back
 * to the caller, including failures that were alerted earlier.
 */
#include "app/shell/checks/SystemChecks.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/shell/checks/KXStatChecker.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/KXLogger.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex& shownLock() {
    static std::mutex m;
    return m;
}
std::set<std::string>& shown() {
    static std::set<std::string> s;
    return s;
}

// Text is cut at 511 characters plus the terminating zero, so a very long folder path shortens the
// message. Strings must come in as c_str(), since the arguments go on to a C variadic call.
std::string format(const char* fmt, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}
}  // namespace

std::optional<std::pair<int, int>> SystemChecks::parseGLVersion(const std::string& text) {
    int major = 0, minor = 0;
    // Both numbers must lead the text: "4.5 (Core)" gives {4, 5}, while "4" or "OpenGL ES 3.2"
    // fills fewer than two and gives nullopt.
    if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2) return std::nullopt;
    return std::pair{major, minor};
}

SystemMeasurements SystemChecks::measure(const std::string& userFolder) {
    SystemMeasurements m;
    m.userFolder = userFolder;
    m.glVersion = KXStatChecker::gpuVersionString();
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(userFolder, ec);
    // On an error the optional stays empty, which evaluate takes as unknown and skips, not as a
    // full disk.
    if (!ec) m.freeDiskBytes = (long long)space.available;
    m.userFolderWritable = std::filesystem::is_directory(userFolder, ec) && access(userFolder.c_str(), W_OK) == 0;
    m.availableRAMKiB = KXStatChecker::availableRAM();
    return m;
}

std::vector<SystemCheckFailure> SystemChecks::evaluate(const SystemMeasurements& m) {
    std::vector<SystemCheckFailure> out;
    if (!m.glVersion) {
        out.push_back({"gl", "No OpenGL",
                       "JEXO5 could not make an OpenGL context. Rendering, previews and outputs will not work."});
    } else if (auto v = parseGLVersion(*m.glVersion); !v || *v < std::pair{3, 3}) {
        // Version text that cannot be parsed lands here too. Pairs compare the major number first,
        // so 3.2 is below {3, 3} and 4.0 is not.
        out.push_back({"gl", "OpenGL too old",
                       format("This computer offers OpenGL %s; JEXO5 needs OpenGL 3.3 or later. Rendering may fail.",
                              m.glVersion->c_str())});
    }
    // Exactly 524,288,000 free bytes pass; one byte less fails and is shown as 499 MB, because the
    // division rounds down.
    if (m.freeDiskBytes && *m.freeDiskBytes < kMinFreeDiskBytes) {
        out.push_back({"disk", "Low disk space",
                       format("Only %lld MB are free on the disk of the user folder %s. Recordings, caches and saved "
                              "projects may fail.",
                              *m.freeDiskBytes / (1024 * 1024), m.userFolder.c_str())});
    }
    if (!m.userFolderWritable) {
        out.push_back(
            {"userFolder", "User folder not writable",
             format("JEXO5 cannot write to its user folder %s. Assets, plug-ins and templates cannot be saved "
                    "there.",
                    m.userFolder.c_str())});
    }
    if (KXStatChecker::belowThreshold(m.availableRAMKiB)) {
        out.push_back({"memory", "Warning!",
                       "JEXO is running low on available memory. This may result in stability or performance issues. "
                       "Image caching and movie pre-rolling / ramloading may be temporarily disabled until more "
                       "memory is available."});
    }
    return out;
}

std::vector<SystemCheckFailure> SystemChecks::runAtLaunch(const std::string& userFolder) {
    std::vector<SystemCheckFailure> failures = evaluate(measure(userFolder));
    for (const SystemCheckFailure& f : failures) {
        {
            // Testing and marking the id are one insert under the lock. The block ends before the
            // alert, so the mutex is not held while the panel is up.
            std::lock_guard<std::mutex> guard(shownLock());
            if (!shown().insert(f.id).second) continue;
        }
        KXLog("\t\terr: system check %s failed: %s", f.id.c_str(), f.message.c_str());
        KXRunAlertPanel(f.title, f.message, f.id == "memory" ? "Okay" : "OK");
    }
    return failures;
}

void SystemChecks::resetShown() {
    std::lock_guard<std::mutex> guard(shownLock());
    shown().clear();
}
