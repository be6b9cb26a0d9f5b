#pragma once
// Pieces the control-tick plug-ins share: the pass that runs every live plug-in, each inside its
// own exception guard so one plug-in's fault costs no other its tick, and the tracks pop-up
// ("View All" and a disabled "-Tracks-" above two or more tracks, each track tagged by its
// index). The pass holds the plug-ins it runs; one deleted meanwhile is released on the main
// thread, where its views go.

#include <exception>
#include <string>
#include <vector>

#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"

namespace pluginpasses {
template <class P>
void runEach(const char* where, std::vector<Ref<P>> plugins) {
    for (const auto& p : plugins) {
        try {
            p->threadProc();
        } catch (const std::exception& e) {
            KXLog("\t\terr in %s, caught exception %s", where, e.what());
        } catch (...) {
            KXLog("\t\terr in %s, caught exception %s", where, "unknown");
        }
    }
    threadeddraw::releaseAfterPass(plugins);
}

// Rebuilds the pop-up's items from the track titles (an empty title makes no item); the
// selection is left to the caller.
inline void fillTracksMenu(ui::PopUpButton& menu, const std::vector<std::string>& titles) {
    menu.removeAllItems();
    if (titles.size() >= 2) {
        menu.addItemWithTitle("View All");
        menu.lastItem()->setTag(-1);
        menu.addItemWithTitle("-Tracks-");
        menu.lastItem()->setTag(-2);
        menu.lastItem()->setEnabled(false);
    }
    for (size_t i = 0; i < titles.size(); ++i) {
        if (titles[i].empty()) continue;
        menu.addItemWithTitle(titles[i]);
        menu.lastItem()->setTag(long(i));
    }
}
}  // namespace pluginpasses
