#pragma once
// The media bins' colours: one process-wide dictionary (the defaults merged with the
// "mediaBinColorDict" entry of the stored theme) that every clip grid and the file inspector
// draw with, and its editor in the colour preferences. An edit posts KXRedrawMBNotification,
// on which every grid redraws.

#include "app/foundation/ground/ColorFamily.h"

inline constexpr const char* kRedrawMBNotification = "KXRedrawMBNotification";

class MBColorManager : public ThemeColorManager {
public:
    // The process-wide manager, made on first use.
    static Ref<MBColorManager> shared();
    // The colour dictionary it edits (made on first use).
    static Ref<ColorDict> mediaBinColorDict();
    static Value defaultColors();

    // The editor view, made on first use (main thread).
    Ref<ui::View> view() override;

protected:
    using ThemeColorManager::ThemeColorManager;
    friend struct ::ObjectFactory;
};
