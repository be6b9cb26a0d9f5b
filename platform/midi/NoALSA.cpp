// Builds without the ALSA sequencer: no real backend.
#ifndef JEXO_HAVE_ALSA
#include "platform/midi/MIDIBackend.h"

namespace midi {
std::unique_ptr<Backend> makeALSASequencerBackend() { return nullptr; }
}  // namespace midi
#endif
