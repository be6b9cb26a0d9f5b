#pragma once
// Modal alert panels. The window system installs the presenter that shows them; until then
// (and under the test suite) an alert is logged and answered with its default button, or with
// the answer a test set. A call from another thread is carried to the main thread and waits.

#include <functional>
#include <string>

#include "platform/foundation/Hook.h"

inline constexpr int kAlertDefaultReturn = 1000;
inline constexpr int kAlertAlternateReturn = 1001;
inline constexpr int kAlertOtherReturn = 1002;

struct KXAlertRequest {
    std::string title;
    std::string message;
    std::string defaultButton;    // "OK" when none was given
    std::string alternateButton;  // empty: no such button
    std::string otherButton;
    bool showsSuppressionButton = false;
    std::string suppressionText;
};

struct KXAlertAnswer {
    int button = kAlertDefaultReturn;
    bool suppressed = false;
};

// Shows the alert and answers kAlertDefaultReturn, kAlertAlternateReturn or kAlertOtherReturn.
// An empty button title means the button is missing.
int KXRunAlertPanel(const std::string& title, const std::string& message, const std::string& defaultButton,
                    const std::string& alternateButton = {}, const std::string& otherButton = {});
// The same with a suppression check box; *suppressed (when given) tells whether it was ticked.
int KXRunAlertPanelSuppressString(const std::string& title, const std::string& message,
                                  const std::string& defaultButton, const std::string& alternateButton,
                                  const std::string& otherButton, const std::string& suppressText, bool* suppressed);

namespace alertpanel {
// Shows an alert and answers its button. It runs on the main thread (a worker's call waits
// until the main thread's event loop runs it).
extern Hook<KXAlertAnswer(const KXAlertRequest&)> presenter;

// Alerts that must not hold up a launch: while held, whenShown keeps its function (an alert and
// what follows its answer) for release; otherwise it runs the function at once. release(true)
// runs what was kept, in order, release(false) drops it (its cause was logged when it arose).
void hold();
void release(bool show);
void whenShown(std::function<void()> showAlert);
}  // namespace alertpanel
// Every alert from now on is logged and answered with this, presenter or not (for tests).
void setAlertTestAnswer(int button, bool suppressed = false);
void clearAlertTestAnswer();
