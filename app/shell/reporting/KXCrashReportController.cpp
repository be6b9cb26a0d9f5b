/*
 * Turns crash records left in a folder into JSON events, posts them with a console log attached,
 * and runs the window that asks the user about them. offerPendingReports is the main path: it
 * lists the records, then either starts a sending thread at once or waits for the window's answer.
 * sendPendingReports posts one event per record, and the id of the last accepted event ties the
 * user's comments to it through sendFeedback. The record files themselves are the queue, so a file
 * still in the folder is offered again later. Results return to the main queue, where windows and
 * callbacks are handled.
 */
#include "app/shell/reporting/KXCrashReportController.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/foundation/additions/DataAdditions.h"
#include "app/shell/reporting/HTTPClient.h"
#include "app/shell/reporting/KXCrashReportWinController.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/KXCURLDL.h"
#include "platform/basics/KXLogger.h"
#include "platform/basics/ScanGuard.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"

namespace {
using json = nlohmann::json;

// Base64 because a JSON string must be valid UTF-8 while a log may hold arbitrary bytes; "abc"
// travels as "YWJj".
json attachment(const std::string& name, const std::string& bytes) {
    return {{"filename", name},
            {"content_type", "txt"},
            {"data", data::base64Encoding(Value::Data(bytes.begin(), bytes.end()))}};
}

std::string eventIDFor() {
    std::string id = uuid::create();
    std::erase(id, '-');
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : id) c = char(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// Waits for the response, so it belongs on a worker. The path must bring its own leading slash:
// project "7" with "/report" gives "/api/7/report".
httpclient::Response post(const reporting::DSN& dsn, const std::string& path, const std::string& body) {
    httpclient::Request r;
    r.method = "POST";
    r.url = dsn.base + "/api/" + dsn.project + path;
    r.headers = {{"Content-Type", "application/json"}, {"X-JEXO-Report-Key", dsn.publicKey}};
    r.body.assign(body.begin(), body.end());
    r.timeoutSeconds = KXCrashReportController::kTimeoutSeconds;
    return httpclient::perform(r);
}

// An empty setting becomes nullopt, which makes eventJSON leave the "user" entry out instead of
// sending an empty address.
std::optional<std::string> storedEmail() {
    const std::string e = UserDefaults::standard().stringForKey("crashReporterEmail");
    return e.empty() ? std::nullopt : std::optional<std::string>(e);
}

// The crash window offering the records (none: the report went already), the known e-mail
// address in its field.
Ref<KXCrashReportWinController> newWindow(const std::vector<std::string>& records) {
    auto window = KXCrashReportWinController::make();
    window->setRecordPaths(records);
    window->setEmailFieldStringValue(storedEmail().value_or(""));
    window->setDescriptionFieldStringValue("");
    window->setWantsReply(false);
    return window;
}
}  // namespace

Value::Data KXCrashReportController::eventJSON(const crash::Record& record, const std::string& eventID,
                                               const std::optional<std::string>& email, const std::string& recordText) {
    json frames = json::array();
    for (const auto& f : record.frames) {
        // Sent as text because many JSON readers keep numbers as doubles and would round addresses
        // above 2^53. The longest result, "0x" with 16 digits and the terminator, takes 19 of the
        // 32 bytes.
        char address[32];
        std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(f.address));
        frames.push_back({{"index", f.index},
                          {"address", address},
                          {"symbol", f.symbol},
                          {"offset", f.offset},
                          {"module", f.module},
                          {"file", f.file},
                          {"line", f.line}});
    }
    json event = {{"event_id", eventID},
                  {"timestamp", record.time},
                  {"release", record.release},
                  {"signal", record.signal},
                  {"signal_name", record.signalName},
                  {"reason", record.reason},
                  {"complete", record.complete},
                  {"frames", frames}};
    if (email) event["user"] = {{"email", *email}};
    json attachments = json::array();
    // The console log of the crash's time, else the one written just before it.
    if (Ref<KXLogger> logger = KXLogger::globalLogger()) {
        const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(record.time));
        auto path = logger->pathForLogEncompassingDate(when);
        if (!path) path = logger->pathForLogRightBeforeDate(when);
        if (!path) {
            // A missing log does not stop the report; the event then carries the record as its
            // only attachment.
            KXLog("ERR: unable to find console log encompassing crash date %lld", static_cast<long long>(record.time));
        } else if (auto text = reporting::readFileStart(*path, size_t(8) << 20)) {
            attachments.push_back(attachment(std::filesystem::path(*path).filename().string(), *text));
        } else {
            KXLog("ERR: unable to load log data for %s in %s", path->c_str(), __func__);
        }
    }
    attachments.push_back(attachment("crash_log.txt", recordText));
    event["attachments"] = attachments;
    // Without the replace handler dump throws on invalid UTF-8, which a symbol or file name taken
    // from a crash may contain. The bad bytes become U+FFFD and the event still goes out.
    const std::string text = event.dump(-1, ' ', false, json::error_handler_t::replace);
    return Value::Data(text.begin(), text.end());
}

// Records go one at a time, and a refused one does not hold back the rest: with three records and
// the second refused, two entries come back and one file stays. The entries keep the sending
// order, which callers rely on when they take the last.
std::vector<KXCrashReportController::Sent> KXCrashReportController::sendPendingReports(
    const std::string& folder, const reporting::DSN& dsn, const std::optional<std::string>& email) {
    std::vector<Sent> sent;
    for (const std::string& path : crash::pendingRecords(folder)) {
        auto text = reporting::readFileStart(path, crash::kMaxRecordBytes + 1);
        auto record = text ? crash::parseRecord(*text) : std::nullopt;
        if (!record) {
            // Not a record (damaged beyond reading): it can never be sent, so it goes.
            KXLog("\t\terr: unreadable crash record %s removed", path.c_str());
            std::filesystem::remove(path);
            continue;
        }
        // Each attempt gets a new id, so a record retried later goes out under another one.
        // Feedback must use the id returned in Sent.
        const std::string id = eventIDFor();
        const Value::Data body = eventJSON(*record, id, email, *text);
        const httpclient::Response r = post(dsn, "/report", std::string(body.begin(), body.end()));
        if (!r.ok()) {
            KXLog("\t\terr: crash report not accepted by %s (%s), kept for later",
                  KXCURLDL::redactedAddress(dsn.base).c_str(),
                  r.error.empty() ? std::to_string(r.status).c_str() : r.error.c_str());
            continue;
        }
        // The error_code form does not throw, so a file that cannot be removed still leaves its
        // accepted event in the result.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        sent.push_back({id, path});
    }
    return sent;
}

// Makes a single attempt: refused feedback is logged but, unlike a crash record, not kept for
// later.
bool KXCrashReportController::sendFeedback(const reporting::DSN& dsn, const std::string& eventID,
                                           const std::string& email, const std::string& comments) {
    const json body = {{"event_id", eventID}, {"email", email}, {"comments", comments}};
    const httpclient::Response r = post(dsn, "/feedback", body.dump(-1, ' ', false, json::error_handler_t::replace));
    if (!r.ok())
        KXLog("\t\terr: crash feedback not accepted (%s)",
              r.error.empty() ? std::to_string(r.status).c_str() : r.error.c_str());
    return r.ok();
}

// With a reply wanted and code 1, "Froze" becomes the marker followed by "Froze", and an empty
// description becomes the marker alone. An empty description without a reply wish gives nullopt,
// and the callers then send nothing.
std::optional<std::string> KXCrashReportController::feedbackComments(const std::string& description, bool wantsReply,
                                                                     int code) {
    std::string comments = description;
    if (wantsReply && code == 1) comments = kReplyMarker + comments;
    if (description.empty() && !wantsReply) return std::nullopt;
    return comments;
}

Ref<KXCrashReportWinController> KXCrashReportController::askForFeedback(const reporting::DSN& dsn,
                                                                        const std::string& eventID,
                                                                        std::function<void(bool)> sent) {
    auto window = newWindow({});
    WeakRef<KXCrashReportWinController> weak = window;
    window->openWithCompletionHandler([weak, dsn, eventID, sent](int code) {
        Ref<KXCrashReportWinController> w = weak.lock();
        if (!w) return;
        // The fields are read here, before the thread starts, so the worker handles only copies
        // and never touches the window. An emptied address field leaves the stored address as it
        // was.
        const std::string email = w->emailFieldStringValue();
        if (!email.empty()) {
            UserDefaults::standard().setObject("crashReporterEmail", Value(email));
            UserDefaults::standard().synchronize();
        }
        auto comments = feedbackComments(w->descriptionFieldStringValue(), w->wantsReply(), code);
        if (!comments) {
            // Queued instead of called directly, so the callback arrives the same way as after a
            // real send and not from inside the window's handler.
            if (sent) dispatch::async(dispatch::main(), [sent] { sent(false); });
            return;
        }
        std::thread([dsn, eventID, email, c = *comments, sent] {
            const bool ok = sendFeedback(dsn, eventID, email, c);
            if (sent) dispatch::async(dispatch::main(), [sent, ok] { sent(ok); });
        }).detach();
    });
    return window;
}

bool KXCrashReportController::recordCrashes() {
    // A crash on a thread that reads a user's file leaves that file out of the next launch.
    crash::setCrashingThreadHook(scanguard::crashedHere);
    return crash::install({crash::defaultRecordsFolder(), reporting::kApplicationVersion});
}

namespace {
// Kept for the process and never destroyed: a window outliving the window system's statics would
// crash the exit.
Ref<KXCrashReportWinController>& shownWindow() {
    // Touched only on the main thread, hence no lock. Storing a new window releases this reference
    // to the previous one.
    static auto* shown = new Ref<KXCrashReportWinController>();
    return *shown;
}

void removeRecords(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}
}  // namespace

bool KXCrashReportController::install() {
    static std::atomic<bool> installed{false};
    // The mode is tested first, so a call during installation mode does not use up the one-time
    // flag and a later call can still install.
    if (UserDefaults::standard().boolForKey("installationMode") || installed.exchange(true)) return false;
    recordCrashes();
    return true;
}

Ref<KXCrashReportWinController> KXCrashReportController::offerPendingReports(std::function<void(size_t)> sent) {
    if (UserDefaults::standard().boolForKey("installationMode")) return nullptr;
    const std::string folder = crash::defaultRecordsFolder();
    const std::vector<std::string> records = crash::pendingRecords(folder);
    if (records.empty()) return nullptr;
    KXLog("JEXO5 quit unexpectedly last time: %zu crash record(s) in %s", records.size(), folder.c_str());
    const auto dsn = reporting::crashReportDSN();
    // Without an endpoint the preference has no effect: the window opens as usual, with sending
    // switched off.
    if (dsn && UserDefaults::standard().boolForKey(kSendWithoutAskingKey)) {
        // Chosen in the preferences: sent at once, then the window asks for feedback on it.
        std::thread([folder, dsn = *dsn, email = storedEmail(), sent] {
            const auto done = sendPendingReports(folder, dsn, email);
            dispatch::async(dispatch::main(), [dsn, done, sent] {
                // Only the last accepted event gets feedback; after three accepted reports the
                // comments belong to the third.
                if (!done.empty()) shownWindow() = askForFeedback(dsn, done.back().eventID);
                if (sent) sent(done.size());
            });
        }).detach();
        return nullptr;
    }
    auto window = newWindow(records);
    window->setSendingPossible(bool(dsn));
    WeakRef<KXCrashReportWinController> weak = window;
    window->openWithCompletionHandler([weak, folder, records, sent](int code) {
        Ref<KXCrashReportWinController> w = weak.lock();
        if (!w) return;
        if (code != 1) {
            // Don't Send: the records were offered and the user declined them.
            removeRecords(records);
            KXLog("JEXO5 crash report not sent; %zu record(s) removed", records.size());
            return;
        }
        // Read again because the settings may have changed while the window was open. If the
        // endpoint is gone, the records stay.
        const auto dsn = reporting::crashReportDSN();
        if (!dsn) return;
        const std::string email = w->emailFieldStringValue();
        if (!email.empty()) {
            UserDefaults::standard().setObject("crashReporterEmail", Value(email));
            UserDefaults::standard().synchronize();
        }
        const auto comments = feedbackComments(w->descriptionFieldStringValue(), w->wantsReply(), code);
        std::thread([folder, dsn = *dsn, email, comments, sent] {
            const auto done =
                sendPendingReports(folder, dsn, email.empty() ? std::nullopt : std::optional<std::string>(email));
            // Must follow the reports, since the feedback needs the id of an accepted event.
            if (!done.empty() && comments) sendFeedback(dsn, done.back().eventID, email, *comments);
            dispatch::async(dispatch::main(), [sent, n = done.size()] {
                // The alert appears only if nothing got through; with one of three refused, that
                // record waits silently.
                if (n == 0)
                    KXRunAlertPanel("Crash Report Not Sent",
                                    "The crash report could not be sent. It is kept and offered again at the next "
                                    "launch.",
                                    "OK");
                if (sent) sent(n);
            });
        }).detach();
    });
    // The handler holds the window only weakly, so this reference keeps it alive when the caller
    // drops the returned one.
    shownWindow() = window;
    return window;
}
