#include "app/shell/reporting/ReportingStartUp.h"

#include <thread>

#include "app/shell/application/TheApplication.h"
#include "app/shell/reporting/HostPinger.h"
#include "app/shell/reporting/KXCrashReportController.h"
#include "app/shell/reporting/ReportingSettings.h"
#include "app/shell/reporting/UpdateCheck.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace reporting {

bool startAfterLaunch() {
    UserDefaults& d = UserDefaults::standard();
    if (d.boolForKey("installationMode")) {
        KXLog("\t\tskipping internet, bailing");
        return false;
    }
    // A crash of the last run is offered before anything goes out.
    KXCrashReportController::offerPendingReports();
    const std::string host = d.stringForKey("updateHost");
    if (host.empty()) return false;
    // The reachability test resolves the host name: never on the main thread.
    std::thread([host] {
        if (!TheApplication::isInternetAvailable()) return;
        HostPinger::pingAddressString(host, kPingTimeoutSeconds, [](bool replied) {
            if (!replied) return;
            UpdateCheck::checkForNewVersion(kApplicationVersion, [](const UpdateCheck::Result& result) {
                if (result.outcome != UpdateCheck::Outcome::NoAnswer) KXCrashReportController::install();
            });
        });
    }).detach();
    return true;
}

}  // namespace reporting
