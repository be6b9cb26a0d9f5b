/*
 * Filters stored button colours by kind and merges what passes into a colour dictionary.
 * loadStoredColors() unarchives the "colors" default and hands its button section to
 * checkedStoredColors(), which walks selection, then sync state, then single entries, and picks
 * the test for each from its key. The version step comes last, so its default "sync" sets win over
 * stored ones.
 */
#include "app/uiobjects/button/ButtonColors.h"

#include <cmath>
#include <string>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Log.h"

namespace buttoncolors {
namespace {

constexpr const char* kOp = "+[ButtonUIObject initialize]";

bool isColorKey(const std::string& key) { return key.ends_with("Color") || key == "presetFill"; }
bool isTextKey(const std::string& key) { return key.ends_with("Attribs"); }
bool isNumberKey(const std::string& key) { return key == "radius" || key == "strokeWidth"; }

// A boolean is refused even if it counts as a number, and the NAN fallback makes a failed
// conversion fail the finite test too.
bool finiteNumber(const Value& v) { return v.isNumber() && !v.isBool() && std::isfinite(v.toDouble(NAN)); }

// Text attributes: a dictionary holding a colour under "NSColor" and/or a font under "NSFont".
bool textAttribsOK(const Value& v) {
    // An empty dictionary is refused, and one unknown key or wrong value rejects the whole set of
    // attributes, not just that entry.
    if (!v.isDictionary() || v.size() == 0) return false;
    for (const auto& [key, entry] : v.asDictionary()) {
        if (key == "NSColor" && keyedarchive::isColorValue(entry)) continue;
        if (key == "NSFont" && keyedarchive::isFontValue(entry)) continue;
        return false;
    }
    return true;
}

bool entryOK(const std::string& key, const Value& v) {
    if (isColorKey(key)) return keyedarchive::isColorValue(v);
    if (isTextKey(key)) return textAttribsOK(v);
    if (isNumberKey(key)) return finiteNumber(v) && v.toDouble() >= 0;
    // A key that fits none of the three groups is refused whatever its value.
    return false;
}

void logBad(const std::string& where) {
    KXLog("\t\terr: stored button colour %s is not usable, default kept, %s", where.c_str(), kOp);
}

}  // namespace

Value checkedStoredColors(const Value& stored) {
    Value out = Value::dictionary();
    if (!stored.isDictionary()) {
        if (!stored.isNull()) logBad("buttonColorDict");
        return out;
    }
    // Only the two known names are looked up at each level, so other keys there are dropped
    // without a log line. A null part counts as simply not stored and is skipped silently.
    for (const char* selection : {"selected", "unselected"}) {
        const Value& half = stored[selection];
        if (half.isNull()) continue;
        if (!half.isDictionary()) {
            logBad(selection);
            continue;
        }
        Value checkedHalf = Value::dictionary();
        for (const char* sync : {"sync", "unsync"}) {
            const Value& set = half[sync];
            const std::string where = std::string(selection) + "/" + sync;
            if (set.isNull()) continue;
            if (!set.isDictionary()) {
                logBad(where);
                continue;
            }
            Value checked = Value::dictionary();
            for (const auto& [key, v] : set.asDictionary()) {
                // Entries are judged one by one. A "radius" of -1 is logged as
                // "selected/sync/radius" while its neighbours are still copied.
                if (entryOK(key, v))
                    checked.set(key, v);
                else
                    logBad(where + "/" + key);
            }
            checkedHalf.set(sync, checked);
        }
        out.set(selection, checkedHalf);
    }
    return out;
}

void loadStoredColors(const UserDefaults& defaults, ColorDict& dict) {
    const Value stored = defaults.objectForKey("colors");
    if (!stored.isNull()) {
        // The archive decoder makes only property-list kinds, colours and fonts; objects of
        // other classes come out missing.
        auto colors = keyedarchive::unarchiveStored(stored);
        if (colors && colors->isDictionary() && colors->has("buttonColorDict"))
            dict.mergeStoredTheme(checkedStoredColors((*colors)["buttonColorDict"]));
    }
    const Value version = defaults.objectForKey("colorVersion");
    // A missing version counts as older than 1.
    if (version.isNull() || version.toDouble(0) < 1.0) {
        Value fresh = buttontheme::defaultColors();
        // With "unsync" taken out, the merge below carries only "sync" sets, so the stored
        // "unsync" colours merged above survive.
        fresh["selected"].remove("unsync");
        fresh["unselected"].remove("unsync");
        dict.mergeStoredTheme(fresh);
    }
}

}  // namespace buttoncolors
