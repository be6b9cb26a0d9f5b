#pragma once
// Start-up of the control inspectors: each kind's one inspector made, registered with the
// inspector framework and installed in its class slot (decimal, boolean, string and colour
// receivers, numeric-effect chains, cue data sources). Idempotent; main thread.

namespace controlinspectors {
void install();
}  // namespace controlinspectors
