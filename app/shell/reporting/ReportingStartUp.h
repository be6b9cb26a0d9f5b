#pragma once
// What the delayed launch runs once: when the update host answers the reachability test, one
// ping with a 5 s time-out; on a reply, the update check; after its answer, crash reporting.
// Nothing runs in installation mode. Every step runs off the main thread and reports back on
// the main queue.

namespace reporting {
inline constexpr double kPingTimeoutSeconds = 5;
// False when nothing was started (installation mode, no update host).
bool startAfterLaunch();
}  // namespace reporting
