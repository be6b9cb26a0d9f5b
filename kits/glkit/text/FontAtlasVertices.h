#pragma once
// Vertex records of the atlas labels and the small functions that write them. Each writer takes
// the address of a write cursor, writes whole records with z = 0 and leaves the cursor behind
// the last one.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"

struct VCVertex {
    float x, y, z;
    uint8_t r, g, b, a;
};
static_assert(sizeof(VCVertex) == 16);

struct VTCVertex {
    float x, y, z;
    float s, t;  // atlas pixels
    uint8_t r, g, b, a;
};
static_assert(sizeof(VTCVertex) == 24);

// Four channel bytes: red, green, blue, alpha.
using VertexColor = uint8_t[4];

// Four vertices in triangle-strip order (min x, min y), (max x, min y), (min x, max y),
// (max x, max y); negative sizes allowed. Colour bytes only when given; nothing for a null cursor.
void PopulateVCVerticesWithRectAndColor(VCVertex** cursor, const gfx::Rect& rect, const uint8_t* color);
// n + 1 vertices on the arc from a0 to a1 (radians) around the centre.
void PopulateVCVerticesWithArc(VCVertex** cursor, gfx::Point centre, int n, double radius, double a0, double a1,
                               const uint8_t* color);
void PopulateVCVertexWithPointAndColor(VCVertex** cursor, gfx::Point point, const uint8_t* color);

// "(x, y) - r, g, b, a"; nullopt for none.
std::optional<std::string> VCVertexDescription(const VCVertex* vertex);
// "(x, y) - (s, t) - r, g, b, a"; nullopt for none.
std::optional<std::string> VTCVertexDescription(const VTCVertex* vertex);
