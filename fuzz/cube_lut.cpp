// A ".cube" colour-table file from the LUT folders: the parser, and the cube a 1-D table is
// sampled into. A table it accepts always holds exactly the entries its size asks for.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/effects/luts/KXCubeLUT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::optional<CubeLUTTable> table =
        CubeLUTTable::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!table) {
        if (error.empty()) std::abort();
        return 0;
    }
    const uint64_t n = uint64_t(table->size);
    const uint64_t expected = table->type == 2 ? n * n * n : n;
    if (table->entries.size() != expected * 4) std::abort();
    for (float v : table->entries)
        if (!std::isfinite(v)) std::abort();
    int edge = 0;
    const std::vector<float> cube = table->cubeEntries(&edge);
    if (edge < 2 || cube.size() != uint64_t(edge) * uint64_t(edge) * uint64_t(edge) * 4) std::abort();
    return 0;
}
