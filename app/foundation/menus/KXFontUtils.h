#pragma once
// The process-wide menu model of installed fonts: one plain item per font name (the
// PostScript name fontconfig lists, not the display name), sorted without regard to case,
// hidden names (beginning with ".") left out. The model is replaced, never edited, when the
// installed fonts change; callers get copies, so a copy shows one complete list. A rescan
// (rescanFonts, also run every 30 seconds) posts kRegisteredFontsChangedNotification when the
// set of fonts changed, and the model is rebuilt on that notice. Any thread.

#include <string>
#include <vector>

#include "app/foundation/menus/KXMenuRep.h"

inline constexpr const char* kRegisteredFontsChangedNotification = "KXRegisteredFontsChangedNotification";

namespace ui {
class Menu;
}

class KXFontUtils {
public:
    // Builds the model and subscribes to font changes (once; the other operations call it).
    static void load();
    // The change notice's handler: rebuilds the model.
    static void fontsChangedNotification();
    static void populateFontMenu();
    // A deep copy of the model, made under the read lock.
    static Ref<KXMenuRep> createFontMenuRepCopy();
    // A platform menu of the model (main thread).
    static Ref<ui::Menu> createFontMenuCopy();
    // Brings fontconfig up to date; when the installed fonts differ from the model's, posts
    // the change notice (on the calling thread) and answers true.
    static bool rescanFonts();
    // The installed font names as fontconfig lists them, sorted without regard to case.
    static std::vector<std::string> availableFonts();
};
