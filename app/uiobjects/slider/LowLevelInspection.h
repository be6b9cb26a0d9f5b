#pragma once
// Emptying the inspectors of every low-level item class that exists below the shell: sliders,
// pop-ups, the four receiver kinds and the MIDI, OSC and DMX senders. The shell adds the classes of
// higher layers and installs the whole as the toolkit's uninspect service. Main thread.

namespace lowlevelinspection {
void uninspectLowLevelUIItems();
}  // namespace lowlevelinspection
