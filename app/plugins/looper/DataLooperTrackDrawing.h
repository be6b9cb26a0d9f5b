#pragma once
// What the looper's track views draw, as plain geometry: the value curve of a track over its
// loop as a line strip of at most two vertices per pixel column, the measure lines (at most
// one per pixel) and the play position. Times map to x over the loop's span; a span of zero
// (an empty track, or a whole Rec(New) pass) maps over one measure, so every vertex is finite.

#include <vector>

#include "app/plugins/looper/DataLooperTrackValue.h"
#include "platform/foundation/Geometry.h"

namespace looperdrawing {
// The measures the views show for a track: its rounded loop length, or the end of the measure
// its last point lies in while it grows, and at least 1.
double span(const DataLooperTrackValues& values);
// x of a time (measures) in r over span measures.
double xForTime(double time, double span, const gfx::Rect& r);
// The curve: x, y pairs; values are normalised 0..1 and clamped.
std::vector<float> curveVertices(const DataLooperTrackValues& values, double span, const gfx::Rect& r);
// x of every whole measure inside the span, or none when there are more measures than pixels.
// fromRight counts the measures from the right end (while the loop's start is dragged, so the
// lines stay with the end that does not move).
std::vector<float> measureLineXs(double span, const gfx::Rect& r, bool fromRight = false);
// The x ranges of every other beat (the first, third, ... of each measure), or none while a
// measure is narrower than 150 pixels; fromRight as for the lines, each range still running K
// to the right of its start.
std::vector<std::pair<float, float>> beatShading(double span, int beatsPerMeasure, const gfx::Rect& r,
                                                 bool fromRight = false);
}  // namespace looperdrawing
