// The table of seams lists every hook of the libraries the application links, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/Seams.h"
#include "app/control/ground/HardwareLearn.h"
#include "app/foundation/ground/AppServices.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/players/sources/movie/MovieQuantizer.h"
#include "app/plugins/clocks/ClockPass.h"
#include "app/render/services/CanvasRenderProtocol.h"
#include "app/render/services/CanvasWindowPtr.h"
#include "app/render/services/RenderServices.h"
#include "app/shell/application/ShellProviders.h"
#include "platform/foundation/Hook.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

namespace {
// One call into each library, so the linker keeps them all, as it does for the application.
void loadEveryLibrary() {
    (void)appservices::windowLock();
    (void)hardwarelearn::hardwareLearnFlag();
    (void)canvasrender::mainRenderer();
    (void)CanvasWindowPtr::windowLoader().installed();
    (void)renderservices::presetFadingOpacityModifier();
    (void)&ClockPassScheduler::installAsControlTick;
    (void)ui::Application::eventFilter(ui::Event());
    (void)KXAVFFile::playerHolderFactory.installed();
    (void)MovieQuantizer::clockNamed.installed();
    (void)ShellProviders::openProject.installed();
}

// Slots are left out, because the result is compared with the names the hooks themselves report
// and a slot would look like a hook that does not exist.
std::set<std::string> listedHooks() {
    std::set<std::string> names;
    for (const auto& seam : seams::kSeams)
        if (seam.kind == seams::Kind::Hook) names.emplace(seam.name);
    return names;
}
}  // namespace

TEST(SeamsTest, EveryHookIsListedAndEveryListedHookExists) {
    // Has to come before the names are read, so that the hooks of all the libraries are present to
    // be compared.
    loadEveryLibrary();
    const std::set<std::string> listed = listedHooks();
    std::set<std::string> made;
    for (const auto& name : hooks::names()) made.insert(name);
    // Each loop covers one direction, an unlisted hook here and a listed but absent one below.
    // Each mismatch is reported by name, and one failure does not hide the rest.
    for (const auto& name : made) EXPECT_TRUE(listed.count(name)) << name << " is not in app/Seams.h";
    for (const auto& name : listed) EXPECT_TRUE(made.count(name)) << name << " is listed but no such hook exists";
}

TEST(SeamsTest, EachSeamIsListedOnceWithItsOwnerAndInstaller) {
    std::set<std::string_view> names;
    for (const auto& seam : seams::kSeams) {
        // insert() returns false in second when the name is already there, so the second entry of
        // a pair is the one reported. Hooks and slots share this set, so a name may not be used
        // once for each.
        EXPECT_TRUE(names.insert(seam.name).second) << seam.name << " is listed twice";
        EXPECT_FALSE(seam.owner.empty()) << seam.name;
        EXPECT_FALSE(seam.installedBy.empty()) << seam.name;
        EXPECT_FALSE(seam.becomes.empty()) << seam.name;
    }
}

// The probe is only tested for being present and is not called. A slot must carry one, while any
// other kind must leave it empty, so that there is a single way to ask about each seam.
TEST(SeamsTest, EverySlotCanBeAskedWhetherItIsSetAndEveryHookIsAskedByName) {
    for (const auto& seam : seams::kSeams) {
        if (seam.kind == seams::Kind::Slot) {
            EXPECT_TRUE(seam.holds) << seam.name << " is a slot without a probe";
        } else {
            EXPECT_FALSE(seam.holds) << seam.name << " is a hook: the hook answers by its name";
        }
    }
}
