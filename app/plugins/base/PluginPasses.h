#pragma once
// Pieces the control-tick plug-ins share: the pass that runs every live plug-in, each inside its
// own exception guard so one plug-in's fault costs no other its tick, and the tracks pop-up
// ("View All" and a disabled "-Tracks-" above two or more tracks, each track tagged by its
// index). The pass holds the plug-ins it runs; one deleted meanwhile is released on the main
// thread, where its views go.

#include <exception>
#include <string>
#include <vector>

#include "app/foundation/menus/KXMenuRep.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/foundation/Log.h"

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

// A tracks pop-up's items: "View All" (tag -1) and a disabled "-Tracks-" above two or more
// tracks, then each named track tagged by its index (an empty title makes no item).
inline Ref<KXMenuRep> tracksMenuRep(const std::vector<std::string>& titles) {
    Ref<KXMenuRep> menu = KXMenuRep::make();
    if (titles.size() >= 2) {
        menu->addItemWithTitle(std::string("View All"))->setTag(-1);
        KXMenuRep::Item heading = menu->addItemWithTitle(std::string("-Tracks-"));
        heading->setTag(-2);
        heading->setEnabled(false);
    }
    for (size_t i = 0; i < titles.size(); ++i)
        if (!titles[i].empty()) menu->addItemWithTitle(titles[i])->setTag(int64_t(i));
    return menu;
}
}  // namespace pluginpasses
