#pragma once
// Timing of a project's open for benchmarks, only when JEXO_OPEN_PROBE is set: log lines for the
// first frame a layer shows and for the end of the clips' reading, with the main thread's longest
// busy stretch since the project opened (the longest wait of a block queued on the main queue).

namespace openprobe {
// Starts the probe's thread when JEXO_OPEN_PROBE is set; once per process.
void startIfAsked();
// The project is open: the main thread's stretches count from here.
void projectOpened();
}  // namespace openprobe
