/*
 * Appends coloured vertices through a moving cursor and formats vertices as text. The rect, arc
 * and point writers copy the caller's cursor, let put fill records and step that copy, then store
 * it back, so consecutive calls build one run. The caller has to supply enough room, since no
 * writer knows where the buffer ends.
 */
#include "kits/glkit/text/FontAtlasVertices.h"

#include <cmath>
#include <cstdio>

namespace {
void put(VCVertex*& v, double x, double y, const uint8_t* color) {
    v->x = float(x);
    v->y = float(y);
    v->z = 0;
    // Without a colour the record's old r, g, b and a bytes stay as they were.
    if (color) {
        v->r = color[0];
        v->g = color[1];
        v->b = color[2];
        v->a = color[3];
    }
    ++v;
}
}  // namespace

void PopulateVCVerticesWithRectAndColor(VCVertex** cursor, const gfx::Rect& rect, const uint8_t* color) {
    if (!cursor || !*cursor) return;
    VCVertex* v = *cursor;
    put(v, rect.minX(), rect.minY(), color);
    put(v, rect.maxX(), rect.minY(), color);
    put(v, rect.minX(), rect.maxY(), color);
    put(v, rect.maxX(), rect.maxY(), color);
    *cursor = v;
}

void PopulateVCVerticesWithArc(VCVertex** cursor, gfx::Point centre, int n, double radius, double a0, double a1,
                               const uint8_t* color) {
    if (!cursor || !*cursor || n < 1) return;
    VCVertex* v = *cursor;
    // The inclusive end puts a vertex on both a0 and a1: n = 4 from 0 to pi gives five, pi/4
    // apart.
    for (int i = 0; i <= n; ++i) {
        const double angle = a0 + (double(i) / n) * (a1 - a0);
        put(v, centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), color);
    }
    *cursor = v;
}

void PopulateVCVertexWithPointAndColor(VCVertex** cursor, gfx::Point point, const uint8_t* color) {
    if (!cursor || !*cursor) return;
    VCVertex* v = *cursor;
    put(v, point.x, point.y, color);
    *cursor = v;
}

std::optional<std::string> VCVertexDescription(const VCVertex* v) {
    if (!v) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "(%0.2f, %0.2f) - %d, %d, %d, %d", v->x, v->y, v->r, v->g, v->b, v->a);
    return std::string(text);
}

std::optional<std::string> VTCVertexDescription(const VTCVertex* v) {
    if (!v) return std::nullopt;
    char text[128];
    std::snprintf(text, sizeof text, "(%0.2f, %0.2f) - (%0.2f, %0.2f) - %d, %d, %d, %d", v->x, v->y, v->s, v->t, v->r,
                  v->g, v->b, v->a);
    return std::string(text);
}
