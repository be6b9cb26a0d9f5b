#pragma once
// The text styles a text source offers: each a name and the panel values it starts with. A
// style's values are its look: "Font" (family), "Size" (capitals' height as a fraction of the frame
// height), "Bold", "Italic", "Color" ([r, g, b, a] from 0 to 1), "Alignment" (0 left,
// 1 centre, 2 right), "Outline Width" (fraction of the frame height, 0 for none),
// "Outline Color", "Shadow", "Shadow X" and "Shadow Y" (fractions of the frame height, y up),
// "Shadow Color". Values missing from a panel snapshot keep the style's own.

#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/TextRaster.h"

class MediaPlayerTextStyle {
public:
    static const std::vector<std::string>& styleNames();
    // The style's values; null for a name that is not a style.
    static Value valuesForStyle(const std::string& name);
    // The style the user default "FileDefaultTextStyle" names when it is one, else the first.
    static std::string defaultStyleName();
    // The look with each of its keys that `values` holds with a value of the right type replaced.
    static Value overlaid(const Value& look, const Value& values);
    // The look for a frame of that height; unusable numbers fall back to the style's.
    static ui::TextRasterStyle rasterStyle(const Value& values, double frameHeight);
};
