/*
 * Asks the update service about a version and turns its reply into an outcome.
 * checkForNewVersion() reads the settings on the calling thread, fetches on a detached worker, and
 * goes back to the main queue for the panel and the callback. classify() and the URL builders keep
 * no state, so they can be used without a fetch.
 */
#include "app/shell/reporting/UpdateCheck.h"

#include <thread>

#include "app/shell/reporting/ReportingSettings.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// The version is percent-encoded because it lands in the query; the script and the action come
// from fixed strings in this file.
std::string endpoint(const std::string& base, const std::string& version, bool privateBeta, const char* action) {
    const char* script = privateBeta ? "privateBetaVersionInfo.php" : "m1BranchVersionInfo.php";
    return base + "/version/jexo/" + script + "?action=" + action +
           "&version=" + httpclient::percentEncodeQuery(version);
}
}  // namespace

// Cuts at the first "alt", wherever it stands; a version that begins with it becomes empty.
std::string UpdateCheck::processedVersion(const std::string& bundleVersion) {
    const size_t alt = bundleVersion.find("alt");
    return alt == std::string::npos ? bundleVersion : bundleVersion.substr(0, alt);
}

std::string UpdateCheck::checkURL(const std::string& base, const std::string& version, bool privateBeta) {
    return endpoint(base, processedVersion(version), privateBeta, "versionCheck");
}

std::string UpdateCheck::detailsURL(const std::string& base, const std::string& version, bool privateBeta) {
    return endpoint(base, processedVersion(version), privateBeta, "versionDetails");
}

// The outcome of a fresh Result is NoAnswer, so the early return needs to fill in only the reason:
// the transport's error if there is one, else the status, such as "status 404".
UpdateCheck::Result UpdateCheck::classify(const httpclient::Response& response) {
    Result r;
    r.status = response.status;
    if (!response.ok()) {
        r.reason = response.error.empty() ? "status " + std::to_string(response.status) : response.error;
        return r;
    }
    // Line ends and spaces are trimmed from the end so that "old" followed by a newline still
    // matches. Leading blanks are kept and would make the text count as current.
    std::string text = response.text();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    r.outcome = text == "old" ? Outcome::NewVersion : Outcome::Current;
    return r;
}

// A true result says that the worker was started, not that the service answered; failures after
// that reach the callback as NoAnswer.
bool UpdateCheck::checkForNewVersion(const std::string& bundleVersion, std::function<void(const Result&)> then,
                                     double timeoutSeconds) {
    UserDefaults& d = UserDefaults::standard();
    if (d.boolForKey("installationMode")) {
        KXLog("\t\tskipping internet, bailing");
        return false;
    }
    const std::string base = reporting::updateBaseURL();
    if (base.empty()) {
        KXLog("\t\tERR: couldn't make URLString, %s", __func__);
        return false;
    }
    // Built before the thread starts, so the worker carries a finished URL and does not read the
    // user defaults.
    const std::string url = checkURL(base, bundleVersion, d.boolForKey("privateBeta"));
    std::thread([url, timeoutSeconds, bundleVersion, then = std::move(then)] {
        httpclient::Request request;
        request.url = url;
        request.timeoutSeconds = timeoutSeconds;
        const Result result = classify(httpclient::perform(request));
        dispatch::async(dispatch::main(), [result, bundleVersion, then] {
            if (result.outcome == Outcome::NoAnswer)
                KXLog("\t\tERR: no internet available, can't check for updates or send crash logs/bug reports! (%s)",
                      result.reason.c_str());
            else if (result.outcome == Outcome::NewVersion)
                showUpdatePanel(bundleVersion);
            // Called for each outcome, after showUpdatePanel() has returned, so what the callback
            // starts does not run behind the panel.
            if (then) then(result);
        });
    }).detach();
    return true;
}

bool UpdateCheck::showUpdatePanel(const std::string& bundleVersion) {
    const int answer = KXRunAlertPanel(
        "A new version of JEXO is available!",
        "You're running " + processedVersion(bundleVersion) + ". Would you like to read about the new version?",
        "More Info...", "Cancel");
    if (answer != kAlertDefaultReturn) return false;
    // The base address is read again here, so a setting changed while the panel was open already
    // counts.
    desktop::open(
        detailsURL(reporting::updateBaseURL(), bundleVersion, UserDefaults::standard().boolForKey("privateBeta")));
    return true;
}
