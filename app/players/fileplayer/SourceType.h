#pragma once
// The kinds of source a file player plays in, by the numbers they are stored and compared as
// (the catalogue of kinds is SourceKind.h).

#include <cstdint>

// The numbers are stored: keep them.
enum class SourceType : int64_t {
    None = 0,
    Movie = 1,
    Text = 2,
    Image = 3,
    Receiver = 4,
    CIGenerator = 5,
    FFGLSource = 6,
    Web = 7,
    Flash = 8,
    ISFGenerator = 9,
    VuoGenerator = 10,
};
