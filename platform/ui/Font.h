#pragma once
// A font: family, point size and traits, with metrics measured by the window system. The
// measuring calls need the Application to exist (they answer zero without it).

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FontDescription.h"
#include "platform/foundation/Geometry.h"

namespace ui {
class Font {
public:
    Font() = default;
    Font(std::string family, double pointSize, bool bold = false, bool italic = false)
        : family_(std::move(family)), pointSize_(pointSize), bold_(bold), italic_(italic) {}
    // The plain value layers below the window system use, and back; both exact.
    explicit Font(const gfx::FontDescription& d) : Font(d.family, d.pointSize, d.bold, d.italic) {}
    gfx::FontDescription fontDescription() const { return gfx::FontDescription{family_, pointSize_, bold_, italic_}; }

    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font monospacedFont(double size);
    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }
    // A font of an installed family ("Family" or "Family-Bold", "Family Bold Italic"); nullopt
    // when no such family is installed.
    static std::optional<Font> fontWithName(const std::string& name, double size);
    static std::vector<std::string> availableFamilies();

    const std::string& familyName() const { return family_; }
    double pointSize() const { return pointSize_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }
    Font withSize(double size) const { return Font(family_, size, bold_, italic_); }
    Font withBold(bool bold) const { return Font(family_, pointSize_, bold, italic_); }
    // "Family" plus "-Bold", "-Italic" or "-BoldItalic".
    std::string fontName() const;

    // Metrics in points: ascender up from the baseline, descender down (negative).
    double ascender() const;
    double descender() const;
    double leading() const;
    double capHeight() const;
    double xHeight() const;
    double lineHeight() const;  // ascender - descender + leading
    double widthOfString(const std::string& text) const;
    gfx::Size sizeOfString(const std::string& text) const;  // width × (ascender - descender)

    bool operator==(const Font&) const = default;

private:
    std::string family_ = gfx::FontDescription::kSystemFamily;
    double pointSize_ = 13;
    bool bold_ = false;
    bool italic_ = false;
};
}  // namespace ui
