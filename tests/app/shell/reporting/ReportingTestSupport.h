/*
 * Replaces the alert panel with a recorder for as long as an AlertRecorder lives, and runs the
 * main queue until a condition holds.
 */
#pragma once
// Alerts captured by title and answered as the test says; a wait on the main queue.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/shell/reporting/LocalHTTPServer.h"

struct AlertRecorder {
    AlertRecorder() {
        clearAlertTestAnswer();
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            // Alerts may come from another thread than the one reading the titles, so both sides
            // take the lock.
            std::lock_guard lk(lock);
            titles.push_back(r.title);
            messages.push_back(r.message);
            return KXAlertAnswer{answer, false};
        });
    }
    ~AlertRecorder() { alertpanel::presenter.reset(); }
    std::vector<std::string> shown() {
        std::lock_guard lk(lock);
        return titles;
    }
    std::mutex lock;
    std::vector<std::string> titles, messages;
    // Read anew at each alert, so a test can change it between two submissions.
    int answer = kAlertDefaultReturn;
};

inline bool waitOnMain(const std::function<bool()>& done, double seconds = 20) {
    return dispatch::runMainQueueUntil(done, seconds);
}
