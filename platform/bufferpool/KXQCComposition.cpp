#include "platform/bufferpool/KXQCComposition.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {
const char* const kRead = "-[KXQCComposition initWithFile:]";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == lower(suffix);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

bool finiteNumber(const Value& v) { return (v.isInteger() || v.isReal()) && std::isfinite(v.toDouble()); }

std::string stem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// A port's fields of the right types; the count of those dropped goes to `dropped`.
Value cleanPort(const Value& raw, size_t& dropped) {
    Value port = Value::dictionary();
    const std::string cls = raw["portClass"].isString() ? raw["portClass"].asString() : std::string();
    for (const std::string& field : raw.keys()) {
        const Value& v = raw[field];
        if (field == "portClass" || field == "name") {
            if (v.isString())
                port.set(field, v);
            else
                ++dropped;
        } else if (field == "inputMin" || field == "inputMax") {
            if (finiteNumber(v))
                port.set(field, v);
            else
                ++dropped;
        } else if (field == "indexLabels") {
            if (!v.isArray()) {
                ++dropped;
                continue;
            }
            Value labels = Value::array();
            for (const Value& label : v.asArray()) {
                if (label.isString() && labels.size() < KXQCComposition::kMaxIndexLabels)
                    labels.push_back(label);
                else
                    ++dropped;
            }
            port.set(field, std::move(labels));
        } else if (field == "defaultVal") {
            if (cls == "QCColorPort") {
                if (!v.isDictionary()) {
                    ++dropped;
                    continue;
                }
                Value color = Value::dictionary();
                for (const char* c : {"red", "green", "blue", "alpha"}) {
                    if (finiteNumber(v[c]))
                        color.set(c, v[c].toDouble());
                    else if (v.has(c))
                        ++dropped;
                }
                port.set(field, std::move(color));
            } else if (cls == "QCStringPort") {
                if (v.isString())
                    port.set(field, v);
                else
                    ++dropped;
            } else if (cls == "QCBooleanPort") {
                if (v.isBool() || finiteNumber(v))
                    port.set(field, v.toBool());
                else
                    ++dropped;
            } else if (finiteNumber(v) || v.isBool()) {
                port.set(field, v);
            } else {
                ++dropped;
            }
        }
    }
    return port;
}
}  // namespace

bool KXQCComposition::denotesFXInput(const std::string& key) {
    return equalsNoCase(key, "inputImage") || endsWithNoCase(key, "_FXInput");
}
bool KXQCComposition::denotesCompositionTopImage(const std::string& key) {
    return equalsNoCase(key, "inputForegroundImage") || equalsNoCase(key, "topImage");
}
bool KXQCComposition::denotesCompositionBottomImage(const std::string& key) {
    return equalsNoCase(key, "inputBackgroundImage") || equalsNoCase(key, "bottomImage");
}
bool KXQCComposition::denotesCompositionOpacity(const std::string& key) {
    return equalsNoCase(key, "inputOpacity") || equalsNoCase(key, "compositionOpacity");
}
bool KXQCComposition::denotesIMGFileInput(const std::string& key) {
    return equalsNoCase(key, "imgFilePath") || endsWithNoCase(key, "IMGFileInput");
}
bool KXQCComposition::denotesTXTFileInput(const std::string& key) {
    return equalsNoCase(key, "txtFilePath") || endsWithNoCase(key, "TXTFileInput");
}

bool KXQCComposition::pathLooksLikeALegitComposition(const std::string& path) {
    if (!endsWithNoCase(path, ".qtz")) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    const std::string start(head, size_t(in.gcount()));
    if (start.starts_with("bplist00")) return true;
    const size_t first = start.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string::npos &&
           (start.compare(first, 5, "<?xml") == 0 || start.compare(first, 6, "<plist") == 0);
}

Ref<KXQCComposition> KXQCComposition::initWithFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        KXLog("\t\terr: %s - no file at %s", kRead, path.c_str());
        return nullptr;
    }
    if (size_t(st.st_size) > kMaxFileBytes) {
        Ref<KXQCComposition> comp = makeObject<KXQCComposition>();
        comp->path_ = path;
        comp->name_ = stem(path);
        comp->note("file of " + std::to_string(st.st_size) + " bytes is larger than " + std::to_string(kMaxFileBytes));
        KXLog("\t\terr: %s - %s: %s", kRead, path.c_str(), comp->problem_.c_str());
        return comp;
    }
    std::ifstream in(path, std::ios::binary);
    Value::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kMaxFileBytes) bytes.resize(kMaxFileBytes);  // grew while read
    return initWithData(path, bytes);
}

Ref<KXQCComposition> KXQCComposition::initWithData(const std::string& path, const Value::Data& bytes) {
    Ref<KXQCComposition> comp = makeObject<KXQCComposition>();
    comp->path_ = path;
    comp->name_ = stem(path);
    std::string error;
    const std::optional<Value> root = bytes.size() > kMaxFileBytes ? std::nullopt : plist::parse(bytes, &error);
    if (!root || !root->isDictionary())
        comp->note(root ? "not a dictionary" : "unreadable property list (" + error + ")");
    else
        comp->read(*root);
    if (comp->problem_.empty() && comp->dropped_ > 0)
        comp->note(std::to_string(comp->dropped_) + " ports or fields left out");
    if (!comp->problem_.empty()) KXLog("\t\terr: %s - %s: %s", kRead, path.c_str(), comp->problem_.c_str());
    return comp;
}

void KXQCComposition::note(const std::string& problem) {
    if (problem_.empty()) problem_ = problem;
}

void KXQCComposition::read(const Value& root) {
    if (root["name"].isString() && !root["name"].asString().empty()) name_ = root["name"].asString();
    if (root["protocols"].isArray())
        for (const Value& p : root["protocols"].asArray()) {
            if (!p.isString()) continue;
            musicVisualizer_ = musicVisualizer_ || endsWithNoCase(p.asString(), "MusicVisualizer");
            transition_ = transition_ || endsWithNoCase(p.asString(), "Transition");
            compositionMode_ = compositionMode_ || endsWithNoCase(p.asString(), "CompositionMode");
        }
    const Value& patch = root["rootPatch"];
    std::map<std::string, const Value*> nodes;
    if (patch["nodes"].isArray())
        for (const Value& node : patch["nodes"].asArray()) {
            if (nodes.size() >= kMaxPorts) {
                note("more than " + std::to_string(kMaxPorts) + " nodes");
                break;
            }
            if (node["uid"].isString() && node["ports"].isDictionary())
                nodes.emplace(node["uid"].asString(), &node["ports"]);
            else
                ++dropped_;
        }
    size_t count = 0;
    inputs_ = Value::dictionary();
    outputs_ = Value::dictionary();
    readPorts(patch["publishedInputPorts"], nodes, inputs_, inputKeys_, count);
    readPorts(patch["publishedOutputPorts"], nodes, outputs_, outputKeys_, count);
    if (inputKeys_.empty()) inputs_ = Value();
    if (outputKeys_.empty()) outputs_ = Value();
    bool top = false, bottom = false;
    for (const std::string& key : inputKeys_) {
        if (inputs_[key]["portClass"].toString() == "QCStringPort") {
            txtSrc_ = txtSrc_ || denotesTXTFileInput(key);
            imgSrc_ = imgSrc_ || denotesIMGFileInput(key);
        }
        if (inputs_[key]["portClass"].toString() != "QCGLImagePort") continue;
        fxInput_ = fxInput_ || denotesFXInput(key);
        top = top || denotesCompositionTopImage(key);
        bottom = bottom || denotesCompositionBottomImage(key);
    }
    compositionMode_ = compositionMode_ || (top && bottom);
}

void KXQCComposition::readPorts(const Value& list, const std::map<std::string, const Value*>& nodes, Value& dict,
                                std::vector<std::string>& keys, size_t& count) {
    if (list.isNull()) return;
    if (!list.isArray()) {
        ++dropped_;
        return;
    }
    for (const Value& entry : list.asArray()) {
        if (count >= kMaxPorts) {
            note("more than " + std::to_string(kMaxPorts) + " ports; the rest are left out");
            return;
        }
        ++count;
        if (!entry.isDictionary() || !entry["key"].isString() || entry["key"].asString().empty() ||
            dict.has(entry["key"].asString())) {
            ++dropped_;
            continue;
        }
        // The fields the entry gives win over those of the node ports it forwards to.
        Value merged = entry;
        const Value* at = &entry;
        std::set<std::pair<std::string, std::string>> seen;
        bool broken = false;
        while ((*at)["node"].isString() || (*at)["port"].isString()) {
            const std::pair<std::string, std::string> ref{(*at)["node"].toString(), (*at)["port"].toString()};
            const auto node = nodes.find(ref.first);
            if (!seen.insert(ref).second || seen.size() > kMaxForwards || node == nodes.end() ||
                !(*node->second)[ref.second].isDictionary()) {
                broken = true;
                break;
            }
            at = &(*node->second)[ref.second];
            for (const std::string& field : at->keys())
                if (!merged.has(field)) merged.set(field, (*at)[field]);
        }
        if (broken) {  // a circle, a missing node or port, or too long a chain
            ++dropped_;
            continue;
        }
        size_t droppedFields = 0;
        Value port = cleanPort(merged, droppedFields);
        dropped_ += droppedFields;
        if (!port["portClass"].isString()) {
            ++dropped_;
            continue;
        }
        const std::string key = entry["key"].asString();
        dict.set(key, std::move(port));
        keys.push_back(key);
    }
}
