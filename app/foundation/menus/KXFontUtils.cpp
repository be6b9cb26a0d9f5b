/*
 * Keeps one shared menu model of the installed fonts and rebuilds it when fontconfig's list
 * changes. The first use runs load, which builds the model, subscribes to the change notice and
 * starts the repeating rescan. A rescan only compares names and posts the notice; the handler then
 * swaps in a fresh model under the exclusive lock, while readers copy the current one under the
 * shared lock.
 */
#include "app/foundation/menus/KXFontUtils.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UTF8.h"

namespace {
constexpr double kRescanInterval = 30;

struct FontMenuState {
    std::shared_mutex lock;  // guards menu
    Ref<KXMenuRep> menu;
    NotificationToken subscription;
};

FontMenuState& state() {
    static FontMenuState* s = new FontMenuState;  // lives to the end of the process
    return *s;
}

bool caseInsensitiveLess(const std::string& a, const std::string& b) { return utf8::foldedLess(a, b); }

// Menu and rescan both filter through here, so a hidden font cannot count as a change: "",
// ".Hidden" and "Arial" give just "Arial".
std::vector<std::string> listedNames(const std::vector<std::string>& fonts) {
    std::vector<std::string> names;
    for (const std::string& n : fonts)
        if (!n.empty() && n[0] != '.') names.push_back(n);
    return names;
}

std::vector<std::string> modelNames() {
    std::shared_lock<std::shared_mutex> g(state().lock);
    return state().menu ? state().menu->allItemNames() : std::vector<std::string>();
}

// The next run is queued only after the current rescan returns, so runs of this chain never
// overlap.
void scheduleRescan() {
    dispatch::after(kRescanInterval, dispatch::global(), [] {
        KXFontUtils::rescanFonts();
        scheduleRescan();
    });
}
}  // namespace

void KXFontUtils::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Called directly, not through an operation that calls load, because entering the same
        // call_once again from inside it would deadlock.
        populateFontMenu();
        state().subscription = NotificationCenter::defaultCenter().addObserver(
            kRegisteredFontsChangedNotification, nullptr, [](const Notification&) { fontsChangedNotification(); });
        scheduleRescan();
    });
}

void KXFontUtils::fontsChangedNotification() { populateFontMenu(); }

std::vector<std::string> KXFontUtils::availableFonts() {
    std::set<std::string> unique;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FULLNAME, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch)
            FcPatternGetString(fonts->fonts[i], FC_FULLNAME, 0, &name);
        // The string belongs to the font set, so it is copied here, before the set is destroyed.
        if (name) unique.insert(reinterpret_cast<const char*>(name));
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    std::vector<std::string> names(unique.begin(), unique.end());
    // The set is already in byte order and the sort is stable, so names differing only in case
    // keep a fixed order. rescanFonts relies on this when it compares whole lists.
    std::stable_sort(names.begin(), names.end(), caseInsensitiveLess);
    return names;
}

void KXFontUtils::populateFontMenu() {
    std::vector<std::string> names = listedNames(availableFonts());
    Ref<KXMenuRep> menu = KXMenuRep::make();
    for (const std::string& n : names) menu->addItemWithTitle(n);
    // Takes the previous model so that its release happens after the unlock, not while readers
    // wait.
    Ref<KXMenuRep> old;
    std::unique_lock<std::shared_mutex> g(state().lock, std::defer_lock);
    while (!g.try_lock()) std::this_thread::yield();
    old = std::move(state().menu);
    state().menu = std::move(menu);
    g.unlock();
}

Ref<KXMenuRep> KXFontUtils::createFontMenuRepCopy() {
    // Must come before the lock: a first load takes the same lock exclusively to store the model.
    load();
    std::shared_lock<std::shared_mutex> g(state().lock);
    return state().menu ? state().menu->copyWithZone() : nullptr;
}

Ref<ui::Menu> KXFontUtils::createFontMenuCopy() {
    load();
    std::shared_lock<std::shared_mutex> g(state().lock, std::defer_lock);
    while (!g.try_lock()) std::this_thread::yield();
    return state().menu ? state().menu->createNSMenuFromMe() : nullptr;
}

bool KXFontUtils::rescanFonts() {
    load();
    FcInitBringUptoDate();
    if (listedNames(availableFonts()) == modelNames()) return false;
    NotificationCenter::defaultCenter().post(kRegisteredFontsChangedNotification);
    return true;
}
