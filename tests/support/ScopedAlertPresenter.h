#pragma once
// Puts a test's presenter in the alert panels' slot and gives it back to the window system's
// presenter at the end of the scope (or at end()), also when an assertion leaves early, so a
// later case of the same program still finds the presenter the application installed.

#include <utility>

#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/private/AlertPresenter.h"

namespace testenv {
class ScopedAlertPresenter {
public:
    template <class Presenter>
    explicit ScopedAlertPresenter(Presenter&& presenter) : hadOne_(alertpanel::presenter.installed()) {
        alertpanel::presenter.install(std::forward<Presenter>(presenter));
    }
    ~ScopedAlertPresenter() { end(); }
    ScopedAlertPresenter(const ScopedAlertPresenter&) = delete;
    ScopedAlertPresenter& operator=(const ScopedAlertPresenter&) = delete;

    void end() {
        if (ended_) return;
        ended_ = true;
        if (hadOne_)
            ui::detail::installAlertPresenter();
        else
            alertpanel::presenter.reset();
    }

private:
    const bool hadOne_;
    bool ended_ = false;
};
}  // namespace testenv
