/*
 * Makes fonts from names and measures text, asking Qt for the installed families and the metrics.
 * A Font holds only plain values, so each metric call builds a QFont from them and reads it
 * through QFontMetricsF. The public calls that need Qt's font data first check that a GUI
 * application exists, and otherwise answer zero, an empty list or nullopt.
 */
#include "platform/ui/Font.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

#include "platform/ui/private/QtBridge.h"

namespace ui {
namespace {
constexpr const char* kSystemFamily = gfx::FontDescription::kSystemFamily;
constexpr const char* kMonospacedFamily = "DejaVu Sans Mono";

// Ignores case and makes no application check itself, so the caller must do that first.
bool familyInstalled(const QString& family) {
    for (const QString& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0) return true;
    return false;
}

template <class Fn>
double measure(const Font& f, Fn fn) {
    if (!detail::haveGuiApplication()) return 0;
    return fn(QFontMetricsF(detail::qfont(f)));
}
}  // namespace

Font Font::systemFont(double size) { return Font(kSystemFamily, size); }
Font Font::boldSystemFont(double size) { return Font(kSystemFamily, size, true); }
Font Font::monospacedFont(double size) { return Font(kMonospacedFamily, size); }

std::optional<Font> Font::fontWithName(const std::string& name, double size) {
    if (!detail::haveGuiApplication() || name.empty()) return std::nullopt;
    struct Style {
        const char* word;
        bool bold, italic;
    };
    static const Style styles[] = {{"bolditalic", true, true}, {"boldoblique", true, true}, {"bold", true, false},
                                   {"italic", false, true},    {"oblique", false, true},    {"regular", false, false}};
    QString family = detail::qs(name).trimmed();
    bool bold = false, italic = false;
    // Style words come off the end ("Family-Bold", "Family Bold Italic") until a family matches.
    while (!familyInstalled(family)) {
        // "Family Bold Italic" first loses "italic", then "bold", which leaves "Family" with both
        // traits set. The whole name is tried first, so an installed family whose own name ends in
        // a style word is kept intact. Each pass shortens the name, so the loop ends.
        qsizetype cut = std::max(family.lastIndexOf('-'), family.lastIndexOf(' '));
        // No separator, or nothing before it, would leave no family name to try.
        if (cut <= 0) return std::nullopt;
        QString word = family.mid(cut + 1).toLower();
        const Style* match = nullptr;
        for (const Style& st : styles)
            if (word == st.word) match = &st;
        if (!match) return std::nullopt;
        bold = bold || match->bold;
        italic = italic || match->italic;
        family = family.left(cut).trimmed();
    }
    return Font(detail::ss(family), size, bold, italic);
}

std::vector<std::string> Font::availableFamilies() {
    std::vector<std::string> out;
    if (!detail::haveGuiApplication()) return out;
    for (const QString& f : QFontDatabase::families()) out.push_back(detail::ss(f));
    return out;
}

std::string Font::fontName() const { return fontDescription().fontName(); }

double Font::ascender() const {
    return measure(*this, [](const QFontMetricsF& m) { return m.ascent(); });
}
// Qt gives the descent as a positive distance; the sign is flipped, so 3 below the baseline reads
// as -3.
double Font::descender() const {
    return measure(*this, [](const QFontMetricsF& m) { return -m.descent(); });
}
double Font::leading() const {
    return measure(*this, [](const QFontMetricsF& m) { return m.leading(); });
}
double Font::capHeight() const {
    return measure(*this, [](const QFontMetricsF& m) { return m.capHeight(); });
}
double Font::xHeight() const {
    return measure(*this, [](const QFontMetricsF& m) { return m.xHeight(); });
}
double Font::lineHeight() const {
    return measure(*this, [](const QFontMetricsF& m) { return m.lineSpacing(); });
}

double Font::widthOfString(const std::string& text) const {
    return measure(*this, [&](const QFontMetricsF& m) { return m.horizontalAdvance(detail::qs(text)); });
}

// The height is that of one line without leading, whatever the text, so an empty string has zero
// width but full height.
gfx::Size Font::sizeOfString(const std::string& text) const {
    if (!detail::haveGuiApplication()) return {};
    QFontMetricsF m(detail::qfont(*this));
    return {m.horizontalAdvance(detail::qs(text)), m.ascent() + m.descent()};
}
}  // namespace ui
