#pragma once
// The control tick while the clock, timecode, cue-list, LFO, step-sequencer and data-looper
// passes do not exist yet: each of the four passes that report to the numeric-effects
// manager reports at once, as it does when it has no plug-ins to run, so every tick gets
// its one evaluation. The clock pass of the plug-in framework takes this over.

#include "platform/foundation/Hook.h"

namespace controltick {
// The LFO and step-sequencer passes, installed by the shell (app/plugins LFOPlugin and
// StepSequencer); each reports its own completion. Until then the tick reports them complete.
extern Hook<void()> lfoPass;
extern Hook<void()> ssPass;
// The cue-list pass, run before the cue lists' completion is reported.
extern Hook<void()> cueListPass;
// The data loopers' pass, last, so that a track recording an LFO or sequencer node records this
// tick's value; installed by the data looper's class set-up (app/plugins DataLooper), which the
// shell runs at start-up. Its completion is reported after it.
extern Hook<void()> dataLooperPass;
// One tick on the calling thread ("DSProc" when scheduled).
void startEvaluatingClocks();
// Schedules one tick on "DSProc", 0.1 ms from now (what the canvas does after each frame).
void scheduleTick();
}  // namespace controltick
