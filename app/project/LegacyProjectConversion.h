#pragma once
// Older project files opened as converted copies beside them; the source is never changed.
// - A "jexo5" file without "pvn" numbered its MIDI channels from 0: "<name>-updated.jexo5"
//   has every MIDI source one channel up, "pvn" 1 and the sections under their current keys.
// - A file of the previous generation ("jexo") becomes "<name>-b8.jexo5": its media pages
//   (clips with their text and image styles, panel settings and render sizes) and its
//   workspace presets (their layers' sources, movie and web controls, composition, effects
//   with their panels and the effect chain's local presets; their plug-ins of every kind the
//   new version has, then a clock and a note), and, when the user agrees, its saved layer
//   chains as chain assets. Its copy has no "pvn" yet, so it is then converted as above.
// The readers take any property list: missing or mistyped values are skipped key by key,
// keyed-archive data decodes through the strict decoder (data that does not decode, or that
// names classes the decoder does not make, is kept as it was), and nesting is bounded. The
// copies are written through a temporary file renamed over the target. Main thread (the
// alerts); the pure conversions on any thread.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class AssetMgrVidFX;

namespace legacyproject {

inline constexpr const char* kMidiChannelSuffix = "-updated";
inline constexpr const char* kOlderGenerationSuffix = "-b8";

// "/MIDI/<device>/ch. N/..." with the one run of digits of the "ch." component one higher;
// nullopt for any other path (fewer than four components, not under "/MIDI", no "ch."
// component or one with more or fewer than one run of digits).
std::optional<std::string> midiSourceOneChannelUp(const std::string& src);

// The value rules, depth-first: arrays and dictionaries rebuilt, MIDI "src" paths one channel
// up, the cue list's local presets trimmed, keyed archives converted inside.
Value convertMidiChannelValue(const Value& value);
// A whole "jexo5" dictionary without "pvn".
Value convertMidiChannelProject(const Value& project);

// The old page list ("pageControllerSetup") as a media-page list snapshot.
Value convertOlderPages(const Value& pageControllerSetup);
// The conversions below look composition effects up in the effect library; without one they
// are left out.
// One old workspace preset as a workspace preset snapshot.
Value convertOlderPreset(const Value& preset, const AssetMgrVidFX* library = nullptr);
// One old layer as a layer snapshot (groups with their layers).
Value convertOlderLayer(const Value& layer, const AssetMgrVidFX* library = nullptr);
// An old effect chain: {"itemArray": its effects}.
Value convertOlderEffectChain(const Value& effects, const AssetMgrVidFX* library = nullptr);
// One old plug-in; null without "superSnap" "name" and "windowTitle".
Value convertOlderPlugin(const Value& plugin);
// The composition mode an old mode, blend factor, kind and filter names stand for.
std::string compositionModeName(const Value& mode, const Value& factor, const Value& kind, const Value& qcName,
                                const Value& ciName);
// The new rate slider's position for an old speed position (0.5: normal speed), 0 to 1.
double rateFromOldSpeed(double speed);
// A whole previous-generation dictionary: only "projPages" and "prsts".
Value convertOlderProject(const Value& project, const AssetMgrVidFX* library = nullptr);

inline constexpr const char* kConvertedChainsFavorite = "converted from b7";
// The old saved layer chains ("layerChainManagerSnapshot") as saved-chain assets of the
// library, each named as before (an existing chain of that name is overwritten) and listed
// once in the "converted from b7" favourite; the library is saved after.
void convertOlderChains(const Value& chains, AssetMgrVidFX& library);

// "<folder>/<name without extension><suffix>.jexo5".
std::string convertedPath(const std::string& source, const std::string& suffix);
// The file converters: the copy's path, or "" (after an alert for an unwritable folder, a
// declined overwrite or a failed write; silently for an unreadable source).
std::string convertMidiChannelFile(const std::string& source);
// The previous generation's converter first asks whether the saved layer chains become assets
// of the library (the main library when none is given).
std::string convertOlderFile(const std::string& source, AssetMgrVidFX* library = nullptr);

}  // namespace legacyproject
