#pragma once
// Lines about one entry of a snapshot, layout, paste or TouchOSC page, which outside input can
// repeat for each of its entries (and a remote peer recalling a preset, at will): at most one a
// second for each reason, the next of that reason telling how many like it were left out.

namespace cslog {
void entryLine(const char* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace cslog
