// The link field: the linked words of a text with letters outside ASCII are found where they are
// drawn, and a click on them hands their address to the desktop's opener.

#include <gtest/gtest.h>

#include "app/foundation/additions/AttributedStringAdditions.h"
#include "app/foundation/controls/KXLinkField.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/ui/Font.h"

TEST(KXLinkField, TheLinkedWordsAreFoundWhereTheyAreDrawnAfterWideLetters) {
    const ui::Font font = ui::Font::systemFont(10);
    ui::TextAttributes small;
    small.font = font;
    const std::string before = "Grüße \xF0\x9F\x8E\x9B ", linked = "CSV format info.";
    Ref<ui::AttributedString> text = ui::AttributedString::initWithString(before + linked + " end", small);
    attributedstrings::makeTextClickableLinkTo(*text, linked, std::string("file:///tmp/x.html"));
    const double start = font.widthOfString(before), width = font.widthOfString(linked);
    Ref<KXLinkField> field = KXLinkField::initWithFrame(gfx::Rect(0, 0, start + width + 200, 20));
    field->setAttributedStringValue(text);
    EXPECT_EQ(field->stringValue(), before + linked + " end");
    struct Case {
        double x;
        bool onLink;
    };
    for (const Case& c : {Case{1, false}, Case{start - 1, false}, Case{start + 1, true}, Case{start + width - 1, true},
                          Case{start + width + 2, false}})
        EXPECT_EQ(field->linkAtPoint({c.x, 10}).has_value(), c.onLink) << c.x;
    EXPECT_FALSE(field->linkAtPoint({start + 1, 30})) << "outside the field";
    // A field without a link opens nothing.
    Ref<KXLinkField> plain = KXLinkField::initWithFrame(gfx::Rect(0, 0, 100, 20));
    plain->setAttributedStringValue(ui::AttributedString::initWithString("no link"));
    EXPECT_FALSE(plain->linkAtPoint({5, 10}));
}
