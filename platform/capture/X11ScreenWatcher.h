#pragma once
// Follows the X server's screen configuration: on a connection and thread of its own it asks
// XRandR for screen, CRTC and output change events (a display plugged in or out, a mode or
// arrangement changed), and `changed` runs on that thread once after each burst of them. Without
// an X server or the extension it never calls. The constructor does no X round trip: the
// connection is made on the thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;

namespace x11capture {

// Asks, on the connection, for the property changes of each window (a title among them); a window
// that is gone meanwhile is skipped, its X error ignored. Answers how many are followed.
size_t followTitleChanges(_XDisplay* display, const std::vector<unsigned long>& windows);

class ScreenWatcher {
public:
    // What is followed: the screen configuration, or the top-level windows (one made, mapped,
    // unmapped, moved, resized, retitled or destroyed).
    enum class Follow { Screens, TopWindows };
    explicit ScreenWatcher(std::function<void()> changed, Follow follow = Follow::Screens);
    // Joins the thread: no call of `changed` runs or follows once it returns.
    ~ScreenWatcher();
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;
    // Whether the changes are followed: waits for the thread to connect and ask for the events.
    bool watching() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace x11capture
