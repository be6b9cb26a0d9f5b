// The font-name field and the font panel: focus selects the named font in the panel, a change
// in the panel writes the name and size back and sends the action only when there is one.

#include <gtest/gtest.h>

#include "app/foundation/menus/KXFontPanelTextField.h"
#include "platform/ui/FontManager.h"

TEST(KXFontPanelTextField, PanelChoicesComeBackAsNameSizeAndAction) {
    auto field = KXFontPanelTextField::initWithFrame(gfx::Rect(0, 0, 150, 22));
    auto slider = ui::TextField::initWithFrame(gfx::Rect(0, 0, 50, 22));  // any control with a number
    auto sizeField = ui::TextField::initWithFrame(gfx::Rect(0, 0, 50, 22));
    field->setFontSizeSlider(slider);
    field->setFontSizeField(sizeField);
    field->setStringValue("DejaVu Sans");
    slider->setDoubleValue(12);
    field->setFont(ui::Font("DejaVu Sans", 12));

    ui::FontManager& manager = ui::FontManager::shared();
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(manager.target().get(), static_cast<ui::FontChanging*>(field.get()));
    ASSERT_TRUE(manager.selectedFont());
    EXPECT_EQ(manager.selectedFont()->familyName(), "DejaVu Sans");
    EXPECT_FALSE(manager.isMultiple());

    int sent = 0;
    // Without an action the field, slider and size field follow and nothing is sent.
    manager.notePanelFont(ui::Font("DejaVu Sans", 9.5, true));
    EXPECT_EQ(field->stringValue(), "DejaVu Sans Bold");
    EXPECT_EQ(slider->doubleValue(), 9.5);
    EXPECT_EQ(sizeField->stringValue(), "9.500000");
    field->setAction(ui::Action([&](Object*) { ++sent; }));
    manager.notePanelFont(ui::Font("DejaVu Sans", 12, true));
    EXPECT_EQ(sizeField->stringValue(), "12.000000");
    EXPECT_EQ(sent, 1);

    // A name that is no installed font leaves the panel's selection as it was.
    field->setStringValue("No Such Font Anywhere");
    ui::Font before = *manager.selectedFont();
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(*manager.selectedFont(), before);
    manager.setTarget({});
}
