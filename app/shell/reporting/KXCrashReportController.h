#pragma once
// Crash reporting: installs the crash handler for this run and offers the records earlier runs
// left. The launch tells the user of them in the crash window, which shows and saves them; only
// Send there (or "sendCrashReportsWithoutAsking", the Misc. preference, with an endpoint set)
// sends them to the crash-report endpoint of the settings, each with the console log of its time
// and the record itself as attachments, together with the e-mail address and comments given.
// A record is removed once the endpoint accepted it or the user chose Don't Send; one that
// could not be sent waits for a later launch.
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

    static constexpr const char* kSendWithoutAskingKey = "sendCrashReportsWithoutAsking";

    // Once per launch (after the update check had an answer). False in installation mode.
    static bool install();
    // At the end of the launch (main thread): with records waiting, the crash window offers
    // them, or, when the user chose sending without asking and an endpoint is set, they are sent
    // and the window asks for feedback. Nothing in installation mode or without records.
    // `sent` runs on the main queue once a Send was answered (tests).
    static Ref<KXCrashReportWinController> offerPendingReports(std::function<void(size_t sent)> sent = {});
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
