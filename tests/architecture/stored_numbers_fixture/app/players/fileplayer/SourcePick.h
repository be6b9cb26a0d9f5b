// clang-format off
#pragma once  // the stored-number check's fixture, kept as written
// A switch on one line and a typed use.
inline int quick(const FilePlayer& p) { switch (p.currentMediaSourceType()) { case 2: return 1; default: return 0; } }  // reported
inline bool movie(const FilePlayer& p) { return FilePlayerSourceType::Movie == p.currentMediaSourceType(); }
