#pragma once
// Work on a thread of its own that reads process-wide state (a folder scan) holds a Hold while
// it runs. Before main returns, waitForHolds lets the holds end, so that no static is destroyed
// under such work while the process exits.

namespace exitwait {
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// True when no hold is left within the seconds (a hold still running then is left to the exit).
bool waitForHolds(double seconds);
}  // namespace exitwait
