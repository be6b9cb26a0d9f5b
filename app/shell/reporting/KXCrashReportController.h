#pragma once
// Crash reporting: installs the crash handler for this run and sends the records earlier runs
// left to the crash-report endpoint of the settings, each with the console log of its time and
// the record itself as attachments. A record is removed only once the endpoint accepted it;
// one that could not be sent waits for a later launch. After a crash was reported the user is
// asked for an e-mail address and comments, which go to the endpoint as feedback on it.
//
// Wire format (JSON over HTTP(S), the public key in the "X-JEXO-Report-Key" header):
//   POST <base>/api/<project>/report    {"event_id", "timestamp", "release", "signal",
//        "signal_name", "reason", "frames": [...], "user": {"email"}, "attachments":
//        [{"filename", "content_type", "data" (Base64)}]}
//   POST <base>/api/<project>/feedback  {"event_id", "email", "comments"}

#include <functional>
#include <optional>
#include <string>

#include "app/shell/reporting/ReportingSettings.h"
#include "platform/crash/CrashRecord.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXCrashReportWinController;

class KXCrashReportController {
public:
    static constexpr double kTimeoutSeconds = 30;
    static constexpr const char* kReplyMarker = "****    ****    REPLY REQUESTED    ****    ****\r";

    // Once per launch (after the update check had an answer). False in installation mode.
    static bool install();
    // Records the crashes of this run, on any thread, into the records folder (the launch does
    // this first, whether or not reporting starts later); false when the folder can't be made.
    static bool recordCrashes();

    struct Sent {
        std::string eventID;
        std::string recordPath;
    };
    // Sends every pending record of the folder (blocking; a worker's job). Answers the events
    // the endpoint accepted; their records are gone.
    static std::vector<Sent> sendPendingReports(const std::string& folder, const reporting::DSN& dsn,
                                                const std::optional<std::string>& email);
    static Value::Data eventJSON(const crash::Record& record, const std::string& eventID,
                                 const std::optional<std::string>& email, const std::string& recordText);
    static bool sendFeedback(const reporting::DSN& dsn, const std::string& eventID, const std::string& email,
                             const std::string& comments);
    // What the feedback window's answer gives: the comments to send, or nullopt for none.
    static std::optional<std::string> feedbackComments(const std::string& description, bool wantsReply, int code);

    // Shows the feedback window for an event (main thread); the feedback goes out on a
    // worker when it closes. `sent` runs on the main queue afterwards (tests).
    static Ref<KXCrashReportWinController> askForFeedback(const reporting::DSN& dsn, const std::string& eventID,
                                                          std::function<void(bool sent)> sent = {});
};
