#pragma once
// Asking the update service whether the running version is current. The fetch runs on a
// worker thread with a time-out; the answer comes back on the main queue, where a newer
// version is offered in a panel ("More Info..." opens the version details in the browser).
// Crash reporting starts after an answer was had, once the panel is closed. Nothing runs in
// installation mode.

#include <functional>
#include <string>

#include "app/shell/reporting/HTTPClient.h"

class UpdateCheck {
public:
    static constexpr double kTimeoutSeconds = 10;

    enum class Outcome {
        NewVersion,  // "old": the running version is out of date
        Current,     // "latest", or any other text
        NoAnswer,    // no reply, an error status, a refused redirect, a time-out
    };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        long status = 0;
        std::string reason;  // for the log, when there was no answer
    };

    // "5.3.1alt2" is checked as "5.3.1".
    static std::string processedVersion(const std::string& bundleVersion);
    static std::string checkURL(const std::string& base, const std::string& version, bool privateBeta);
    static std::string detailsURL(const std::string& base, const std::string& version, bool privateBeta);
    static Result classify(const httpclient::Response& response);

    // Runs the check for the version with the endpoint and "privateBeta" from the settings;
    // `then` runs on the main queue after the panel (if any) has closed. False when nothing
    // was started (installation mode, no update endpoint).
    static bool checkForNewVersion(const std::string& bundleVersion, std::function<void(const Result&)> then,
                                   double timeoutSeconds = kTimeoutSeconds);
    // The panel for a newer version (main thread); answers whether "More Info..." was chosen.
    static bool showUpdatePanel(const std::string& bundleVersion);
};
