#pragma once
// Inspector panes: chain element views in the inspector colour family that flash briefly on
// copy (lighter) and paste (darker) until their inspector's next refresh, and are never
// dragged by the title bar. The hardware-learn aware pane tints itself red while
// hardware-learn mode is on. InspectorFormatView supplies the same formats to the controls
// placed inside it. Main thread.

#include "app/foundation/chains/ObjectChainObjectView.h"

class InspectorObjectView : public ObjectChainObjectView {
public:
    static Ref<InspectorObjectView> initWithFrame(const gfx::Rect& frame);
    static Ref<ColorDict> _inspectorObjectColorDict();
    static Ref<ThemeColorManager> _inspectorObjectColorManager();
    static Value defaultInspectorColors();

    void generalInit() override;
    void awakeFromNib() override;
    void titleBarSpriteAction(const Ref<KXSprite>&) override {}
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    // Nothing for a deleted pane or one without element.
    void setNeedsCopyFlashRedraw() { setNeedsCopyFlashRedraw(true); }
    void setNeedsCopyFlashRedraw(bool flag);
    bool needsCopyFlashRedraw() const { return needsCopyFlashRedraw_; }
    void setNeedsPasteFlashRedraw() { setNeedsPasteFlashRedraw(true); }
    void setNeedsPasteFlashRedraw(bool flag);
    bool needsPasteFlashRedraw() const { return needsPasteFlashRedraw_; }

    Ref<ColorDict> getRelevantColorDict() override { return _inspectorObjectColorDict(); }
    std::optional<TextAttribs> textLabelAttribs() override;
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return bgColor(); }
    std::optional<ui::Color> backgroundColor() { return bgColor(); }

protected:
    using ObjectChainObjectView::ObjectChainObjectView;
    friend struct ::ObjectFactory;

    // The flash over what is drawn, and the refresh request that ends it.
    void drawFlash(const gfx::Rect& dirty, gfx::Context& ctx);

private:
    bool needsCopyFlashRedraw_ = false;
    bool needsPasteFlashRedraw_ = false;
};

class InspectorObjectViewHLAware : public InspectorObjectView {
public:
    static Ref<InspectorObjectViewHLAware> initWithFrame(const gfx::Rect& frame);
    void generalInit() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

protected:
    using InspectorObjectView::InspectorObjectView;
    friend struct ::ObjectFactory;
};

class InspectorFormatView : public ui::View, public FormatSupplier {
public:
    static Ref<InspectorFormatView> initWithFrame(const gfx::Rect& frame);
    void prepareToBeDeleted() override;
    void redrawNotification();

    std::optional<TextAttribs> textLabelAttribs() override;
    std::optional<ui::Color> bgColor() override;
    std::optional<ui::Color> bgColorAtPoint(gfx::Point) override { return bgColor(); }
    std::optional<TableAttribs> tableAttribs() override;

protected:
    explicit InspectorFormatView(const gfx::Rect& frame) : ui::View(frame) {}
    friend struct ::ObjectFactory;

private:
    NotificationToken observer_;
};
