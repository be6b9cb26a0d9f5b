/*
 * Both alert functions build a request and pass it to runAlert, which tries a test's preset answer
 * first, then the installed presenter on the main thread, and otherwise gives the default answer.
 * Separately, hold, whenShown and release form a queue that delays whole functions rather than
 * requests. One lock guards the preset answer and the queue, and it is let go before a presenter
 * or a queued function runs.
 */
#include "platform/basics/KXAlertPanel.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex alertLock;
std::optional<KXAlertAnswer> testAnswer;
bool held = false;                              // under alertLock
std::vector<std::function<void()>> heldAlerts;  // under alertLock

void logAlert(const KXAlertRequest& request, const KXAlertAnswer& answer, const char* how) {
    KXLog("alert \"%s\": \"%s\" [%s|%s|%s] %s %d", request.title.c_str(), request.message.c_str(),
          request.defaultButton.c_str(), request.alternateButton.c_str(), request.otherButton.c_str(), how,
          answer.button);
}

KXAlertAnswer runAlert(const KXAlertRequest& request) {
    std::optional<KXAlertAnswer> preset;
    {
        std::lock_guard guard(alertLock);
        preset = testAnswer;
    }
    if (preset) {
        logAlert(request, *preset, "answered by the test with");
        return *preset;
    }
    if (!alertpanel::presenter.installed()) {
        KXAlertAnswer answer;
        logAlert(request, answer, "not shown (no presenter), answered");
        return answer;
    }
    KXAlertAnswer answer;
    // Capturing by reference works because the call waits for the main thread, so request and
    // answer outlive the closure.
    dispatch::syncMain([&] { answer = alertpanel::presenter(request); });
    return answer;
}
}  // namespace

int KXRunAlertPanelSuppressString(const std::string& title, const std::string& message,
                                  const std::string& defaultButton, const std::string& alternateButton,
                                  const std::string& otherButton, const std::string& suppressText, bool* suppressed) {
    KXAlertRequest request{
        title, message, defaultButton.empty() ? "OK" : defaultButton, alternateButton, otherButton, true, suppressText};
    KXAlertAnswer answer = runAlert(request);
    if (suppressed) *suppressed = answer.suppressed;
    return answer.button;
}

int KXRunAlertPanel(const std::string& title, const std::string& message, const std::string& defaultButton,
                    const std::string& alternateButton, const std::string& otherButton) {
    KXAlertRequest request{title, message, defaultButton.empty() ? "OK" : defaultButton, alternateButton, otherButton,
                           false, {}};
    return runAlert(request).button;
}

Hook<KXAlertAnswer(const KXAlertRequest&)> alertpanel::presenter("alertpanel::presenter");

void setAlertTestAnswer(int button, bool suppressed) {
    std::lock_guard guard(alertLock);
    testAnswer = KXAlertAnswer{button, suppressed};
}

void clearAlertTestAnswer() {
    std::lock_guard guard(alertLock);
    testAnswer.reset();
}

void alertpanel::hold() {
    std::lock_guard guard(alertLock);
    held = true;
}

void alertpanel::release(bool show) {
    std::vector<std::function<void()>> kept;
    {
        std::lock_guard guard(alertLock);
        // Cleared before the kept functions run, so an alert raised meanwhile on another thread
        // may show ahead of them.
        held = false;
        // With the list moved to a local one, a kept function may call hold or whenShown without
        // changing the list being walked.
        kept.swap(heldAlerts);
    }
    if (!show) {
        if (!kept.empty()) KXLog("%zu alert(s) of the launch not shown", kept.size());
        return;
    }
    for (const std::function<void()>& showAlert : kept) showAlert();
}

void alertpanel::whenShown(std::function<void()> showAlert) {
    // Calling an empty std::function would throw, so it is dropped here.
    if (!showAlert) return;
    {
        std::lock_guard guard(alertLock);
        // The test and the push share one hold of the lock; otherwise release could empty the list
        // between them and leave this function stranded.
        if (held) {
            heldAlerts.push_back(std::move(showAlert));
            return;
        }
    }
    showAlert();
}
