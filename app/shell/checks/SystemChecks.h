#pragma once
// The checks run once at launch: OpenGL 3.3 or later, enough free disk for the user folder, a
// writable user folder, enough free memory. Each failing check is shown to the user once per
// launch with its text; the launch goes on in every case.

#include <optional>
#include <string>
#include <vector>

struct SystemCheckFailure {
    std::string id;  // "gl", "disk", "userFolder", "memory"
    std::string title;
    std::string message;
};

struct SystemMeasurements {
    std::optional<std::string> glVersion;    // nullopt: no GL context could be made
    std::optional<long long> freeDiskBytes;  // on the user folder's file system
    bool userFolderWritable = true;
    std::string userFolder;
    double availableRAMKiB = 0;
};

class SystemChecks {
public:
    static constexpr long long kMinFreeDiskBytes = 500LL * 1024 * 1024;

    // What this machine measures.
    static SystemMeasurements measure(const std::string& userFolder);
    // The failures for those measurements, in check order.
    static std::vector<SystemCheckFailure> evaluate(const SystemMeasurements& m);
    // "4.5 (Compatibility Profile) Mesa 22" → 4.5; nullopt when no version leads the text.
    static std::optional<std::pair<int, int>> parseGLVersion(const std::string& text);
    // Measures, logs and alerts each failure not shown before in this process; answers them.
    static std::vector<SystemCheckFailure> runAtLaunch(const std::string& userFolder);
    // Forgets which failures were shown (tests).
    static void resetShown();
};
