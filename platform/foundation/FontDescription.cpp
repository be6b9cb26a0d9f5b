/*
 * Appends a suffix for the traits; both together are tested before either alone.
 */
#include "platform/foundation/FontDescription.h"

namespace gfx {
std::string FontDescription::fontName() const {
    if (bold && italic) return family + "-BoldItalic";
    if (bold) return family + "-Bold";
    if (italic) return family + "-Italic";
    return family;
}
}  // namespace gfx
