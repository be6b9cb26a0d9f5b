/*
 * Stores a slider's local snapshot together with a bit mask of the parts to restore, and saves,
 * loads and describes both. The snapshot arrives through setSnap and the mask through
 * setPresetUpdateFlag or loadSnapshot; either change refreshes the slider preset inspector while
 * the preset is inspected. The inspector texts are built from the stored snapshot on each call, so
 * nothing has to be kept in step with it.
 */
#include "app/uiobjects/slider/SliderUIObjectPreset.h"

#include <cmath>

Ref<SliderUIObjectPreset> SliderUIObjectPreset::createWithObject(const Ref<KXUIObject>& item) {
    return makePreset<SliderUIObjectPreset>(item);
}

ReceiverInspectorSlot& SliderUIObjectPreset::sliderPresetInspector() {
    static auto* slot = new ReceiverInspectorSlot;
    return *slot;
}

void SliderUIObjectPreset::inspectThroughClass() {
    sliderPresetInspector().inspectThisObject(shared_from_this());
    KXUIObjectPreset::inspectThroughClass();
}

void SliderUIObjectPreset::uninspectThroughClass() {
    sliderPresetInspector().uninspectThisObject(this);
    KXUIObjectPreset::uninspectThroughClass();
}

Value SliderUIObjectPreset::createSnapshot() {
    Value snap = KXUIObjectPreset::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    if (presetUpdateFlag() != 31) snap.set("prstUpdFl3", presetUpdateFlag());
    return snap;
}

void SliderUIObjectPreset::loadSnapshot(const Value& snap) {
    KXUIObjectPreset::loadSnapshot(snap);
    // The newest key wins and only one is read. A "prstUpdFl2" of 7 becomes 7 | 16 = 23, and a
    // "prstUpdFl" of 5 becomes 5 | 24 = 29, so parts those masks did not cover are restored.
    int32_t mask = 31;
    if (snap["prstUpdFl3"].isNumber())
        mask = static_cast<int32_t>(snap["prstUpdFl3"].toInt());
    else if (snap["prstUpdFl2"].isNumber())
        mask = static_cast<int32_t>(snap["prstUpdFl2"].toInt()) | 16;
    else if (snap["prstUpdFl"].isNumber())
        mask = static_cast<int32_t>(snap["prstUpdFl"].toInt()) | 24;
    setPresetUpdateFlag(mask);
}

void SliderUIObjectPreset::setSnap(const Value& snap) {
    KXUIObjectPreset::setSnap(snap);
    if (inspected()) sliderPresetInspector().setNeedsRefresh();
}

void SliderUIObjectPreset::setPresetUpdateFlag(int32_t mask) {
    presetUpdateFlag_.store(mask);
    if (inspected()) sliderPresetInspector().setNeedsRefresh();
}

std::optional<std::string> SliderUIObjectPreset::envStringForInspector() const {
    Value s = snap();
    if (!s.isDictionary()) return std::nullopt;
    char buf[96];
    // Missing keys read as 0 and 1, the values at which the slider leaves them out: a snapshot
    // with only minEnv 0.25 gives "0.2500 / 1.0000".
    std::snprintf(buf, sizeof buf, "%0.4f / %0.4f", s["minEnv"].toDouble(0), s["maxEnv"].toDouble(1));
    return std::string(buf);
}

std::optional<std::string> SliderUIObjectPreset::marksStringForInspector() const {
    Value s = snap();
    if (!s.isDictionary()) return std::nullopt;
    const auto& marks = s["markArray"].asArray();
    // A snapshot without marks gives an empty text, unlike the nullopt for no snapshot.
    if (marks.empty() || !marks[0]["mval"].isNumber()) return std::string();
    char buf[160];
    double first = marks[0]["mval"].toDouble();
    if (marks.size() == 1) {
        std::snprintf(buf, sizeof buf, "%0.2f", first);
    } else {
        double second = marks[1]["mval"].toDouble();
        if (marks.size() == 2)
            std::snprintf(buf, sizeof buf, "[2 marks]: %0.2f, %0.2f", first, second);
        else
            std::snprintf(buf, sizeof buf, "[%lu marks]: %0.2f, %0.2f, & %lu others", (unsigned long)marks.size(),
                          first, second, (unsigned long)(marks.size() - 2));
    }
    return std::string(buf);
}
