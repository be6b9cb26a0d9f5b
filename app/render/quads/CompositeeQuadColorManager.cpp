/*
 * Connects six named colour wells to the overlay colours that CompositeeQuad publishes. The table
 * in wellKeys() serves both ways: it lays out the wells, and it finds the dictionary key when a
 * well changes. An edit goes to setCompQuadColor(), which posts the same notification that the
 * layout names for this family.
 */
#include "app/render/quads/CompositeeQuadColorManager.h"

#include "app/render/quads/CompositeeQuad.h"
#include "platform/foundation/Dispatch.h"

const std::vector<std::pair<std::string, std::string>>& CompositeeQuadColorManager::wellKeys() {
    static const std::vector<std::pair<std::string, std::string>> keys = {
        {"vertexColorWell", "vertexColor"},         {"glVertexColorWell", "outputVertexColor"},
        {"inspVertexColorWell", "inspVertexColor"}, {"glInspVertexColorWell", "outputInspVertexColor"},
        {"overQuadColorWell", "overQuadColor"},     {"glOverQuadColorWell", "outputOverQuadColor"}};
    return keys;
}

Ref<CompositeeQuadColorManager> CompositeeQuadColorManager::_compQuadColorManager() {
    // Never destroyed: the editor's views must not outlive the window system at exit.
    static auto* manager = new Ref<CompositeeQuadColorManager>([] {
        Layout layout;
        layout.interfaceName = "CompositeeQuadColorManager";
        layout.familyNotification = KXRedrawCompQuadNotification;
        for (const auto& [outlet, key] : wellKeys()) layout.wells.push_back({outlet, {key}, ""});
        layout.wellTitles = {{"vertexColorWell", "Editor corners"},       {"glVertexColorWell", "Output corners"},
                             {"inspVertexColorWell", "Editor inspected"}, {"glInspVertexColorWell", "Output inspected"},
                             {"overQuadColorWell", "Editor quad hover"},  {"glOverQuadColorWell", "Output quad hover"}};
        return makeObject<CompositeeQuadColorManager>(std::move(layout), nullptr);
    }());
    return *manager;
}

Ref<ui::View> CompositeeQuadColorManager::view() {
    // Off the main thread the interface is not loaded, so the result is null until a call on the
    // main thread has made the view.
    if (!view_ && dispatch::isMainThread()) loadInterface();
    return view_;
}

Ref<ColorDict> CompositeeQuadColorManager::getRelevantColorDict() {
    // The temporary shared pointer keeps this dictionary alive until make() returns, even if an
    // edit publishes another meanwhile.
    return ColorDict::make(*CompositeeQuad::compQuadColorDict());
}

void CompositeeQuadColorManager::colorAttributeChanged(const std::string& sender) {
    for (const auto& [outlet, key] : wellKeys()) {
        if (outlet != sender) continue;
        // For "glVertexColorWell" the colour shown is published under "outputVertexColor". A well
        // with no value publishes nothing, so the current colour stays.
        const Value color = shownValue(outlet);
        if (color.isNull()) return;
        CompositeeQuad::setCompQuadColor(key, color);
        return;
    }
}
