#include "app/project/LegacyProjectConversion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/assets/AssetMgrVidFX.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/additions/FileAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/render/services/RenderSettings.h"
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

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The one run of decimal digits in s: its start and length; nullopt for none or several.
std::optional<std::pair<size_t, size_t>> singleDigitRun(const std::string& s) {
    std::optional<std::pair<size_t, size_t>> run;
    for (size_t i = 0; i < s.size();) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (run) return std::nullopt;
        size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        run = std::make_pair(i, j - i);
        i = j;
    }
    return run;
}

std::string incremented(const std::string& digits) {
    std::string out = digits;
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i] != '9') {
            ++out[i];
            return out;
        }
        out[i] = '0';
    }
    return "1" + out;
}

Value convertValue(const Value& value, int archiveDepth);

Value convertData(const Value& value, int archiveDepth) {
    if (archiveDepth >= kMaxArchiveDepth) return value;
    bool foreign = false;
    std::optional<Value> decoded = keyedarchive::unarchive(value.asData(), &foreign);
    if (!decoded) return value;
    if (foreign) {
        KXLog("\tERR: kept archived data naming classes this build does not decode");
        return value;
    }
    Value converted = convertValue(*decoded, archiveDepth + 1);
    if (converted == *decoded) return value;
    std::optional<Value::Data> again = keyedarchive::archive(converted);
    return again ? Value(std::move(*again)) : value;
}

// The cue list's local presets keep only entries whose snapshot holds cues, without the
// cues' own local presets.
Value trimmedCueListPresets(Value dict) {
    const Value& presets = std::as_const(dict)["lclPrsts"]["prsts"];
    if (!presets.isArray()) return dict;
    Value::Array kept;
    for (const Value& entry : presets.asArray()) {
        if (!entry["snap"]["cues"].isDictionary()) continue;
        Value e = entry;
        e["snap"]["cues"].remove("lclPrsts");
        kept.push_back(std::move(e));
    }
    dict["lclPrsts"].set("prsts", Value(std::move(kept)));
    return dict;
}

Value convertValue(const Value& value, int archiveDepth) {
    if (const Value::Array* a = value.arrayPtr()) {
        Value::Array out;
        out.reserve(a->size());
        for (const Value& v : *a)
            if (Value c = convertValue(v, archiveDepth); !c.isNull()) out.push_back(std::move(c));
        return Value(std::move(out));
    }
    if (value.isDictionary()) {
        const Value source =
            value["kind"].isString() && value["kind"].asString() == "CuesPlugin" ? trimmedCueListPresets(value) : value;
        Value out = Value::dictionary({});
        for (const auto& [key, v] : source.asDictionary())
            if (Value c = convertValue(v, archiveDepth); !c.isNull()) out.set(key, std::move(c));
        if (const Value& src = std::as_const(out)["src"]; src.isString())
            if (std::optional<std::string> up = midiSourceOneChannelUp(src.asString())) out.set("src", *up);
        return out;
    }
    if (value.isData()) return convertData(value, archiveDepth);
    return value;
}

Value archived(const Value& v) {
    std::optional<Value::Data> data = keyedarchive::archive(v);
    return data ? Value(std::move(*data)) : Value();
}

void setIfAny(Value& dict, const std::string& key, Value v) {
    if (!v.isNull()) dict.set(key, std::move(v));
}

// The old "kxFileType" as the item type of the library.
int64_t mediaType(const Value& clip) {
    const Value& t = clip["kxFileType"];
    if (!t.isNumber()) return 0;
    switch (t.toInt()) {
        case 0: return 1;
        case 1: return 2;
        case 2: return clip["isVideoInput"].toBool() ? 5 : 7;
        case 3: return 4;
        case 4:
        case 5: return 6;
        case 6: return 3;
        default: return 0;
    }
}

std::string sizeText(const Value& props, const char* wide, const char* high) {
    const double w = props[wide].isNumber() ? props[wide].toDouble() : 640;
    const double h = props[high].isNumber() ? props[high].toDouble() : 480;
    return "{" + Value(w).toString() + ", " + Value(h).toString() + "}";
}

Value clipAttributes(const Value& clip, int64_t type, std::string& mediaPath) {
    const Value props = clip["movieProps"].isDictionary() ? clip["movieProps"] : Value::dictionary({});
    Value attributes = Value::dictionary({});
    if (type == 4 && props["storeStringWithSetFileFlag"].toBool()) {
        setIfAny(attributes, "TXTString", props["myString"].isString() ? props["myString"] : Value());
        mediaPath = "jexo:/Text/New Text";
    }
    if ((type == 2 || type == 3 || type == 4) && props["useCustomResForQtz"].toBool())
        attributes.set("playerSize", sizeText(props, "qtzHorRes", "qtzVertRes"));
    if (type == 6 && props["useCustomResForURL"].toBool())
        attributes.set("playerSize", sizeText(props, "urlHorRes", "urlVertRes"));
    return attributes;
}

Value convertClip(const Value& entry) {
    if (entry.isNumber())
        return Value::dictionary(
            {{"name", "<empty>"}, {"type", int64_t(10)}, {"attribs", archived(Value::dictionary({}))}});
    if (!entry.isDictionary()) return {};
    const int64_t type = mediaType(entry);
    std::string mediaPath = entry["fullPath"].isString() ? entry["fullPath"].asString() : std::string();
    Value attributes = clipAttributes(entry, type, mediaPath);
    Value clip = Value::dictionary({{"type", int64_t(10)}});
    if (entry["uniqueFileId"].isNumber())
        clip.set("path", "KXFileClip:/" + std::to_string(entry["uniqueFileId"].toInt()));
    if (!mediaPath.empty()) {
        clip.set("mediaSnap", Value::dictionary({{"type", type}, {"path", mediaPath}}));
        clip.set("mediaPath", mediaPath);
    }
    setIfAny(clip, "name", entry["name"].isString() ? entry["name"] : Value());
    const Value& live = entry["movieProps"]["allowLiveUpdating"];
    if (live.isBool() || live.isInteger()) clip.set("lock", !live.toBool());
    setIfAny(clip, "attribs", archived(attributes));
    return clip;
}

Value groupSettings() {
    const gfx::Size size = RenderSettings::defaultCanvasSize();
    const double fps = RenderSettings::defaultCanvasFPS();
    return Value::dictionary({{"wide", size.width},
                              {"high", size.height},
                              {"RestWin", true},
                              {"RestContent", true},
                              {"RndInt", double(float(1.0 / fps))}});
}

Value popUp(const std::optional<std::string>& name) { return PopUpButtonUIObject::_convertB7MenuItemName(name); }

std::optional<std::string> nameAt(const Value& v, std::initializer_list<const char*> names) {
    if (!v.isInteger() && !v.isReal()) return std::nullopt;
    const int64_t i = v.toInt(-1);
    if (i < 0 || size_t(i) >= names.size() || double(i) != v.toDouble()) return std::nullopt;
    return *(names.begin() + i);
}

std::optional<std::string> stringAt(const Value& v) {
    return v.isString() ? std::optional<std::string>(v.asString()) : std::nullopt;
}

}  // namespace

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

double rateFromOldSpeed(double v) {
    const double r = v >= 0.5 ? std::pow(11.0, 2 * (v - 0.5)) - 1 : -(std::pow(11.0, 2 * (0.5 - v)) - 1);
    const double u = r >= 0 ? std::log(1 + r) / std::log(6.0) : -std::log(1 - r) / std::log(6.0);
    return double(float(std::clamp(0.5 + 0.5 * u, 0.0, 1.0)));
}

namespace {

// A pop-up of modes, one menu item per old button present; the mode is the second one unless
// a button whose value is 1 chooses its own (the last such wins).
Value modePopUp(const Value& old, std::initializer_list<std::pair<const char*, const char*>> buttons) {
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
    if (Value play = ButtonUIObject::_convertB7SnapDict(old["pauseToggleControl"]); !play.isNull()) {
        if (play.has("val")) play.set("val", !play["val"].toBool());
        m.set("playPauseButton", std::move(play));
    }
    for (const auto& [to, from] : {std::pair{"jumpTimeSlider", "relJumpSlider"},
                                   {"timeSlider", "timeSlider"},
                                   {"volumeSlider", "volumeSlider"},
                                   {"scratchSlider", "scratchSlider"}})
        setIfAny(m, to, SliderUIObject::_convertB7SnapDict(old[from]));
    if (Value rate = SliderUIObject::_convertB7SnapDict(old["speedSlider"]); !rate.isNull()) {
        rate.set("val", rateFromOldSpeed(old["speedSlider"]["value"].toDouble(0.5)));
        rate.set("sliderMode", int64_t(1));
        m.set("rateSlider", std::move(rate));
    }
    return m;
}

Value webControls(const Value& old) {
    Value w = Value::dictionary({});
    setIfAny(w, "backButton", ButtonUIObject::_convertB7SnapDict(old["backButton"]));
    setIfAny(w, "fwdButton", ButtonUIObject::_convertB7SnapDict(old["fwdButton"]));
    setIfAny(w, "hScrollSlider", SliderUIObject::_convertB7SnapDict(old["renderPositionElement"]["xSlider"]));
    setIfAny(w, "vScrollSlider", SliderUIObject::_convertB7SnapDict(old["renderPositionElement"]["ySlider"]));
    return w;
}

// Core Image effects; a composition effect needs its asset in the effect library, which a
// converted file cannot name here, so it is left out as the library would leave it.
Value convertEffect(const Value& old) {
    if (!old.isDictionary() || old["attributeLoader"].has("attributeDicts") || !old["fxNameString"].isString())
        return {};
    Value fx = Value::dictionary({{"resourcePath", old["fxNameString"]}, {"className", "CIFXObject"}});
    if (old["collapsedFlag"].toBool()) fx.set("colps", true);
    setIfAny(fx, "enableButton", ButtonUIObject::_convertB7SnapDict(old["theEffectBypassToggle"]));
    setIfAny(fx, "wetDrySlider", SliderUIObject::_convertB7SnapDict(old["wetDrySlider"]));
    const Value& context = old["wetDryContext"];
    fx.set("compModeButton",
           popUp(context.isNull() ? std::string("OpenGL- Add")
                                  : compositionModeName(context["contentsRenderingMode"], context["dFactor"],
                                                        context["compRenderingMode"], context["QCFilterName"],
                                                        context["CIFilterName"])));
    return fx;
}

Value convertLayerAt(const Value& old, int depth) {
    if (!old.isDictionary() || depth > kMaxLayerDepth) return {};
    Value layer = Value::dictionary({});
    setIfAny(layer, "name", old["layerName"].isString() ? old["layerName"] : Value());
    const bool group = old["groupFlag"].toBool();
    layer.set("grp", int64_t(group ? 1 : 0));
    const Value& sourceDict = old["sourceDict"];
    Value player = Value::dictionary({});
    if (sourceDict["sourceFileID"].isNumber())
        player.set("path", "KXFileClip:/" + std::to_string(sourceDict["sourceFileID"].toInt()));
    player.set("srcQT",
               Value::dictionary({{"qtSourceController",
                                   movieControls(old.has("movieSourceDict") ? old["movieSourceDict"] : sourceDict)}}));
    player.set("srcWeb", webControls(old.has("webSourceDict") ? old["webSourceDict"] : sourceDict));
    layer.set("SRCCtrlr",
              Value::dictionary({{"filePlayerSnap", std::move(player)}, {"RestContent", true}, {"RestWin", true}}));
    Value composition = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
    setIfAny(composition, "hideButt", ButtonUIObject::_convertB7SnapDict(old["alphaButton"]));
    setIfAny(composition, "opacity", SliderUIObject::_convertB7SnapDict(old["alphaSlider"]));
    const Value& size = old["sizeController"];
    for (const auto& [to, from] :
         {std::pair{"xPos", "xPos"}, {"yPos", "yPos"}, {"width", "xScale"}, {"height", "yScale"}})
        setIfAny(composition, to, SliderUIObject::_convertB7SnapDict(size[from]));
    if (auto pos = nameAt(size["layerPosMode"], {"Offscreen", "Center", "Onscreen"}))
        composition.set("posMode", popUp(pos));
    if (auto fit = nameAt(size["layerSizeMode"], {"Fit", "Fill", "Stretch", "Copy"}))
        composition.set("sizeMode", popUp(fit));
    composition.set("compMode",
                    popUp(compositionModeName(old["groupRenderingMode"], old["dFactor"], old["compRenderingMode"],
                                              old["qcCompFilterName"], old["compFilterName"])));
    layer.set("CmpCtrlr", std::move(composition));
    Value effects = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
    effects.set("fxChainSnap", convertOlderEffectChain(old["fxChainSnapshot"]));
    layer.set("FXCtrlr", std::move(effects));
    if (group) {
        layer.set("GrpCtrlr", groupSettings());
        Value::Array children;
        if (const Value::Array* list = old["layerArray"].arrayPtr())
            for (const Value& child : *list)
                if (Value c = convertLayerAt(child, depth + 1); !c.isNull()) children.push_back(std::move(c));
        if (!children.empty()) layer.set("lyrs", Value(std::move(children)));
    }
    return layer;
}

// The components of an old plug-in that it restores, by name (the first of each name).
const Value* component(const Value& old, const char* name, bool restoredOnly = true) {
    if (const Value::Array* list = old["componentArray"].arrayPtr())
        for (const Value& c : *list)
            if (c["componentName"].isString() && c["componentName"].asString() == name &&
                (!restoredOnly || c["restore"].toInt(0) == 1))
                return &c;
    return nullptr;
}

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
    const std::string target = convertedPath(source, suffix);
    if (!files::isPathAWritableDirectory(std::filesystem::path(target).parent_path().string())) {
        KXRunAlertPanel("Project Conversion Warning",
                        "JEXO can't write to the folder this project file is in, so it can't open and convert it.  "
                        "Please check the permissions on this folder!",
                        "Okay!");
        return {};
    }
    if (files::doesPathExist(target) &&
        KXRunAlertPanel("Project Conversion Warning",
                        "JEXO wants to convert your old project file, but a file already exists at that location- "
                        "are you sure you want to erase it and save the converted project file over it?",
                        "Yes", "No") != kAlertDefaultReturn)
        return {};
    return target;
}

std::string convertFile(const std::string& source, const char* suffix,
                        const std::function<Value(const Value&)>& convert,
                        const std::function<void()>& beforeReading = nullptr) {
    const std::string target = targetFor(source, suffix);
    if (target.empty()) return {};
    if (beforeReading) beforeReading();
    std::optional<Value> root = plist::readFile(source);
    if (!root || !root->isDictionary()) return {};
    return writeConverted(target, convert(*root));
}
}  // namespace

std::optional<std::string> midiSourceOneChannelUp(const std::string& src) {
    if (src.empty() || src[0] != '/') return std::nullopt;
    std::vector<std::string> parts{"/"};
    for (size_t i = 1; i <= src.size();) {
        const size_t slash = std::min(src.find('/', i), src.size());
        if (slash > i) parts.push_back(src.substr(i, slash - i));
        i = slash + 1;
    }
    if (parts.size() < 4 || !equalsIgnoringCase(parts[1], "MIDI")) return std::nullopt;
    // The channel is the component that says so: device names hold digits too.
    auto channel =
        std::find_if(parts.begin() + 2, parts.end(), [](const std::string& p) { return p.rfind("ch.", 0) == 0; });
    if (channel == parts.end()) return std::nullopt;
    std::optional<std::pair<size_t, size_t>> run = singleDigitRun(*channel);
    if (!run) return std::nullopt;
    channel->replace(run->first, run->second, incremented(channel->substr(run->first, run->second)));
    std::string rebuilt;
    for (size_t i = 1; i < parts.size(); ++i) rebuilt += "/" + parts[i];
    return osc::stringBySanitizingForOSCPath(rebuilt);
}

Value convertMidiChannelValue(const Value& value) { return convertValue(value, 0); }

Value convertMidiChannelProject(const Value& project) {
    Value out = Value::dictionary({});
    for (const auto& [key, v] : project.asDictionary())
        if (Value c = convertMidiChannelValue(v); !c.isNull()) out.set(key, std::move(c));
    out.set("pvn", int64_t(1));
    for (const auto& [from, to] : {std::pair{"prsts", "_prsts"}, {"vidins", "_vidins"}, {"projPages", "_projPages"}})
        if (out.has(from)) {
            Value moved = out[from];
            out.remove(from);
            out.set(to, std::move(moved));
        }
    return out;
}

Value convertOlderPages(const Value& setup) {
    Value::Array pages;
    if (const Value::Array* list = setup["pages"].arrayPtr())
        for (const Value& old : *list) {
            if (!old.isDictionary()) continue;
            Value page = Value::dictionary({{"type", int64_t(11)}});
            if (old["name"].isString()) {
                page.set("name", old["name"]);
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

Value convertOlderLayer(const Value& layer) { return convertLayerAt(layer, 0); }

Value convertOlderEffectChain(const Value& effects) {
    Value::Array items;
    if (const Value::Array* list = effects.arrayPtr())
        for (const Value& e : *list)
            if (Value c = convertEffect(e); !c.isNull()) items.push_back(std::move(c));
    return Value::dictionary({{"itemArray", Value(std::move(items))}});
}

Value convertOlderPlugin(const Value& old) {
    const Value& super = old["superSnap"];
    if (!super["name"].isString() || !super["windowTitle"].isString()) return {};
    Value plugin = Value::dictionary({{"RestContent", true}, {"RestWin", true}});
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
        if (const Value::Array* list = old["componentArray"].arrayPtr(); list && !list->empty())
            setIfAny(plugin, "string",
                     list->front()["stickyString"].isString() ? list->front()["stickyString"] : Value());
    } else if (kind == "Waveform" || kind == "Oscillator") {
        plugin.set("timeMode", int64_t(1));
        plugin.set("clockTimeReceiverName", "Clock 1");
        plugin.set("durationInSeconds", 1.0);
        plugin.set("durationInMeasures", 1.0);
        if (const Value* c = component(old, "slider settings"))
            setIfAny(plugin, "rateSlider", lfoRate((*c)["frequencySlider"]));
        if (kind == "Oscillator") {
            for (const auto& [to, from] : {std::pair{"reverseButton", "flipDirectionButton"},
                                           {"pauseButton", "pauseButton"},
                                           {"syncButton", "resyncWithClockButton"}})
                setIfAny(plugin, to, ButtonUIObject::_convertB7SnapDict(old[from]));
            plugin.set("loopModeButton", modePopUp(old, {{"loopModeStopButton", "Once"},
                                                         {"loopModeLoopButton", "Loop"},
                                                         {"loopModeRLoopButton", "Reversing Loop"}}));
        }
    } else if (kind == "TwoChannelMixer") {
        setIfAny(plugin, "cut", ButtonUIObject::_convertB7SnapDict(old["cutNowButton"]));
        setIfAny(plugin, "fade", ButtonUIObject::_convertB7SnapDict(old["fadeNowButton"]));
        if (Value t = SliderUIObject::_convertB7SnapDict(old["fadeTimeSlider"]); !t.isNull())
            plugin.set("opts", Value::dictionary({{"fadeTimeSlider", std::move(t)}}));
        if (const Value* c = component(old, "crossfader"))
            setIfAny(plugin, "x", SliderUIObject::_convertB7SnapDict(*c));
    } else if (kind == "AudioAnalysis") {
        setIfAny(plugin, "gainSlider", SliderUIObject::_convertB7SnapDict(old["gainSlider"]));
        plugin.set("activeChannel", int64_t(0));
        if (const Value* c = component(old, "master on/off"))
            setIfAny(plugin, "onOffButton", ButtonUIObject::_convertB7SnapDict(*c));
    }
    return plugin;
}

Value convertOlderPreset(const Value& old) {
    if (!old.isDictionary()) return {};
    Value preset = Value::dictionary({});
    setIfAny(preset, "name", old["KXPMNameKey"].isString() ? old["KXPMNameKey"] : Value());
    Value::Array layers;
    if (const Value::Array* list = old["compositorSnapshot"]["layerSnapArray"].arrayPtr())
        for (const Value& l : *list)
            if (Value c = convertOlderLayer(l); !c.isNull()) layers.push_back(std::move(c));
    const Value canvas = Value::dictionary({{"grp", int64_t(1)},
                                            {"name", "Canvas/Main Output"},
                                            {"RestLayers", int64_t(1)},
                                            {"masterFader", Value::dictionary({{"val", 1.0}})},
                                            {"GrpCtrlr", groupSettings()},
                                            {"lyrs", Value(std::move(layers))}});
    setIfAny(preset, "_layersSnapData", archived(canvas));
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
    list.push_back(clock);
    list.push_back(note);
    const Value plugins = Value::dictionary({{"RestPlugins", int64_t(1)}, {"snapArray", Value(std::move(list))}});
    setIfAny(preset, "_pluginsSnapData", archived(plugins));
    return preset;
}

Value convertOlderProject(const Value& project) {
    Value out = Value::dictionary({});
    out.set("projPages", convertOlderPages(project["pageControllerSetup"]));
    Value::Array presets;
    if (const Value::Array* list = project["presets"].arrayPtr())
        for (const Value& p : *list)
            if (Value c = convertOlderPreset(p); !c.isNull()) presets.push_back(std::move(c));
    out.set("prsts", Value::dictionary({{"prsts", Value(std::move(presets))}, {"rowHeight", int64_t(15)}}));
    return out;
}

std::string convertedPath(const std::string& source, const std::string& suffix) {
    const std::filesystem::path p(source);
    return (p.parent_path() / (p.stem().string() + suffix + ".jexo5")).string();
}

std::string convertMidiChannelFile(const std::string& source) {
    return convertFile(source, kMidiChannelSuffix, convertMidiChannelProject);
}

void convertOlderChains(const Value& chains, AssetMgrVidFX& library) {
    const Value::Array* list = chains.arrayPtr();
    if (!list || list->empty()) return;
    using Favorite = AssetMgrVidFX::Favorite;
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
        Ref<AssetRefVidFXChain> asset = library.assetWithType(AssetRefVidFXChain::kSavedChainType, name);
        if (!asset) {
            asset = AssetRefVidFXChain::createWithType(AssetRefVidFXChain::kSavedChainType);
            asset->setDeletable(true);
            std::string unique = name;
            for (int i = 2; library.assetNameInUse(unique); ++i) unique = name + " " + std::to_string(i);
            asset->setName(unique);
            library.rawAssets()->lockAddObject(asset);
            library.rawAssets()->lockSortUsingComparator(byName);
        }
        if (old["snapshot"].isArray()) asset->setAssetSnapDict(convertOlderEffectChain(old["snapshot"]));
        if (!favorite->lockContainsIdenticalPtr(asset)) favorite->lockAddObject(asset);
        favorite->lockSortUsingComparator(byName);
    }
    library.saveLib();
}

std::string convertOlderFile(const std::string& source, AssetMgrVidFX* library) {
    bool chains = false;
    return convertFile(
        source, kOlderGenerationSuffix,
        [&](const Value& project) {
            if (chains) {
                Ref<AssetMgrVidFX> main = library ? nullptr : AssetMgrVidFX::mainInstance();
                if (AssetMgrVidFX* target = library ? library : main.get())
                    convertOlderChains(project["layerChainManagerSnapshot"], *target);
            }
            return convertOlderProject(project);
        },
        [&] {
            chains = KXRunAlertPanel("Convert Layer Chains to Assets?",
                                     "This project file contains saved layer chains- global resources created with "
                                     "the old version of JEXO.\r\rWould you like to convert them to assets in the new "
                                     "version of JEXO?  This may overwrite assets you've already made or modified in "
                                     "the new version- you should probably only do this once!",
                                     "No", "Convert them!") == kAlertAlternateReturn;
        });
}

}  // namespace legacyproject
