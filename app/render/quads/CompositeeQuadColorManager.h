#pragma once
// The editor of the quad overlay colours: six wells, three for the quad editors ("vertexColor",
// "inspVertexColor", "overQuadColor") and three for the handles drawn over the outputs (their
// "output…" forms). The colours live in CompositeeQuad's published dictionary; an edit
// publishes a new one and posts KXRedrawCompQuadNotification. One manager per process.

#include "app/foundation/ground/ColorFamily.h"

class CompositeeQuadColorManager : public ThemeColorManager {
public:
    // The process-wide manager, made on first use.
    static Ref<CompositeeQuadColorManager> _compQuadColorManager();

    // The editor view, made on first use (main thread).
    Ref<ui::View> view() override;
    // A copy of the published colours; edits go through colorAttributeChanged.
    Ref<ColorDict> getRelevantColorDict() override;
    Ref<ColorDict> colorDict() override { return getRelevantColorDict(); }
    // A well's colour (its shown value) is published under the well's key; other senders
    // are ignored.
    void colorAttributeChanged(const std::string& sender) override;

    // Outlet name to dictionary key, in the editor's order.
    static const std::vector<std::pair<std::string, std::string>>& wellKeys();

protected:
    using ThemeColorManager::ThemeColorManager;
    friend struct ::ObjectFactory;
};
