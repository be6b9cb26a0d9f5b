#pragma once
// The sticky note: a panel holding one note of text that the project keeps. Every note follows
// one shared theme (background, text colour, font: the "stickyColorDict" family that the colour
// preferences edit); the "Sticky Inspector" locks or unlocks the note shown in it. Main thread.

#include <atomic>

#include "app/foundation/ground/ColorFamily.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/utility/SingleObjectInspector.h"

namespace ui {
class Button;
class ScrollView;
class TextField;
class TextView;
}  // namespace ui
class StickyPlugin;
class StickyPluginOptionsInspector;
// The note as the inspector sees it.
using StickyPluginOptions = InspectedPart<StickyPlugin, StickyPluginOptionsInspector>;

inline constexpr const char* KXRedrawStickyNotification = "KXRedrawStickyNotification";

class StickyPlugin : public KXPlugin {
    friend struct ::ObjectFactory;

public:
    static Ref<StickyPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;

    // The theme: {"textAttribs": {"BGColor", "NSColor", "NSFont"}} merged with "colors".
    static Ref<ColorDict> _stickyColorDict();
    static Ref<ThemeColorManager> _stickyColorManager();
    static Value defaultStickyColors();
    void updateTheme();

    // Outlets, connected by the interface.
    void setViews(const Ref<ui::ScrollView>& scroll, const Ref<ui::TextView>& text);
    const Ref<ui::TextView>& textView() const { return textView_; }
    const Ref<StickyPluginOptions>& optionsController() const { return options_; }
    bool isEditable() const;
    // Editable with a bezel border (2), read-only without (0).
    void setEditable(bool editable);
    int borderType() const { return borderType_.load(); }

protected:
    StickyPlugin() = default;

private:
    Ref<ui::ScrollView> scrollView_;
    Ref<ui::TextView> textView_;
    Ref<StickyPluginOptions> options_;
    NotificationToken themeObserver_;
    std::atomic<int> borderType_{2};
};

// "Sticky Inspector": one note at a time, its name in the title and its editable switch.
class StickyPluginOptionsInspector : public SingleObjectInspector<StickyPluginOptions> {
    friend struct ::ObjectFactory;

public:
    static Ref<StickyPluginOptionsInspector> shared();
    bool refresh() override;
    void isEditableButtonUsed();

    Ref<StickyPluginOptions> options() const { return inspectedObject(); }
    const Ref<ui::Button>& isEditableButton() const { return editableButton_; }
    std::string titleText() const { return title_; }

protected:
    StickyPluginOptionsInspector() = default;

private:
    void buildViews();
    Ref<ui::Button> editableButton_;
    std::string title_;
};
