#include "kits/vuokit/KXVuoComposition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>

#include "kits/glkit/GLKitResources.h"
#include "platform/foundation/Log.h"

namespace {
const char* const kLoad = "-[KXVuoComposition _loadComposition]";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = s.find(sep, start);
        pieces.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

void eraseAll(std::string& s, const std::string& what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// The text's leading number; 0 when it does not begin with a finite one.
double numberOf(const std::string& text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

using Attributes = std::map<std::string, std::string>;

const std::string* find(const Attributes& attrs, const std::string& key) {
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
}

std::optional<gfx::ColorValue> colorOf(const std::string& text) {
    static const std::regex patterns[] = {
        std::regex(R"(\{r:([0-9\.]+),g:([0-9\.]+),b:([0-9\.]+),a:([0-9\.]+)\})", std::regex::icase),
        std::regex(R"(\{r:([0-9\.]+),g:([0-9\.]+),b:([0-9\.]+),a:([0-9\.]+)\\\})", std::regex::icase),
    };
    for (const std::regex& pattern : patterns) {
        std::smatch m;
        if (std::regex_search(text, m, pattern) && m.size() == 5)
            return gfx::ColorValue::deviceRGB(numberOf(m[1]), numberOf(m[2]), numberOf(m[3]), numberOf(m[4]));
    }
    return std::nullopt;
}

std::optional<gfx::Point> pointOf(const Attributes& attrs, const std::string& key) {
    static const std::regex pattern(R"(\{x:([-0-9\.]+),y:([-0-9\.]+)\})", std::regex::icase);
    const std::string* text = find(attrs, key);
    if (!text) {
        KXLog("\t\terr: %s, attr is missing key %s", kLoad, key.c_str());
        return std::nullopt;
    }
    std::smatch m;
    if (!std::regex_search(*text, m, pattern)) {
        KXLog("\t\terr: %s, no capture from str %s", kLoad, text->c_str());
        return std::nullopt;
    }
    if (m.size() != 3) {
        KXLog("\t\terr: %s, wrong capture from str %s", kLoad, text->c_str());
        return std::nullopt;
    }
    return gfx::Point{numberOf(m[1]), numberOf(m[2])};
}

Ref<KXVuoCompositionPort> makePort(const Attributes& attrs, const std::string& name) {
    const std::string* typeText = find(attrs, "_" + name + "_type");
    if (!typeText) return nullptr;
    const int64_t type = KXVuoCompositionPort::portTypeForTypeText(*typeText);
    if (type == KXVuoPortTypeUndefined) return nullptr;
    Ref<KXVuoCompositionPort> port = KXVuoCompositionPort::createWithPortType(type, name);
    const std::string* def = find(attrs, "_" + name);
    switch (type) {
        case KXVuoPortTypeReal:
        case KXVuoPortTypeInteger: {
            auto number = [&](const std::string& suffix) -> std::optional<KXVuoValue> {
                const std::string* text = find(attrs, "_" + name + suffix);
                return text ? std::optional<KXVuoValue>(numberOf(*text)) : std::nullopt;
            };
            port->setMinVal(number("_suggestedMin"));
            port->setMaxVal(number("_suggestedMax"));
            port->setDefaultVal(number(""));
            port->setStepVal(number("_suggestedStep"));
            break;
        }
        case KXVuoPortTypeColor:
            if (def) {
                if (std::optional<gfx::ColorValue> c = colorOf(*def))
                    port->setDefaultVal(*c);
                else
                    KXLog("\t\terr parsing color string in %s", kLoad);
            }
            break;
        case KXVuoPortTypeBoolean:
            if (def && (*def == "true" || *def == "false")) port->setDefaultVal(*def == "true");
            break;
        case KXVuoPortTypePoint2D: {
            if (std::optional<gfx::Point> p = pointOf(attrs, "_" + name)) port->setDefaultVal(*p);
            const std::optional<gfx::Point> lo = pointOf(attrs, "_" + name + "_suggestedMin");
            const std::optional<gfx::Point> hi = pointOf(attrs, "_" + name + "_suggestedMax");
            if (lo && hi) {
                port->setMinVal(*lo);
                port->setMaxVal(*hi);
            }
            break;
        }
        case KXVuoPortTypeText:
            if (def && *def != "null") port->setDefaultVal(*def);
            break;
        default: break;
    }
    return port;
}

Ref<KXVuoCompositionPort> named(const std::vector<Ref<KXVuoCompositionPort>>& ports, const std::string& name) {
    for (const auto& port : ports)
        if (port->portName() == name) return port;
    return nullptr;
}
}  // namespace

Ref<KXVuoComposition> KXVuoComposition::initWithPath(const std::optional<std::string>& path) {
    if (!path) return nullptr;
    Ref<KXVuoComposition> comp = makeObject<KXVuoComposition>(*path);
    comp->_loadComposition(glkit::readTextFile(*path));
    return comp;
}

Ref<KXVuoComposition> KXVuoComposition::initWithPathAndText(const std::string& path, const std::string& text) {
    Ref<KXVuoComposition> comp = makeObject<KXVuoComposition>(path);
    comp->_loadComposition(text);
    return comp;
}

bool KXVuoComposition::pathLooksLikeALegitComposition(const std::optional<std::string>& path) {
    if (!path) return false;
    const size_t slash = path->rfind('/');
    const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (name.empty() || name[0] == '.') return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return lower(name.substr(dot + 1)) == "vuo";
}

bool KXVuoComposition::denotesTXTFileInput(const std::string& portName) {
    const std::string n = lower(portName);
    const bool text = n.find("txt") != std::string::npos || n.find("text") != std::string::npos;
    const bool file = n.find("file") != std::string::npos || n.find("path") != std::string::npos;
    return text && file;
}

std::string KXVuoComposition::fileName() const {
    const size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

Ref<KXVuoCompositionPort> KXVuoComposition::inputPortNamed(const std::string& name) const {
    return named(inputs_, name);
}

Ref<KXVuoCompositionPort> KXVuoComposition::outputPortNamed(const std::string& name) const {
    return named(outputs_, name);
}

void KXVuoComposition::_loadComposition(const std::optional<std::string>& text) {
    width_ = height_ = time_ = imageIn_ = imageOut_ = txtFile_ = nullptr;
    inputs_.clear();
    outputs_.clear();
    protocol_ = 0;
    if (!text) {
        KXLog("\t\terr: couldn't load file, %s", kLoad);
        return;
    }
    for (const std::string& line : split(*text, '\n')) parseLine(line);
    chooseRunnerPorts();
}

void KXVuoComposition::parseLine(const std::string& line) {
    const bool inputs = line.rfind("PublishedInputs", 0) == 0;
    const bool outputs = !inputs && line.rfind("PublishedOutputs", 0) == 0;
    if (!inputs && !outputs) return;
    const size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return;
    Attributes attrs;
    for (const std::string& piece : split(line.substr(open + 1, close - open - 1), ' ')) {
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) continue;
        std::string value = piece.substr(eq + 1);
        eraseAll(value, "\\\"");
        eraseAll(value, "\"");
        attrs[piece.substr(0, eq)] = std::move(value);
    }
    const std::string* type = find(attrs, "type");
    if (!type || *type != (inputs ? "vuo.in" : "vuo.out")) return;
    const std::string* label = find(attrs, "label");
    if (!label) return;
    const std::vector<std::string> pieces = split(*label, '|');
    for (size_t i = 1; i < pieces.size(); ++i) {
        const size_t lt = pieces[i].find('<'), gt = pieces[i].rfind('>');
        if (lt == std::string::npos || gt == std::string::npos || gt < lt) continue;
        const std::string name = pieces[i].substr(lt + 1, gt - lt - 1);
        if (Ref<KXVuoCompositionPort> port = makePort(attrs, name)) (inputs ? inputs_ : outputs_).push_back(port);
    }
}

void KXVuoComposition::chooseRunnerPorts() {
    for (const auto& port : inputs_) {
        const std::string& name = port->portName();
        switch (port->portType()) {
            case KXVuoPortTypeReal:
            case KXVuoPortTypeInteger:
                if (!width_ && name == "width")
                    width_ = port;
                else if (!height_ && name == "height")
                    height_ = port;
                else if (time_)
                    port->setWantsUI(true);
                else if (name == "time")
                    time_ = port;
                else
                    port->setWantsUI(true);
                break;
            case KXVuoPortTypeImage:
                if (!imageIn_ && name == "image")
                    imageIn_ = port;
                else
                    port->setWantsUI(true);
                break;
            case KXVuoPortTypeText:
                if (!txtFile_ && denotesTXTFileInput(name))
                    txtFile_ = port;
                else
                    port->setWantsUI(true);
                break;
            case KXVuoPortTypeColor:
            case KXVuoPortTypeBoolean:
            case KXVuoPortTypePoint2D:
            case KXVuoPortTypeTree:
            case KXVuoPortTypeRealList: port->setWantsUI(true); break;
            default: break;
        }
    }
    for (const auto& port : outputs_)
        if (!imageOut_ && port->portType() == KXVuoPortTypeImage && port->portName() == "outputImage") imageOut_ = port;
    if (imageIn_ && imageOut_)
        protocol_ = KXVuoProtocolImageFilter;
    else if (width_ && height_ && imageOut_)
        protocol_ = KXVuoProtocolImageGenerator | (txtFile_ ? int64_t(KXVuoProtocolTextSource) : 0);
}
