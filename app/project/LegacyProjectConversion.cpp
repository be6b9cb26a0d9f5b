/*
 * Turns saved projects of two earlier generations into the current layout and writes the result
 * beside the source. The MIDI-channel path walks the whole tree generically, opening archives
 * nested in it, and raises the channel in "src" addresses; the older-generation path rebuilds
 * pages, presets, layers, effects and plug-ins key by key. Both go through convertFile, which
 * settles the target, reads, converts and writes, in that order. A null Value means "nothing to
 * store": item converters return it to have an entry dropped, and setIfAny leaves its key out. The
 * effect library travels down the layer path because composition effects are looked up in it by
 * name.
 */
#include "app/project/LegacyProjectConversion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/assets/AssetMgrVidFX.h"
#include "app/assets/SourceElements.h"
#include "app/control/curves/KXWaveform.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/effects/core/VidFXAssetRef.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/additions/FileAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCPath.h"

namespace legacyproject {

namespace {
// Archives inside archives: deeper ones are kept as they are.
constexpr int kMaxArchiveDepth = 16;
// Layer groups inside groups.
constexpr int kMaxLayerDepth = 64;

// The size test has to come first: this form of std::equal reads b for as long as a lasts. The
// casts matter too, since std::tolower is undefined for a negative char, which bytes outside ASCII
// can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The one run of decimal digits in s: its start and length; nullopt for none or several.
std::optional<std::pair<size_t, size_t>> singleDigitRun(const std::string& s) {
    // For "ch.12" the result is {3, 2}: the run starts at index 3 and is two digits long.
    std::optional<std::pair<size_t, size_t>> run;
    for (size_t i = 0; i < s.size();) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        // A second run makes the text ambiguous, so "ch.1-2" gives nullopt rather than a guess at
        // which number is the channel.
        if (run) return std::nullopt;
        size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        run = std::make_pair(i, j - i);
        i = j;
    }
    return run;
}

// Adds one to a number kept as text, carrying from the right: "3" gives "4", "19" gives "20", "99"
// gives "100". Staying in text keeps leading zeros ("01" gives "02") and means a long run of
// digits can't overflow an integer.
std::string incremented(const std::string& digits) {
    std::string out = digits;
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        // A 9 turns into 0 and the carry moves on to the digit on its left.
        out[i] = '0';
    }
    // Reached when each digit was a 9, so the carry needs a new leading digit.
    return "1" + out;
}

// Declared ahead because convertData and convertValue call each other: data may hold an archive,
// whose content is again a tree of values.
Value convertValue(const Value& value, int archiveDepth);

// Opens an archive, converts what is inside and packs it again. Whatever stops that (too deep, not
// decodable, foreign classes, failed packing) returns the old bytes, so data that can't be
// converted is carried over rather than lost.
Value convertData(const Value& value, int archiveDepth) {
    // The depth counts archives, not dictionaries or arrays. Those met at depths 0 to 15 are
    // opened; one at depth 16 is kept unopened, which bounds the recursion on archives nested in
    // one another.
    if (archiveDepth >= kMaxArchiveDepth) return value;
    bool foreign = false;
    std::optional<Value> decoded = keyedarchive::unarchive(value.asData(), &foreign);
    if (!decoded) return value;
    if (foreign) {
        // Repacking would lose what the foreign classes held, so the whole archive stays as it
        // was, including MIDI addresses that could have been converted.
        KXLog("\tERR: kept archived data naming classes this build does not decode");
        return value;
    }
    Value converted = convertValue(*decoded, archiveDepth + 1);
    // With nothing changed inside, the old bytes are returned, so an archive without MIDI
    // addresses to raise isn't re-encoded for no gain.
    if (converted == *decoded) return value;
    std::optional<Value::Data> again = keyedarchive::archive(converted);
    return again ? Value(std::move(*again)) : value;
}

// The cue list's local presets keep only entries whose snapshot holds cues, without the
// cues' own local presets.
Value trimmedCueListPresets(Value dict) {
    // This refers into dict, so dict must stay unchanged until the loop below is done; that is why
    // the entries are gathered in kept and set only afterwards.
    const Value& presets = std::as_const(dict)["lclPrsts"]["prsts"];
    if (!presets.isArray()) return dict;
    Value::Array kept;
    for (const Value& entry : presets.asArray()) {
        if (!entry["snap"]["cues"].isDictionary()) continue;
        // The entry is copied because the loop sees the old list as const; the cues' local presets
        // are then removed from the copy only.
        Value e = entry;
        e["snap"]["cues"].remove("lclPrsts");
        kept.push_back(std::move(e));
    }
    dict["lclPrsts"].set("prsts", Value(std::move(kept)));
    return dict;
}

// The recursive walk of the MIDI-channel conversion. Arrays and dictionaries are rebuilt, data
// goes to convertData, and other values are returned unchanged. Null members are left out, so an
// array that held nulls comes back shorter and its later elements move up.
Value convertValue(const Value& value, int archiveDepth) {
    if (const Value::Array* a = value.arrayPtr()) {
        Value::Array out;
        out.reserve(a->size());
        for (const Value& v : *a)
            if (Value c = convertValue(v, archiveDepth); !c.isNull()) out.push_back(std::move(c));
        return Value(std::move(out));
    }
    if (value.isDictionary()) {
        // Cue lists are trimmed before the walk goes down, so no work is spent on presets that are
        // about to be dropped.
        const Value source =
            value["kind"].isString() && value["kind"].asString() == "CuesPlugin" ? trimmedCueListPresets(value) : value;
        Value out = Value::dictionary({});
        for (const auto& [key, v] : source.asDictionary())
            if (Value c = convertValue(v, archiveDepth); !c.isNull()) out.set(key, std::move(c));
        // Strings pass through the recursion untouched, and the address is raised here, by the
        // dictionary that owns it, so each one goes up once per run. The conversion isn't
        // repeatable: run over its own output, it would raise the channels again.
        if (const Value& src = std::as_const(out)["src"]; src.isString())
            if (std::optional<std::string> up = midiSourceOneChannelUp(src.asString())) out.set("src", *up);
        return out;
    }
    if (value.isData()) return convertData(value, archiveDepth);
    return value;
}

// Packs a value as archive data. A failure gives null, which setIfAny turns into a missing key.
Value archived(const Value& v) {
    std::optional<Value::Data> data = keyedarchive::archive(v);
    return data ? Value(std::move(*data)) : Value();
}

// Keeps nulls out of the output, so "not present in the old file" stays a missing key instead of
// becoming a stored null.
void setIfAny(Value& dict, const std::string& key, Value v) {
    if (!v.isNull()) dict.set(key, std::move(v));
}

// The old "kxFileType" as the item type of the library.
int64_t mediaType(const Value& clip) {
    // A kind that is no number or isn't listed gives 0, which matches none of the type tests in
    // clipAttributes; such a clip keeps its path but gets no attributes.
    const Value& t = clip["kxFileType"];
    if (!t.isNumber()) return 0;
    switch (t.toInt()) {
        case 0: return 1;
        case 1: return 2;
        // Old kind 2 covers two new types, told apart by the isVideoInput flag: 5 with it, 7
        // without.
        case 2: return clip["isVideoInput"].toBool() ? 5 : 7;
        case 3: return 4;
        case 4:
        case 5: return 6;
        case 6: return 3;
        default: return 0;
    }
}

// Each side has its own default: a width of 800 without a height is paired with 480, a height
// alone with a width of 640.
std::string sizeText(const Value& props, const char* wide, const char* high) {
    const double w = props[wide].isNumber() ? props[wide].toDouble() : 640;
    const double h = props[high].isNumber() ? props[high].toDouble() : 480;
    return "{" + Value(w).toString() + ", " + Value(h).toString() + "}";
}

// Keeps "no string" apart from an empty one: an empty string comes back as a present value, so
// callers that mind must test for it, as compositionModeName does.
std::optional<std::string> stringAt(const Value& v) {
    return v.isString() ? std::optional<std::string>(v.asString()) : std::nullopt;
}

Value popUp(const std::optional<std::string>& name) { return PopUpButtonUIObject::_convertB7MenuItemName(name); }

// Collects the attributes that depend on the media type. mediaPath is both input and output: it
// arrives as the old file path and may be replaced here, so convertClip must call this before it
// uses the path.
Value clipAttributes(const Value& clip, int64_t type, std::string& mediaPath) {
    const Value props = clip["movieProps"].isDictionary() ? clip["movieProps"] : Value::dictionary({});
    Value attributes = Value::dictionary({});
    // A text clip with this flag carries its text in the project, so the text goes into the
    // attributes and the clip points at the built-in text source instead of a file.
    if (type == 4 && props["storeStringWithSetFileFlag"].toBool()) {
        setIfAny(attributes, "TXTString", props["myString"].isString() ? props["myString"] : Value());
        mediaPath = "jexo:/Text/New Text";
    }
    const std::optional<std::string> style = stringAt(props["styleName"]);
    // useStyle governs only the style pop-ups. The named style's own attributes are carried over
    // below even when it is off, as long as a style name is there.
    const bool styled = props["useStyle"].isNumber() && props["useStyle"].toDouble() == 1;
    if (type == 4 && styled) setIfAny(attributes, "TXTStyleControl", popUp(style));
    if (type == 3 && styled) setIfAny(attributes, "IMGStyleControl", IMGSrcElement::_convertB7MenuItemName(style));
    if ((type == 3 || type == 4) && style)
        setIfAny(attributes, "uiBuilderQC",
                 UIBuilder::_convertB7SnapDict(props["QCAttributeSnapshot"][*style]["attributeDicts"]));
    // Type 2 has a single attribute snapshot, without the level of style names that types 3 and 4
    // have.
    if (type == 2)
        setIfAny(attributes, "uiBuilderQC",
                 UIBuilder::_convertB7SnapDict(props["QCAttributeSnapshot"]["attributeDicts"]));
    // The custom size comes from the qtz keys for types 2, 3 and 4 and from the URL keys for type
    // 6. The two type sets don't overlap, so playerSize is written at most once.
    if ((type == 2 || type == 3 || type == 4) && props["useCustomResForQtz"].toBool())
        attributes.set("playerSize", sizeText(props, "qtzHorRes", "qtzVertRes"));
    if (type == 6 && props["useCustomResForURL"].toBool())
        attributes.set("playerSize", sizeText(props, "urlHorRes", "urlVertRes"));
    return attributes;
}

// Converts one slot of a page. A bare number becomes an "<empty>" clip, so the slots after it keep
// their places; anything else that is no dictionary gives null and is dropped by
// convertOlderPages.
Value convertClip(const Value& entry) {
    if (entry.isNumber())
        return Value::dictionary(
            {{"name", "<empty>"}, {"type", int64_t(10)}, {"attribs", archived(Value::dictionary({}))}});
    if (!entry.isDictionary()) return {};
    const int64_t type = mediaType(entry);
    std::string mediaPath = entry["fullPath"].isString() ? entry["fullPath"].asString() : std::string();
    Value attributes = clipAttributes(entry, type, mediaPath);
    Value clip = Value::dictionary({{"type", int64_t(10)}});
    // convertLayerAt builds the same "KXFileClip:/" text from a layer's sourceFileID, and that is
    // how a layer finds its clip again. The two forms must change together.
    if (entry["uniqueFileId"].isNumber())
        clip.set("path", "KXFileClip:/" + std::to_string(entry["uniqueFileId"].toInt()));
    // Tested after clipAttributes has run, so a text clip stored in the project has a path here
    // even if the old entry had none.
    if (!mediaPath.empty()) {
        clip.set("mediaSnap", Value::dictionary({{"type", type}, {"path", mediaPath}}));
        clip.set("mediaPath", mediaPath);
    }
    setIfAny(clip, "name", entry["name"].isString() ? entry["name"] : Value());
    const Value& live = entry["movieProps"]["allowLiveUpdating"];
    // The meaning is turned round: a clip that allowed live updating is unlocked, one that didn't
    // is locked. Without a boolean or integer the key stays out, so no choice is made up.
    if (live.isBool() || live.isInteger()) clip.set("lock", !live.toBool());
    setIfAny(clip, "attribs", archived(attributes));
    return clip;
}

// The settings shared by the canvas and each converted group layer. Size and frame rate are the
// present render defaults, not values of the old project. RndInt is the time of one frame, rounded
// to float precision: 25 frames per second give 0.04.
Value groupSettings() {
    const gfx::Size size = RenderSettings::defaultCanvasSize();
    const double fps = RenderSettings::defaultCanvasFPS();
    return Value::dictionary({{"wide", size.width},
                              {"high", size.height},
                              {"RestWin", true},
                              {"RestContent", true},
                              {"RndInt", double(float(1.0 / fps))}});
}

// Turns an old menu index into its title. Missing, negative and too large indexes give nullopt,
// and so does a fraction: 1.5 can't equal its own integer value, so it names nothing rather than a
// neighbour.
std::optional<std::string> nameAt(const Value& v, std::initializer_list<const char*> names) {
    if (!v.isInteger() && !v.isReal()) return std::nullopt;
    const int64_t i = v.toInt(-1);
    if (i < 0 || size_t(i) >= names.size() || double(i) != v.toDouble()) return std::nullopt;
    return *(names.begin() + i);
}

}  // namespace

// Finds the menu title of an old blend setting. Mode 1, or none, is a plain OpenGL blend: "Add"
// for a missing factor or 772, "Over" for any other. Mode 0 uses a filter: kind 0 takes ciName,
// another number takes qcName. Whatever is left without a usable name, including an unknown mode,
// ends as "OpenGL- Add", so the result is never empty.
std::string compositionModeName(const Value& mode, const Value& factor, const Value& kind, const Value& qcName,
                                const Value& ciName) {
    std::optional<std::string> name;
    if (mode.isNull() || (mode.isNumber() && mode.toDouble() == 1)) {
        name = factor.isNull() || (factor.isNumber() && factor.toDouble() == 772) ? "OpenGL- Add" : "OpenGL- Over";
    } else if (mode.isNumber() && mode.toDouble() == 0) {
        if (kind.isNull())
            name = "OpenGL- Add";
        else if (kind.toDouble() != 0)
            name = stringAt(qcName);
        else
            name = stringAt(ciName);
    }
    return name && !name->empty() ? *name : std::string("OpenGL- Add");
}

// Moves an old speed slider position onto the new rate slider by way of the speed r it stood for.
// Both are logarithmic about a standstill at 0.5, but with different bases. For v = 0.75, r =
// 11^0.5 - 1, about 2.32; then u = ln(3.32) / ln(6), about 0.67, and the result is about 0.83.
double rateFromOldSpeed(double v) {
    const double r = v >= 0.5 ? std::pow(11.0, 2 * (v - 0.5)) - 1 : -(std::pow(11.0, 2 * (0.5 - v)) - 1);
    const double u = r >= 0 ? std::log(1 + r) / std::log(6.0) : -std::log(1 - r) / std::log(6.0);
    // The clamp does real work: v = 1 stood for r = 10, but the new scale ends at r = 5, so the
    // unclamped 1.17 becomes 1. Positions above about 0.87, and likewise below about 0.13, all
    // land on the end of the new slider.
    return double(float(std::clamp(0.5 + 0.5 * u, 0.0, 1.0)));
}

namespace {

// A pop-up of modes, one menu item per old button present; the mode is the second one unless
// a button whose value is 1 chooses its own (the last such wins).
Value modePopUp(const Value& old, std::initializer_list<std::pair<const char*, const char*>> buttons) {
    // At least two pairs are needed, as the default title is read from the second. The default
    // holds even when that button is missing from the old data, so the chosen mode may have no
    // menu item of its own.
    std::string mode = (buttons.begin() + 1)->second;
    Value::Array items;
    for (const auto& [key, title] : buttons) {
        const Value& b = old[key];
        if (b.isNull()) continue;
        Value item = Value::dictionary({{"title", title}});
        setIfAny(item, "receiver", BoolNodeReceiver::_convertB7ButtonSnapDict(b));
        items.push_back(std::move(item));
        if (b["buttonValue"].toInt(0) == 1) mode = title;
    }
    Value p = popUp(mode);
    p.set("menuItemArray", Value(std::move(items)));
    return p;
}

// Rebuilds the movie controls from the old key names. Controls the old dictionary lacks are left
// out, apart from loopMode, which always gets a pop-up.
Value movieControls(const Value& old) {
    Value m = Value::dictionary({});
    m.set("loopMode",
          modePopUp(old, {{"playOnceButton", "Hold"}, {"loopButton", "Loop"}, {"rLoopButton", "Reversing Loop"}}));
    for (const auto& [to, from] : {std::pair{"muteButton", "muteButton"},
                                   {"jumpFwdButton", "nextFrameButton"},
                                   {"jumpBackButton", "prevFrameButton"},
                                   {"resetInBtn", "resetInpointButton"},
                                   {"resetOutBtn", "resetOutpointButton"},
                                   {"setInBtn", "setInpointButton"},
                                   {"setOutBtn", "setOutpointButton"},
                                   {"reverseButton", "reverseSpeedButton"}})
        setIfAny(m, to, ButtonUIObject::_convertB7SnapDict(old[from]));
    // The old control said whether the movie was paused and the new one says whether it plays, so
    // its value is reversed. A converted button without a "val" is stored as it is.
    if (Value play = ButtonUIObject::_convertB7SnapDict(old["pauseToggleControl"]); !play.isNull()) {
        if (play.has("val")) play.set("val", !play["val"].toBool());
        m.set("playPauseButton", std::move(play));
    }
    for (const auto& [to, from] : {std::pair{"jumpTimeSlider", "relJumpSlider"},
                                   {"timeSlider", "timeSlider"},
                                   {"volumeSlider", "volumeSlider"},
                                   {"scratchSlider", "scratchSlider"}})
        setIfAny(m, to, SliderUIObject::_convertB7SnapDict(old[from]));
    // The general slider conversion supplies the rest of the slider, but its value is on the old
    // scale, so it is replaced by one worked out from the raw old value. A missing value counts as
    // 0.5, which rateFromOldSpeed maps to 0.5 again: standstill.
    if (Value rate = SliderUIObject::_convertB7SnapDict(old["speedSlider"]); !rate.isNull()) {
        rate.set("val", rateFromOldSpeed(old["speedSlider"]["value"].toDouble(0.5)));
        rate.set("sliderMode", int64_t(1));
        m.set("rateSlider", std::move(rate));
    }
    return m;
}

// The two scroll sliders are the axes of the old renderPositionElement; the buttons sit directly
// in the dictionary.
Value webControls(const Value& old) {
    Value w = Value::dictionary({});
    setIfAny(w, "backButton", ButtonUIObject::_convertB7SnapDict(old["backButton"]));
    setIfAny(w, "fwdButton", ButtonUIObject::_convertB7SnapDict(old["fwdButton"]));
    setIfAny(w, "hScrollSlider", SliderUIObject::_convertB7SnapDict(old["renderPositionElement"]["xSlider"]));
    setIfAny(w, "vScrollSlider", SliderUIObject::_convertB7SnapDict(old["renderPositionElement"]["ySlider"]));
    return w;
}

// A composition effect names its asset in the effect library (by the file name of its old
// path); without the library or the asset it is left out.
Value convertEffect(const Value& old, const AssetMgrVidFX* library) {
    // Without a name there is nothing to load the effect from, so it gives null and effectChain
    // leaves it out.
    if (!old.isDictionary() || !old["fxNameString"].isString()) return {};
    const Value& loader = old["attributeLoader"];
    Value fx;
    // The presence of attributeDicts tells a composition effect from an image filter. The same
    // test further down picks what UIBuilder converts, so the two must stay in step.
    if (loader.has("attributeDicts")) {
        if (!library) return {};
        // The library knows compositions by file name, so the folder part is cut off:
        // "/Effects/Blur.qtz" is looked up as "Blur.qtz".
        const std::string name = std::filesystem::path(old["fxNameString"].asString()).filename().string();
        Ref<AssetRefVidFXChain> asset = library->assetWithType(VidFXAssetRef::kQuartzComposer, name);
        if (!asset) return {};
        fx = Value::dictionary({{"resourcePath", asset->resourceName().value_or("")}, {"className", "QCFXObject"}});
    } else {
        fx = Value::dictionary({{"resourcePath", old["fxNameString"]}, {"className", "CIFXObject"}});
    }
    if (old["collapsedFlag"].toBool()) fx.set("colps", true);
    setIfAny(fx, "enableButton", ButtonUIObject::_convertB7SnapDict(old["theEffectBypassToggle"]));
    setIfAny(fx, "wetDrySlider", SliderUIObject::_convertB7SnapDict(old["wetDrySlider"]));
    const Value& context = old["wetDryContext"];
    // An effect without a wet/dry context still gets a blend mode, the same "OpenGL- Add" that
    // compositionModeName falls back to.
    fx.set("compModeButton",
           popUp(context.isNull() ? std::string("OpenGL- Add")
                                  : compositionModeName(context["contentsRenderingMode"], context["dFactor"],
                                                        context["compRenderingMode"], context["QCFilterName"],
                                                        context["CIFilterName"])));
    setIfAny(fx, "uiBuilder",
             UIBuilder::_convertB7SnapDict(loader.has("attributeDicts") ? loader["attributeDicts"] : loader));
    return fx;
}

// Converts the effects in order and leaves out those that give null. Missing or malformed input
// still gives a dictionary with an empty itemArray, so callers can store the result without a
// test.
Value effectChain(const Value& effects, const AssetMgrVidFX* library) {
    Value::Array items;
    if (const Value::Array* list = effects.arrayPtr())
        for (const Value& e : *list)
            if (Value c = convertEffect(e, library); !c.isNull()) items.push_back(std::move(c));
    return Value::dictionary({{"itemArray", Value(std::move(items))}});
}

// The effect chain's local presets: each stored snapshot held one old chain under some key,
// now {"fxChain": {"fxChainSnap": the converted chain}} beside what else it held.
Value effectPresets(const Value& old, const AssetMgrVidFX* library) {
    if (!old.isDictionary()) return {};
    Value presets = LocalPresetUIObject::_convertB7SnapDict(old);
    if (Value::Array* list = presets["prsts"].arrayPtr())
        for (Value& preset : *list) {
            // A preset without a snapshot dictionary stays in the list as LocalPresetUIObject
            // converted it; it isn't dropped.
            if (!preset["snap"].isDictionary()) continue;
            Value snap = Value::dictionary({});
            // The new snapshot is built apart and put in place only after the loop, because the
            // loop is still reading the old one.
            for (const auto& [key, v] : std::as_const(preset)["snap"].asDictionary()) {
                // The chain is recognised by being an array, as its key isn't fixed. Should a
                // snapshot hold two arrays, the later one replaces the earlier under fxChain.
                if (v.isArray())
                    snap.set("fxChain", Value::dictionary({{"fxChainSnap", effectChain(v, library)}}));
                else
                    snap.set(key, v);
            }
            preset.set("snap", std::move(snap));
        }
    return presets;
}

// Converts one layer and, for a group, its children through itself. The first layer is at depth 0;
// anything nested deeper than 64 gives null and is left out of its group, which bounds the
// recursion on a malformed file.
Value convertLayerAt(const Value& old, const AssetMgrVidFX* library, int depth) {
    if (!old.isDictionary() || depth > kMaxLayerDepth) return {};
    Value layer = Value::dictionary({});
    setIfAny(layer, "name", old["layerName"].isString() ? old["layerName"] : Value());
    const bool group = old["groupFlag"].toBool();
    layer.set("grp", int64_t(group ? 1 : 0));
    const Value& sourceDict = old["sourceDict"];
    Value player = Value::dictionary({});
    // Refers to the clip by id, in the text form that convertClip gives the clip's own path.
    if (sourceDict["sourceFileID"].isNumber())
        player.set("path", "KXFileClip:/" + std::to_string(sourceDict["sourceFileID"].toInt()));
    // Movie controls may have a dictionary of their own or sit in the general source dictionary;
    // the separate one is preferred where it exists. The web controls below follow the same rule.
    player.set("srcQT",
               Value::dictionary({{"qtSourceController",
                                   movieControls(old.has("movieSourceDict") ? old["movieSourceDict"] : sourceDict)}}));
    player.set("srcWeb", webControls(old.has("webSourceDict") ? old["webSourceDict"] : sourceDict));
    layer.set("SRCCtrlr",
              Value::dictionary({{"filePlayerSnap", std::move(player)}, {"RestContent", true}, {"RestWin", true}}));
    Value composition = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
    setIfAny(composition, "hideButt", ButtonUIObject::_convertB7SnapDict(old["alphaButton"]));
    setIfAny(composition, "opacity", SliderUIObject::_convertB7SnapDict(old["alphaSlider"]));
    // The old position keys keep their names, while xScale and yScale become width and height.
    const Value& size = old["sizeController"];
    for (const auto& [to, from] :
         {std::pair{"xPos", "xPos"}, {"yPos", "yPos"}, {"width", "xScale"}, {"height", "yScale"}})
        setIfAny(composition, to, SliderUIObject::_convertB7SnapDict(size[from]));
    // A layerPosMode of 1 gives "Center". An index outside the list leaves posMode out instead of
    // choosing an entry, and sizeMode below works the same way.
    if (auto pos = nameAt(size["layerPosMode"], {"Offscreen", "Center", "Onscreen"}))
        composition.set("posMode", popUp(pos));
    if (auto fit = nameAt(size["layerSizeMode"], {"Fit", "Fill", "Stretch", "Copy"}))
        composition.set("sizeMode", popUp(fit));
    composition.set("compMode",
                    popUp(compositionModeName(old["groupRenderingMode"], old["dFactor"], old["compRenderingMode"],
                                              old["qcCompFilterName"], old["compFilterName"])));
    layer.set("CmpCtrlr", std::move(composition));
    Value effects = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
    // Set even without old effects: effectChain then supplies an empty chain, so the layer always
    // has its fxChainSnap.
    effects.set("fxChainSnap", effectChain(old["fxChainSnapshot"], library));
    setIfAny(effects, "lclPrsts", effectPresets(old["localPresetView"], library));
    layer.set("FXCtrlr", std::move(effects));
    // Only groups get render settings and children. Children keep their order, those that can't be
    // converted are skipped, and lyrs is left out when none remain.
    if (group) {
        layer.set("GrpCtrlr", groupSettings());
        Value::Array children;
        if (const Value::Array* list = old["layerArray"].arrayPtr())
            for (const Value& child : *list)
                if (Value c = convertLayerAt(child, library, depth + 1); !c.isNull()) children.push_back(std::move(c));
        if (!children.empty()) layer.set("lyrs", Value(std::move(children)));
    }
    return layer;
}

// The components of an old plug-in that it restores, by name (the first of each name).
const Value* component(const Value& old, const char* name, bool restoredOnly = true) {
    // A component counts as restored only if its restore flag is 1; a missing flag reads as 0. The
    // name and the flag are tested together, so a switched-off component is passed over in favour
    // of a later one of the same name. The pointer refers into old and is valid only while old
    // lives unchanged.
    if (const Value::Array* list = old["componentArray"].arrayPtr())
        for (const Value& c : *list)
            if (c["componentName"].isString() && c["componentName"].asString() == name &&
                (!restoredOnly || c["restore"].toInt(0) == 1))
                return &c;
    return nullptr;
}

// The old rate ran from 0 to 1, the new slider has standstill in its middle, so value and limits
// are squeezed into the upper half by 0.5 + 0.5x. The defaults 0, 1 and 0.5 give limits of 0.5 and
// 1 and a value of 0.75. The mode is the one movieControls sets for the movie rate.
Value lfoRate(const Value& slider) {
    Value rate = SliderUIObject::_convertB7SnapDict(slider);
    if (rate.isNull()) return rate;
    rate.set("minEnv", 0.5 + 0.5 * slider["minEnv"].toDouble(0));
    rate.set("maxEnv", 0.5 + 0.5 * slider["maxEnv"].toDouble(1));
    rate.set("val", 0.5 + 0.5 * slider["value"].toDouble(0.5));
    rate.set("sliderMode", int64_t(1));
    return rate;
}

// Writes through a temporary file renamed over the target, so an agreed overwrite never
// leaves half a file in place of the one there.
std::string writeConverted(const std::string& target, const Value& dict) {
    // Returns the target path once it is written and "" on failure. The user has been told of the
    // failure by then, so callers need only pass the empty string on.
    std::string error;
    if (!plist::writeFile(target, dict, plist::Format::XML, &error)) {
        KXLog("\t\terr: could not write the converted project %s: %s", target.c_str(), error.c_str());
        KXRunAlertPanel(
            "Project Conversion Warning",
            "JEXO could not write the converted project file (" + error + "). The old project file is unchanged.",
            "Okay!");
        return {};
    }
    return target;
}

// Checks 1 to 3 of both converters; "" when the conversion stops there.
std::string targetFor(const std::string& source, const std::string& suffix) {
    // The folder is tested before the overwrite question, so nobody is asked to agree to a
    // replacement that couldn't be written anyway.
    const std::string target = convertedPath(source, suffix);
    if (!files::isPathAWritableDirectory(std::filesystem::path(target).parent_path().string())) {
        KXRunAlertPanel("Project Conversion Warning",
                        "JEXO can't write to the folder this project file is in, so it can't open and convert it.  "
                        "Please check the permissions on this folder!",
                        "Okay!");
        return {};
    }
    // The question comes up only for an existing file, and any answer but the default button "Yes"
    // stops the conversion.
    if (files::doesPathExist(target) &&
        KXRunAlertPanel("Project Conversion Warning",
                        "JEXO wants to convert your old project file, but a file already exists at that location- "
                        "are you sure you want to erase it and save the converted project file over it?",
                        "Yes", "No") != kAlertDefaultReturn)
        return {};
    return target;
}

// The frame shared by both converters. The target is settled first, so a refusal costs no reading;
// beforeConverting sees the parsed project before convert runs, which lets it ask questions whose
// answers convert needs. A return of "" means no file was written; a source that can't be read, or
// whose root is no dictionary, gives it without an alert.
std::string convertFile(const std::string& source, const char* suffix,
                        const std::function<Value(const Value&)>& convert,
                        const std::function<void(const Value&)>& beforeConverting = nullptr) {
    const std::string target = targetFor(source, suffix);
    if (target.empty()) return {};
    std::optional<Value> root = plist::readFile(source);
    if (!root || !root->isDictionary()) return {};
    if (beforeConverting) beforeConverting(*root);
    return writeConverted(target, convert(*root));
}
}  // namespace

// Raises the channel in a MIDI address: "/MIDI/Pad 2/ch.3/note" is rebuilt as "/MIDI/Pad
// 2/ch.4/note" and then passed through the OSC path sanitizer. Nullopt means that the text isn't
// such an address and the caller should keep it as it is.
std::optional<std::string> midiSourceOneChannelUp(const std::string& src) {
    if (src.empty() || src[0] != '/') return std::nullopt;
    // The first element stands for the root slash, so real components start at index 1.
    std::vector<std::string> parts{"/"};
    // Splits at the slashes. When none is left, find gives npos and min turns that into the end of
    // the text, so the last component is taken too. Doubled or trailing slashes yield empty
    // pieces, which are skipped.
    for (size_t i = 1; i <= src.size();) {
        const size_t slash = std::min(src.find('/', i), src.size());
        if (slash > i) parts.push_back(src.substr(i, slash - i));
        i = slash + 1;
    }
    // Four parts mean the root and at least three components; anything shorter can't be raised.
    // "MIDI" is accepted in either case.
    if (parts.size() < 4 || !equalsIgnoringCase(parts[1], "MIDI")) return std::nullopt;
    // The channel is the component that says so: device names hold digits too.
    auto channel =
        std::find_if(parts.begin() + 2, parts.end(), [](const std::string& p) { return p.rfind("ch.", 0) == 0; });
    if (channel == parts.end()) return std::nullopt;
    // A channel part without digits, or with two separate numbers, leaves the whole address
    // unchanged.
    std::optional<std::pair<size_t, size_t>> run = singleDigitRun(*channel);
    if (!run) return std::nullopt;
    channel->replace(run->first, run->second, incremented(channel->substr(run->first, run->second)));
    std::string rebuilt;
    // Starts past the root element, as each component brings its own leading slash.
    for (size_t i = 1; i < parts.size(); ++i) rebuilt += "/" + parts[i];
    return osc::stringBySanitizingForOSCPath(rebuilt);
}

Value convertMidiChannelValue(const Value& value) { return convertValue(value, 0); }

// Converts each top-level entry, then stamps the project and renames its keys. The argument is
// taken to be a dictionary, which convertFile has checked for its callers.
Value convertMidiChannelProject(const Value& project) {
    Value out = Value::dictionary({});
    for (const auto& [key, v] : project.asDictionary())
        if (Value c = convertMidiChannelValue(v); !c.isNull()) out.set(key, std::move(c));
    // Set after the loop so that it replaces any pvn copied from the old project.
    out.set("pvn", int64_t(1));
    for (const auto& [from, to] : {std::pair{"prsts", "_prsts"}, {"vidins", "_vidins"}, {"projPages", "_projPages"}})
        if (out.has(from)) {
            // Copied out first, because removing the old key destroys the entry it would be read
            // from.
            Value moved = out[from];
            out.remove(from);
            out.set(to, std::move(moved));
        }
    return out;
}

// Wraps the old pages in one container dictionary. Entries that are no dictionaries are dropped,
// but a page without a name or with no clips is kept, the latter with an empty contents array.
Value convertOlderPages(const Value& setup) {
    Value::Array pages;
    if (const Value::Array* list = setup["pages"].arrayPtr())
        for (const Value& old : *list) {
            if (!old.isDictionary()) continue;
            Value page = Value::dictionary({{"type", int64_t(11)}});
            if (old["name"].isString()) {
                page.set("name", old["name"]);
                // The page's name serves as its path as well.
                page.set("path", old["name"]);
            }
            setIfAny(page, "uniqueID", old["uniqueFileId"].isNumber() ? old["uniqueFileId"] : Value());
            Value::Array clips;
            if (const Value::Array* contents = old["contents"].arrayPtr())
                for (const Value& entry : *contents)
                    if (Value c = convertClip(entry); !c.isNull()) clips.push_back(std::move(c));
            page.set("contents", Value(std::move(clips)));
            pages.push_back(std::move(page));
        }
    return Value::dictionary({{"type", int64_t(12)}, {"contents", Value(std::move(pages))}});
}

Value convertOlderLayer(const Value& layer, const AssetMgrVidFX* library) { return convertLayerAt(layer, library, 0); }

Value convertOlderEffectChain(const Value& effects, const AssetMgrVidFX* library) {
    return effectChain(effects, library);
}

namespace {

Value button(const Value& old) { return ButtonUIObject::_convertB7SnapDict(old); }
Value slider(const Value& old) { return SliderUIObject::_convertB7SnapDict(old); }
Value receiver(const Value& old) { return BoolNodeReceiver::_convertB7ButtonSnapDict(old); }
Value tap(const Value& name) { return KXTapReceive::_convertB7TapName(stringAt(name)); }
// Anything but a dictionary gives null before the converter is called, so callers can hand over a
// missing spline directly.
Value curve(const Value& old) { return old.isDictionary() ? KXWaveform::convertB7SplineDict(old) : Value(); }
Value valueIf(const Value& v) { return v.isNull() ? Value() : v; }

// Starts from fixed choices, with all message switches on, and lets the old plug-in's restored
// components override what they cover.
void convertPreview(const Value& old, Value& plugin) {
    Value view = Value::dictionary({{"selectLayerTab", true},
                                    {"sendJogMsgs", true},
                                    {"sendQCFXMouseMsgs", true},
                                    {"sendQCSrcMouseMsgs", true},
                                    {"sendWebMsgs", true}});
    setIfAny(view, "fpsButtonSnap", popUp("10"));
    if (const Value* c = component(old, "previewed layer")) setIfAny(view, "preview", tap((*c)["lastSelectedName"]));
    // A restored component without a jogScratchButton value switches the jog messages off; without
    // the component they stay on.
    if (const Value* c = component(old, "jog/scratch button"))
        view.set("sendJogMsgs", (*c)["jogScratchButton"].toDouble(0) != 0);
    plugin.set("previewView", std::move(view));
}

// The buttons, the fade time and the two layer menus are read whatever the restore flags say. The
// crossfader, auto-fade and curves belong to components and come over only if those were restored.
void convertMixer(const Value& old, Value& plugin) {
    setIfAny(plugin, "cut", button(old["cutNowButton"]));
    setIfAny(plugin, "fade", button(old["fadeNowButton"]));
    if (Value t = slider(old["fadeTimeSlider"]); !t.isNull())
        plugin.set("opts", Value::dictionary({{"fadeTimeSlider", std::move(t)}}));
    setIfAny(plugin, "LT", tap(old["sourceLayers"]["leftMenuController"]["lastSelectedName"]));
    setIfAny(plugin, "RT", tap(old["sourceLayers"]["rightMenuController"]["lastSelectedName"]));
    // Here the component itself is the slider's snapshot, unlike the others, which hold their
    // controls under keys.
    if (const Value* c = component(old, "crossfader")) setIfAny(plugin, "x", slider(*c));
    if (const Value* c = component(old, "Auto-Fade?")) setIfAny(plugin, "autox", valueIf((*c)["autoFadeButton"]));
    if (const Value* c = component(old, "Fade curves")) {
        setIfAny(plugin, "left", curve((*c)["leftSpline"]));
        setIfAny(plugin, "right", curve((*c)["rightSpline"]));
    }
}

void convertAudioAnalysis(const Value& old, Value& plugin) {
    setIfAny(plugin, "gainSlider", slider(old["gainSlider"]));
    plugin.set("activeChannel", int64_t(0));
    if (const Value* c = component(old, "input settings"))
        setIfAny(plugin, "deviceID", valueIf((*c)["inputDeviceName"]));
    // There are three outcomes: without a restored component the key stays out, with pass-through
    // off the device is "No Play-Thru", and with it on the old device name is taken if there is
    // one.
    if (const Value* c = component(old, "output settings"))
        setIfAny(plugin, "outputDeviceID",
                 (*c)["passThruAudio"].toBool() ? valueIf((*c)["outputDeviceName"]) : Value("No Play-Thru"));
    if (const Value* c = component(old, "master on/off")) setIfAny(plugin, "onOffButton", button(*c));
    if (const Value* c = component(old, "analysis bands")) {
        Value::Array filters;
        for (const Value& band : (*c)["viewSlices"].asArray()) {
            if (!band.isDictionary()) continue;
            // Fills gaps in a band one value at a time: a band that has only a frequency keeps it
            // and gets the default width, name and smoothing.
            auto either = [&](const char* key, Value fallback) { return band.has(key) ? band[key] : fallback; };
            filters.push_back(Value::dictionary({{"width", either("bqBandwidth", int64_t(150))},
                                                 {"frequency", either("bqFreq", int64_t(200))},
                                                 {"nodeName", either("freqText", "tmpName")},
                                                 {"smoothing", either("smoothingFactor", 0.1)},
                                                 {"gain", 1.0}}));
        }
        plugin.set("filtersArray", Value(std::move(filters)));
    }
}

// The controller and its attachment use the same axis settings under different prefixes, so one
// table serves both: "PitchInvert" is read as "nunPitchInvert" and then as "wiiPitchInvert".
void convertWiimote(const Value& old, Value& plugin) {
    setIfAny(plugin, "detect", button(old["detectButton"]));
    static const std::pair<const char*, const char*> kAxes[] = {
        {"pitchHigh", "PitchClipHigh"}, {"pitchLow", "PitchClipLow"}, {"pitchInvert", "PitchInvert"},
        {"pitchOff", "PitchOffset"},    {"rollHigh", "RollClipHigh"}, {"rollLow", "RollClipLow"},
        {"rollInvert", "RollInvert"},   {"rollOffset", "RollOffset"}, {"yawHigh", "YawClipHigh"},
        {"yawLow", "YawClipLow"},       {"yawInvert", "YawInvert"},   {"yawOffset", "YawOffset"},
    };
    for (const auto& [options, prefix] : {std::pair{"chukOptions", "nun"}, {"wiiOptions", "wii"}}) {
        Value o = Value::dictionary({});
        for (const auto& [to, from] : kAxes) setIfAny(o, to, valueIf(old[std::string(prefix) + from]));
        plugin.set(options, std::move(o));
    }
    // Packs the four lights into one number, a bit for each: with led1 and led3 on it is 1 + 4 =
    // 5. This relies on each stored value being 0 or 1.
    if (const Value& leds = old["leds"]; !leds.isNull())
        plugin.set("LED", leds["led1"].toInt(0) + 2 * leds["led2"].toInt(0) + 4 * leds["led3"].toInt(0) +
                              8 * leds["led4"].toInt(0));
}

// A media bin's pop-up of layers or page tabs: the chosen title, a menu item per entry and the
// two receivers that step through them.
Value binPopUp(const std::string& chosen, Value::Array items, const Value& down, const Value& up) {
    Value p = popUp(chosen);
    p.set("menuItemArray", Value(std::move(items)));
    setIfAny(p, "moveDownReceiver", receiver(down));
    setIfAny(p, "moveUpReceiver", receiver(up));
    return p;
}

// Fills triggerView first, gathering the layer and page menu items on the way, and uses them at
// the end for the two pop-ups.
void convertMediaBin(const Value& old, Value& plugin) {
    plugin.set("isEditable", true);
    const Value& grid = old["gridView"];
    const Value& triggers = old["triggerListenersController"];
    const Value& layers = old["layerController"];
    const Value& tabs = old["pageTabsView"]["pageTabsArray"];
    Value view = Value::dictionary({});
    // A stored column count means a fixed grid, so automatic sizing is switched off with it.
    // Without a count neither key is written.
    if (grid["numberOfColumns"].isNumber()) {
        view.set("columns", grid["numberOfColumns"].toInt());
        view.set("autoSize", false);
    }
    setIfAny(view, "drawReceiverTitles", valueIf(grid["showShortcutNamesButton"]));
    if (grid["showFileNamesButton"].isNumber())
        view.set("displayMode", int64_t(grid["showFileNamesButton"].toDouble() != 0 ? 2 : 0));
    Value::Array rows;
    for (const Value& item : triggers["itemArray"].asArray()) {
        if (!item.isDictionary()) continue;
        // Works on a copy so that triggerMode can be forced to 0 before the receiver is converted;
        // the row's old mode isn't carried over.
        Value row = item;
        row.set("triggerMode", int64_t(0));
        if (Value r = receiver(row); !r.isNull()) rows.push_back(std::move(r));
    }
    view.set("triggerRowReceivers", Value(std::move(rows)));
    setIfAny(view, "stopOnNoteOff", valueIf(triggers["ejectOnNoteOffButton"]));
    for (const char* key : {"playNextButton", "playPrevButton", "playRandButton"})
        setIfAny(view, key, button(triggers[key]));
    setIfAny(view, "transposeDownReceiver", receiver(triggers["rowDownButton"]));
    setIfAny(view, "transposeUpReceiver", receiver(triggers["rowUputton"]));
    view.set("autoAddLayers", true);
    setIfAny(view, "voiceMode", valueIf(layers["cycleModeButton"]));
    Value::Array layerEntries, layerItems;
    const Value::Array& queue = layers["layerQueueArray"].asArray();
    for (const Value& l : queue) {
        if (!l.isDictionary()) continue;
        Value e = Value::dictionary({});
        setIfAny(e, "active", valueIf(l["active"]));
        setIfAny(e, "itemName", valueIf(l["layerName"]));
        layerEntries.push_back(std::move(e));
        // Each layer dictionary becomes an entry of layersArray, but only those with a superSnap
        // get a menu item, so the two lists may differ in length.
        if (l.has("superSnap")) {
            Value item = Value::dictionary({});
            setIfAny(item, "receiver", receiver(l["superSnap"]));
            setIfAny(item, "title", valueIf(l["layerName"]));
            layerItems.push_back(std::move(item));
        }
    }
    view.set("layersArray", Value(std::move(layerEntries)));
    view.set("autoAddPages", true);
    Value::Array pages, pageItems;
    // Collects the hidden pages only: "PageVisible-7" with the value 0 becomes an inactive page
    // with the id 7. Keys with a true value are skipped because visible pages come from the tabs
    // below. Hidden pages therefore stand before the visible ones in pagesArray.
    for (const auto& [key, v] : old["pageSettingsDict"].asDictionary()) {
        static const std::string kPrefix = "PageVisible-";
        if (key.rfind(kPrefix, 0) != 0 || !v.isNumber() || v.toBool()) continue;
        const std::string id = key.substr(kPrefix.size());
        char* end = nullptr;
        const long long n = std::strtoll(id.c_str(), &end, 10);
        // The id must be a whole decimal number. "7a" leaves end on the "a" and is skipped; an
        // empty id needs its own test, as end then already points at the terminator.
        if (id.empty() || *end) continue;
        pages.push_back(Value::dictionary({{"active", v}, {"uniqueID", int64_t(n)}}));
    }
    std::string chosenPage;
    for (const Value& tab : tabs.asArray()) {
        if (!tab.isDictionary()) continue;
        Value page = Value::dictionary({{"active", true}});
        setIfAny(page, "uniqueID", valueIf(tab["pageId"]));
        pages.push_back(std::move(page));
        const Value& super = tab["superSnap"];
        Value item = Value::dictionary({});
        setIfAny(item, "receiver", receiver(super));
        setIfAny(item, "title", valueIf(super["title"]));
        pageItems.push_back(std::move(item));
        // The null test keeps a project without a current page from choosing a tab. If no tab
        // matches, the pop-up's title stays empty.
        if (!old["currentPageId"].isNull() && tab["pageId"] == old["currentPageId"] && super["title"].isString())
            chosenPage = super["title"].asString();
    }
    view.set("pagesArray", Value(std::move(pages)));
    plugin.set("triggerView", std::move(view));
    // The row indexes the old queue with its skipped entries still in place, so it is looked up
    // there and not in layerEntries. A row outside the queue leaves the title empty.
    const int64_t next = layers["nextTriggerRow"].toInt(0);
    // One branch makes a temporary, so the whole expression gives a value of its own, whose life
    // the reference extends to the end of the function.
    const Value& nextLayer = next >= 0 && size_t(next) < queue.size() ? queue[size_t(next)]["layerName"] : Value();
    plugin.set("layersButton", binPopUp(nextLayer.isString() ? nextLayer.asString() : std::string(),
                                        std::move(layerItems), layers["nextLayerButton"], layers["prevLayerButton"]));
    plugin.set("pagesButton",
               binPopUp(chosenPage, std::move(pageItems), triggers["nextPageButton"], triggers["prevPageButton"]));
}

// The old wave types as the curve types of the LFO, with their names.
std::pair<int64_t, const char*> waveType(const Value& old) {
    // A missing type is read as 3, which falls to the default like any unknown number and gives a
    // sine. Old types 5 and 6 both become "Random".
    switch (old.isNumber() ? old.toInt() : 3) {
        case 0: return {5, "Square"};
        case 1: return {2, "Ramp"};
        case 2: return {6, "Triangle"};
        case 4: return {4, "Cosine"};
        case 5:
        case 6: return {7, "Random"};
        default: return {3, "Sine"};
    }
}

// "Loop" stands second, so it is the mode when no old button is on.
Value loopModePopUp(const Value& old) {
    return modePopUp(
        old,
        {{"loopModeStopButton", "Once"}, {"loopModeLoopButton", "Loop"}, {"loopModeRLoopButton", "Reversing Loop"}});
}

// Serves two old plug-ins. The oscillator has transport buttons, a loop mode and a drawn curve;
// the other has only a choice of wave types. The clock and duration settings are the same fixed
// values for both.
void convertLFO(const Value& old, bool oscillator, Value& plugin) {
    plugin.set("timeMode", int64_t(1));
    plugin.set("clockTimeReceiverName", "Clock 1");
    plugin.set("durationInSeconds", 1.0);
    plugin.set("durationInMeasures", 1.0);
    if (const Value* c = component(old, "slider settings"))
        setIfAny(plugin, "rateSlider", lfoRate((*c)["frequencySlider"]));
    if (oscillator) {
        for (const auto& [to, from] : {std::pair{"reverseButton", "flipDirectionButton"},
                                       {"pauseButton", "pauseButton"},
                                       {"syncButton", "resyncWithClockButton"}})
            setIfAny(plugin, to, button(old[from]));
        plugin.set("loopModeButton", loopModePopUp(old));
    }
    if (const Value* c = component(old, "wave settings")) {
        Value wave;
        // The oscillator's own spline is carried over as "Bezier"; otherwise a standard curve is
        // made from the wave type and given its name. An oscillator without a usable spline gets
        // no waveformsArray.
        if (oscillator) {
            wave = curve((*c)["theSpline"]);
            if (!wave.isNull()) wave.set("nodeName", "Bezier");
        } else {
            const auto [type, name] = waveType((*c)["waveType"]);
            wave = KXWaveform::convertB7WaveformType(type);
            wave.set("nodeName", name);
        }
        if (!wave.isNull()) plugin.set("waveformsArray", Value::array({std::move(wave)}));
    }
}

// First sets the transport up from the old buttons and fixed defaults, then lays the converted
// local preset over it. The order matters: where both have a key, the preset's value wins.
void convertStepSequencer(const Value& old, Value& plugin) {
    Value transport = Value::dictionary({});
    setIfAny(transport, "syncButton", button(old["syncButton"]));
    setIfAny(transport, "pauseButton", button(old["pauseButton"]));
    setIfAny(transport, "reverseButton", button(old["flipDirectionButton"]));
    setIfAny(transport, "clockPickerPUB", popUp("Clock 1"));
    transport.set("desiredClockReceiverName", "Clock 1");
    transport.set("quantizeButton", Value::dictionary({{"val", true}}));
    transport.set("loopModePUB", loopModePopUp(old));
    Value controller = Value::dictionary({});
    if (const Value sequence = StepSequencer::convertB7LocalPresetSnapDict(old["localPreset"]); !sequence.isNull()) {
        for (const auto& [key, v] : sequence["sequencerController"].asDictionary()) controller.set(key, v);
        for (const auto& [key, v] : sequence["transportControls"].asDictionary()) transport.set(key, v);
    }
    plugin.set("transportControls", std::move(transport));
    plugin.set("sequencerController", std::move(controller));
    if (!old["localPresetView"].isDictionary()) return;
    Value presets = LocalPresetUIObject::_convertB7SnapDict(old["localPresetView"]);
    if (Value::Array* list = presets["prsts"].arrayPtr())
        for (Value& preset : *list) {
            if (!preset["snap"].isDictionary()) continue;
            Value snap = preset["snap"];
            // The sequence is converted from the preset's own snapshot, so the copy may be
            // altered. The two old keys are then removed from the copy, as their content now lives
            // under seq.
            setIfAny(snap, "seq", StepSequencer::convertB7LocalPresetSnapDict(std::as_const(preset)["snap"]));
            snap.remove("sequencerController");
            snap.remove("transportControls");
            preset.set("snap", std::move(snap));
        }
    plugin.set("lclPrsts", std::move(presets));
}

}  // namespace

// Converts one plug-in. Without a name and a window title it gives null and is dropped from the
// preset; a kind missing from the table gives a dictionary with just the two restore flags.
Value convertOlderPlugin(const Value& old) {
    const Value& super = old["superSnap"];
    if (!super["name"].isString() || !super["windowTitle"].isString()) return {};
    Value plugin = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
    // The first name is the old kind, the second the new one. "Waveform" and "Oscillator" share
    // one new kind, so the old name must still be at hand when convertLFO is called.
    static const std::pair<const char*, const char*> kKinds[] = {
        {"PreviewWindow", "Preview"},
        {"TwoChannelMixer", "TwoChannelMixer"},
        {"AudioAnalysis", "AudioAnalysisPlugin"},
        {"WiiMote", "WiiMote"},
        {"Sticky", "StickyPlugin"},
        {"MediaBin", "MediaBrowser"},
        {"Waveform", "LFOPlugin"},
        {"Oscillator", "LFOPlugin"},
        {"StepSequencer", "StepSequencer"},
    };
    const std::string& kind = super["name"].asString();
    auto known = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return kind == k.first; });
    if (known == std::end(kKinds)) return plugin;
    plugin.set("kind", known->second);
    plugin.set("name", super["windowTitle"]);
    if (kind == "Sticky") {
        plugin.set("isEditable", true);
        // The text is taken from the first component, whatever its name or restore flag.
        if (const Value::Array* list = old["componentArray"].arrayPtr(); list && !list->empty())
            setIfAny(plugin, "string",
                     list->front()["stickyString"].isString() ? list->front()["stickyString"] : Value());
    } else if (kind == "Waveform" || kind == "Oscillator") {
        convertLFO(old, kind == "Oscillator", plugin);
    } else if (kind == "PreviewWindow") {
        convertPreview(old, plugin);
    } else if (kind == "TwoChannelMixer") {
        convertMixer(old, plugin);
    } else if (kind == "AudioAnalysis") {
        convertAudioAnalysis(old, plugin);
    } else if (kind == "WiiMote") {
        convertWiimote(old, plugin);
    } else if (kind == "MediaBin") {
        convertMediaBin(old, plugin);
    } else if (kind == "StepSequencer") {
        convertStepSequencer(old, plugin);
    }
    return plugin;
}

// Builds a preset from two separately archived parts, the layer tree and the plug-in list. If one
// can't be archived, its key is left out and the other is still stored.
Value convertOlderPreset(const Value& old, const AssetMgrVidFX* library) {
    if (!old.isDictionary()) return {};
    Value preset = Value::dictionary({});
    setIfAny(preset, "name", old["KXPMNameKey"].isString() ? old["KXPMNameKey"] : Value());
    Value::Array layers;
    if (const Value::Array* list = old["compositorSnapshot"]["layerSnapArray"].arrayPtr())
        for (const Value& l : *list)
            if (Value c = convertOlderLayer(l, library); !c.isNull()) layers.push_back(std::move(c));
    // The old layer list had no root, so a canvas group is put above it with the master fader
    // fully up. Its render settings are the same defaults that converted groups get.
    const Value canvas = Value::dictionary({{"grp", int64_t(1)},
                                            {"name", "Canvas/Main Output"},
                                            {"RestLayers", int64_t(1)},
                                            {"masterFader", Value::dictionary({{"val", 1.0}})},
                                            {"GrpCtrlr", groupSettings()},
                                            {"lyrs", Value(std::move(layers))}});
    setIfAny(preset, "_layersSnapData", archived(canvas));
    // convertLFO and convertStepSequencer tie their plug-ins to a clock named "Clock 1". The old
    // project has none, so each converted preset is given this one; the name has to stay the same
    // in all three places.
    const Value clock = Value::dictionary({{"RestContent", true},
                                           {"RestWin", true},
                                           {"beatsPerMeasure", int64_t(4)},
                                           {"displayTimeMode", int64_t(0)},
                                           {"divisions", int64_t(2)},
                                           {"kind", "ClockPlugin"},
                                           {"measureDuration", int64_t(2)},
                                           {"mode", int64_t(0)},
                                           {"name", "Clock 1"}});
    const Value note = Value::dictionary(
        {{"RestContent", true},
         {"RestWin", true},
         {"isEditable", false},
         {"kind", "StickyPlugin"},
         {"name", "B7 -> B8 preset conversion complete!"},
         {"string",
          "\r\rWelcome to the new series of JEXO! Most of your project, including this preset, was "
          "converted and is open now. Window positions and layouts were not converted, so you may want "
          "to arrange your windows again. The video tutorials in the Help menu show what is new."},
         {"tabSnap", Value::dictionary({{"src", "/<No Src Chosen>"}})},
         {"tbIndx", int64_t(0)},
         {"tbSlctd", true},
         {"wind", Value::dictionary({{"frm", "{{600, 600}, {500, 200}}"}})}});
    Value::Array list;
    if (const Value::Array* oldPlugins = old["PMSnapshot"].arrayPtr())
        for (const Value& p : *oldPlugins)
            if (Value c = convertOlderPlugin(p); !c.isNull()) list.push_back(std::move(c));
    // Appended last, so the clock and the note are there even if the old preset had no plug-ins.
    list.push_back(clock);
    list.push_back(note);
    const Value plugins = Value::dictionary({{"RestPlugins", int64_t(1)}, {"snapArray", Value(std::move(list))}});
    setIfAny(preset, "_pluginsSnapData", archived(plugins));
    return preset;
}

// Carries over pages and presets only; saved layer chains go into the effect library through
// convertOlderChains. The keys written here are those that convertMidiChannelProject renames to
// their underscored forms.
Value convertOlderProject(const Value& project, const AssetMgrVidFX* library) {
    Value out = Value::dictionary({});
    out.set("projPages", convertOlderPages(project["pageControllerSetup"]));
    Value::Array presets;
    if (const Value::Array* list = project["presets"].arrayPtr())
        for (const Value& p : *list)
            if (Value c = convertOlderPreset(p, library); !c.isNull()) presets.push_back(std::move(c));
    out.set("prsts", Value::dictionary({{"prsts", Value(std::move(presets))}, {"rowHeight", int64_t(15)}}));
    return out;
}

// Keeps the folder and replaces only the last extension: with the suffix " new",
// "/Shows/Tour.v2.old" becomes "/Shows/Tour.v2 new.jexo5".
std::string convertedPath(const std::string& source, const std::string& suffix) {
    const std::filesystem::path p(source);
    return (p.parent_path() / (p.stem().string() + suffix + ".jexo5")).string();
}

std::string convertMidiChannelFile(const std::string& source) {
    return convertFile(source, kMidiChannelSuffix, convertMidiChannelProject);
}

// Stores old saved chains as assets of the library and gathers them in one favourite. With no
// chains it returns before touching the library, so no empty favourite is made and nothing is
// saved.
void convertOlderChains(const Value& chains, AssetMgrVidFX& library) {
    const Value::Array* list = chains.arrayPtr();
    if (!list || list->empty()) return;
    using Favorite = AssetMgrVidFX::Favorite;
    // Looked up first, so that a later conversion adds to the same favourite instead of making a
    // second one.
    Ref<Favorite> favorite = library.favoriteNamed(kConvertedChainsFavorite);
    if (!favorite) {
        favorite = Favorite::make();
        favorite->setName(std::string(kConvertedChainsFavorite));
        library.favorites()->lockAddObject(favorite);
        library.favorites()->lockSortUsingComparator(
            [](const Ref<Favorite>& a, const Ref<Favorite>& b) { return a->nameCompare(*b); });
    }
    auto byName = [](const Ref<AssetRefVidFXChain>& a, const Ref<AssetRefVidFXChain>& b) { return a->nameCompare(*b); };
    for (const Value& old : *list) {
        if (!old["KXPMNameKey"].isString()) continue;
        const std::string name = old["KXPMNameKey"].asString();
        // An asset already found under this name is reused and its content replaced below, which
        // is the overwriting that the question in convertOlderFile warns of.
        Ref<AssetRefVidFXChain> asset = library.assetWithType(AssetRefVidFXChain::kSavedChainType, name);
        if (!asset) {
            asset = AssetRefVidFXChain::createWithType(AssetRefVidFXChain::kSavedChainType);
            asset->setDeletable(true);
            asset->setName(library.getUniqueChainNameBasedOnString(name).value_or(name));
            library.rawAssets()->lockAddObject(asset);
            library.rawAssets()->lockSortUsingComparator(byName);
        }
        // Without a snapshot array a reused asset keeps its content, but it still joins the
        // favourite.
        if (old["snapshot"].isArray()) asset->setAssetSnapDict(effectChain(old["snapshot"], &library));
        // Tested by identity, so a chain that is reused or listed twice appears in the favourite
        // only once.
        if (!favorite->lockContainsIdenticalPtr(asset)) favorite->lockAddObject(asset);
        favorite->lockSortUsingComparator(byName);
    }
    // Saved once, after all chains are in, rather than for each asset.
    library.saveLib();
}

std::string convertOlderFile(const std::string& source, AssetMgrVidFX* library) {
    // Links the two functions below: the second sets it from the user's answer, and the first
    // reads it. That works because convertFile calls the second one before the first and both
    // before it returns, while this variable still exists.
    bool chains = false;
    return convertFile(
        source, kOlderGenerationSuffix,
        [&](const Value& project) {
            // Holds a reference for the whole conversion, since target is only a plain pointer.
            // The main library is fetched only if the caller gave none; with neither, chains are
            // skipped and composition effects are left out.
            Ref<AssetMgrVidFX> main = library ? nullptr : AssetMgrVidFX::mainInstance();
            AssetMgrVidFX* target = library ? library : main.get();
            if (chains && target) convertOlderChains(project["layerChainManagerSnapshot"], *target);
            return convertOlderProject(project, target);
        },
        [&](const Value& project) {
            // Asked only of a file that holds saved chains.
            const Value::Array* saved = project["layerChainManagerSnapshot"].arrayPtr();
            if (!saved || saved->empty()) return;
            // "No" is the default button, so only the alternate one, "Convert them!", lets the
            // library be changed.
            chains = KXRunAlertPanel("Convert Layer Chains to Assets?",
                                     "This project file contains saved layer chains- global resources created with "
                                     "the old version of JEXO.\r\rWould you like to convert them to assets in the new "
                                     "version of JEXO?  This may overwrite assets you've already made or modified in "
                                     "the new version- you should probably only do this once!",
                                     "No", "Convert them!") == kAlertAlternateReturn;
        });
}

}  // namespace legacyproject
