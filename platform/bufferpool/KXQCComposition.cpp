/*
 * Turns a property list into a composition: a name, flags for the kinds of use it suits, and
 * descriptions of its published ports. initWithFile() reads the bytes and hands them to
 * initWithData(), which parses them and calls read(); that indexes the nodes first, then calls
 * readPorts() for the inputs and after that the outputs. A published port often only forwards to a
 * port of a node, so readPorts() follows the chain and Reading::describe() builds the result. One
 * Reading carries the limits across both lists. Bad content doesn't reject the composition: it is
 * counted in dropped_, or the first problem is kept by note().
 */
#include "platform/bufferpool/KXQCComposition.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"

namespace {
const char* const kRead = "-[KXQCComposition initWithFile:]";

// Works byte by byte; the unsigned char parameter matters, because std::tolower is undefined for
// negative values, which bytes of 0x80 and up would be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    // The size test must come first, or the subtraction would wrap for a string shorter than the
    // suffix. A string equal to the suffix counts as ending with it.
    return s.size() >= suffix.size() && lower(s.substr(s.size() - suffix.size())) == lower(suffix);
}

bool equalsNoCase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Integers and reals only; infinities and NaN are refused, so they can't become a limit, a colour
// component or a numeric default.
bool finiteNumber(const Value& v) { return (v.isInteger() || v.isReal()) && std::isfinite(v.toDouble()); }

// The file name without its last extension: "/a/b.tar.qtz" gives "b.tar". A leading dot isn't
// taken for an extension, so ".qtz" stays whole.
std::string stem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// The fields a port may give, in the order a port's description lists them.
enum Field : size_t { kClass, kName, kDefault, kMin, kMax, kLabels, kFieldCount };
// Must keep the order of Field: readPorts() looks a name up here and stores the value found under
// the same index.
const char* const kFieldNames[kFieldCount] = {"portClass", "name", "defaultVal", "inputMin", "inputMax", "indexLabels"};
// Where each field of a published port comes from: the entry's own, else the first node port on
// its way that gives it (nullptr: none does).
using Fields = std::array<const Value*, kFieldCount>;

// About the bytes a description, a label and a published entry take, for the budget.
constexpr size_t kPortCost = sizeof(KXQCComposition::Port) + 64;
constexpr size_t kLabelCost = sizeof(std::string);
constexpr size_t kEntryCost = sizeof(std::string) + 64;

// Text counts its length and a dictionary 64 per entry, so a colour with four components adds 256.
// Numbers and booleans add nothing beyond kPortCost.
size_t costOf(const Value& v) {
    if (v.isString()) return v.asString().size();
    return v.isDictionary() ? v.size() * 64 : 0;
}

// The text a forwarding entry names a node or port by (a number is read as its digits).
const std::string& refText(const Value& v, std::string& scratch) {
    if (v.isString()) return v.asString();
    scratch = v.isNumber() ? v.toString() : std::string();
    return scratch;
}
}  // namespace

// What one file's reading shares among its ports and how much of the budget they took.
struct KXQCComposition::Reading {
    std::map<std::string, const Value*> nodes;  // uid -> its ports
    struct Described {
        PortRef port;
        size_t dropped;  // fields left out of it
    };
    // The key is the set of pointers into the property list, not the values' contents. Entries
    // that forward to the same node port and give no fields of their own therefore share one Port,
    // while equal text at two places makes two. The pointers need the parsed root to outlive the
    // Reading.
    std::map<Fields, Described> described;
    struct Labels {
        std::shared_ptr<const std::vector<std::string>> labels;
        size_t dropped;
    };
    std::map<const Value*, Labels> labels;  // by the list they are read from
    size_t count = 0;                       // published ports seen
    size_t bytes = 0;                       // of kMaxPortBytes
    bool full = false;

    // The description of those fields, of the right types; the count of fields left out in *dropped.
    // Its cost is added to `bytes`.
    PortRef describe(const Fields& f, size_t* dropped) {
        // A repeated set of fields adds nothing to `bytes`, but still reports its left-out count,
        // so the caller counts those fields for each entry that uses them.
        if (const auto it = described.find(f); it != described.end()) {
            *dropped = it->second.dropped;
            return it->second.port;
        }
        auto port = std::make_shared<Port>();
        size_t left = 0, cost = kPortCost;
        // An absent field leaves the text empty and isn't counted; a field that is present but not
        // a string is counted as left out.
        const auto text = [&](Field field, std::string& out) {
            if (!f[field]) return;
            if (f[field]->isString())
                out = f[field]->asString();
            else
                ++left;
            cost += out.size();
        };
        // The class has to be read before the default value below, which is checked against it.
        text(kClass, port->portClass);
        text(kName, port->name);
        for (const auto& [field, out] : {std::pair{kMin, &port->inputMin}, std::pair{kMax, &port->inputMax}}) {
            if (!f[field]) continue;
            if (finiteNumber(*f[field]))
                *out = *f[field];
            else
                ++left;
        }
        if (const Value* list = f[kLabels]; list && !list->isArray()) {
            ++left;
        } else if (list) {
            // A list shared by several ports is read and charged once. try_emplace
            // value-initialises a new entry, so `dropped` starts at 0 and `labels` is null until
            // the list has been read.
            auto [at, fresh] = labels.try_emplace(list);
            if (fresh) {
                auto read = std::make_shared<std::vector<std::string>>();
                for (const Value& label : list->asArray()) {
                    // Labels past kMaxIndexLabels are counted as left out just like those that
                    // aren't strings.
                    if (label.isString() && read->size() < kMaxIndexLabels) {
                        read->push_back(label.asString());
                        cost += kLabelCost + label.asString().size();
                    } else {
                        ++at->second.dropped;
                    }
                }
                at->second.labels = std::move(read);
            }
            port->indexLabels = at->second.labels;
            left += at->second.dropped;
        }
        if (const Value* v = f[kDefault]) {
            const std::string& cls = port->portClass;
            if (cls == "QCColorPort") {
                if (v->isDictionary()) {
                    Value color = Value::dictionary();
                    // Each component stands alone: red 1 with green "x" keeps red and counts one
                    // field left out, while an absent blue or alpha is skipped without being
                    // counted.
                    for (const char* c : {"red", "green", "blue", "alpha"}) {
                        if (finiteNumber((*v)[c]))
                            color.set(c, (*v)[c].toDouble());
                        else if (v->has(c))
                            ++left;
                    }
                    port->defaultVal = std::move(color);
                } else {
                    ++left;
                }
            } else if (cls == "QCStringPort") {
                if (v->isString())
                    port->defaultVal = *v;
                else
                    ++left;
            } else if (cls == "QCBooleanPort") {
                if (v->isBool() || finiteNumber(*v))
                    port->defaultVal = v->toBool();
                else
                    ++left;
            } else if (finiteNumber(*v) || v->isBool()) {
                // Every other class, an empty one included, takes a finite number or a boolean as
                // it is.
                port->defaultVal = *v;
            } else {
                ++left;
            }
            cost += costOf(port->defaultVal);
        }
        bytes += cost;
        *dropped = left;
        described.emplace(f, Described{port, left});
        return port;
    }
};

// Control bytes become visible escapes, a newline turning into the four characters \x0A, so text
// from a file can't break up a log line. Bytes from 0x80 up pass unchanged, which keeps UTF-8
// intact. Backslashes aren't escaped, so a second pass changes nothing.
std::string KXQCComposition::printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// An unknown key answers a shared empty Port rather than failing; its empty portClass tells it
// apart, since readPorts() keeps no port without a class.
const KXQCComposition::Port& KXQCComposition::inputPort(const std::string& key) const {
    static const Port none;
    const auto it = inputs_.find(key);
    return it == inputs_.end() ? none : *it->second;
}

const KXQCComposition::Port& KXQCComposition::outputPort(const std::string& key) const {
    static const Port none;
    const auto it = outputs_.find(key);
    return it == outputs_.end() ? none : *it->second;
}

// The suffix may be the whole key, and case is ignored: "Blur_fxinput" matches.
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
    // Checking for a regular file before opening matters: opening a named pipe for reading could
    // block until something writes to it.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxFileBytes) return false;
    std::ifstream in(path, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    // Only the bytes really read are used. A file that can't be opened gives an empty string,
    // which fails both tests below.
    const std::string start(head, size_t(in.gcount()));
    if (start.starts_with("bplist00")) return true;
    // The binary form must start at the first byte, but XML may follow a byte order mark and white
    // space, as long as its first tag begins within the 64 bytes read. This is a look at the start
    // only; the list isn't parsed.
    const size_t first = start.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string::npos &&
           (start.compare(first, 5, "<?xml") == 0 || start.compare(first, 6, "<plist") == 0);
}

Ref<KXQCComposition> KXQCComposition::initWithFile(const std::string& path) {
    std::string error;
    bool tooLarge = false;
    const std::optional<std::string> bytes = regularfile::read(path, kMaxFileBytes, &error, &tooLarge);
    // A failed read gives nullptr, except for a file over the limit: that still yields a
    // composition, with a name and a problem but no ports.
    if (!bytes && !tooLarge) {
        KXLog("\t\terr: %s - %s", kRead, printable(error).c_str());
        return nullptr;
    }
    if (!bytes) {
        Ref<KXQCComposition> comp = makeObject<KXQCComposition>();
        comp->path_ = path;
        comp->name_ = printable(stem(path));
        comp->note("the file is larger than " + regularfile::sizeText(kMaxFileBytes));
        KXLog("\t\terr: %s - %s: %s", kRead, printable(path).c_str(), comp->problem_.c_str());
        return comp;
    }
    return initWithData(path, Value::Data(bytes->begin(), bytes->end()));
}

// Always answers a composition, even for data that can't be parsed; what went wrong is then in
// problem_.
Ref<KXQCComposition> KXQCComposition::initWithData(const std::string& path, const Value::Data& bytes) {
    Ref<KXQCComposition> comp = makeObject<KXQCComposition>();
    comp->path_ = path;
    comp->name_ = printable(stem(path));
    std::string error;
    const std::optional<Value> root = bytes.size() > kMaxFileBytes ? std::nullopt : plist::parse(bytes, &error);
    if (!root || !root->isDictionary())
        comp->note(root ? "not a dictionary" : "unreadable property list (" + error + ")");
    else
        comp->read(*root);
    // The count of left-out items is reported only when nothing more serious was noted.
    if (comp->problem_.empty() && comp->dropped_ > 0)
        comp->note(std::to_string(comp->dropped_) + " ports or fields left out");
    if (!comp->problem_.empty())
        KXLog("\t\terr: %s - %s: %s", kRead, printable(path).c_str(), printable(comp->problem_).c_str());
    return comp;
}

// The first problem wins; later ones are ignored.
void KXQCComposition::note(const std::string& problem) {
    if (problem_.empty()) problem_ = problem;
}

void KXQCComposition::read(const Value& root) {
    if (root["name"].isString() && !root["name"].asString().empty()) name_ = printable(root["name"].asString());
    if (root["protocols"].isArray())
        for (const Value& p : root["protocols"].asArray()) {
            if (!p.isString()) continue;
            musicVisualizer_ = musicVisualizer_ || endsWithNoCase(p.asString(), "MusicVisualizer");
            transition_ = transition_ || endsWithNoCase(p.asString(), "Transition");
            compositionMode_ = compositionMode_ || endsWithNoCase(p.asString(), "CompositionMode");
        }
    const Value& patch = root["rootPatch"];
    // Holds pointers into `root`, so it must not outlive this call.
    Reading reading;
    if (patch["nodes"].isArray())
        for (const Value& node : patch["nodes"].asArray()) {
            // The nodes have to be indexed before any port is read, as forwarding looks them up by
            // uid. With a repeated uid, emplace keeps the first node.
            if (reading.nodes.size() >= kMaxPorts) {
                note("more than " + std::to_string(kMaxPorts) + " nodes");
                break;
            }
            if (node["uid"].isString() && node["ports"].isDictionary())
                reading.nodes.emplace(node["uid"].asString(), &node["ports"]);
            else
                ++dropped_;
        }
    // Inputs go first and share the count and byte budget with the outputs, so a file that
    // exhausts either on its inputs keeps no outputs.
    readPorts(patch["publishedInputPorts"], reading, inputs_, inputKeys_);
    readPorts(patch["publishedOutputPorts"], reading, outputs_, outputKeys_);
    bool top = false, bottom = false;
    for (const std::string& key : inputKeys_) {
        const Port& port = inputPort(key);
        if (port.portClass == "QCStringPort") {
            txtSrc_ = txtSrc_ || denotesTXTFileInput(key);
            imgSrc_ = imgSrc_ || denotesIMGFileInput(key);
        }
        if (port.portClass != "QCGLImagePort") continue;
        fxInput_ = fxInput_ || denotesFXInput(key);
        top = top || denotesCompositionTopImage(key);
        bottom = bottom || denotesCompositionBottomImage(key);
    }
    // A composition qualifies by its protocol or by having both a top and a bottom image input;
    // one of them alone isn't enough.
    compositionMode_ = compositionMode_ || (top && bottom);
}

void KXQCComposition::readPorts(const Value& list, Reading& reading, std::map<std::string, PortRef>& ports,
                                std::vector<std::string>& keys) {
    // An absent list simply means no ports, whereas a value of another type counts as one item
    // dropped.
    if (list.isNull()) return;
    if (!list.isArray()) {
        ++dropped_;
        return;
    }
    std::string nodeScratch, portScratch;
    for (const Value& entry : list.asArray()) {
        if (reading.full) return;
        if (reading.count >= kMaxPorts) {
            note("more than " + std::to_string(kMaxPorts) + " ports; the rest are left out");
            return;
        }
        ++reading.count;
        const Value& keyValue = entry["key"];
        // The first port kept under a key wins. Only kept ports are compared, so a later entry may
        // still use the key of one that was dropped. Inputs and outputs have separate maps and may
        // share a key.
        if (!entry.isDictionary() || !keyValue.isString() || keyValue.asString().empty() ||
            ports.count(keyValue.asString())) {
            ++dropped_;
            continue;
        }
        // The fields the entry gives win over those of the node ports it forwards to.
        Fields fields{};
        const auto take = [&fields](const Value& port) {
            for (size_t f = 0; f < kFieldCount; ++f)
                if (!fields[f] && port.has(kFieldNames[f])) fields[f] = &port[kFieldNames[f]];
        };
        take(entry);
        const Value* at = &entry;
        std::set<const Value*> seen;
        bool broken = false;
        // Example: an entry gives a name and points to port x of node A; x gives inputMin and
        // points to port y of node B, which gives inputMin and portClass. The result has the
        // entry's name, the inputMin of x and the portClass of y. The chain ends at a port that
        // names neither a node nor a port as a string.
        while ((*at)["node"].isString() || (*at)["port"].isString()) {
            const auto node = reading.nodes.find(refText((*at)["node"], nodeScratch));
            const Value* next =
                node == reading.nodes.end() ? nullptr : &(*node->second)[refText((*at)["port"], portScratch)];
            // A circle from x to y and back fails when x is inserted a second time. A chain may
            // pass through kMaxForwards node ports; one more breaks it.
            if (!next || !next->isDictionary() || !seen.insert(next).second || seen.size() > kMaxForwards) {
                broken = true;
                break;
            }
            at = next;
            take(*at);
        }
        if (broken) {  // a circle, a missing node or port, or too long a chain
            ++dropped_;
            continue;
        }
        size_t droppedFields = 0;
        PortRef port = reading.describe(fields, &droppedFields);
        dropped_ += droppedFields;
        // Without a class the port can't be used, so it is dropped, though what describe() added
        // to the budget stays spent.
        if (port->portClass.empty()) {
            ++dropped_;
            continue;
        }
        const std::string& key = keyValue.asString();
        reading.bytes += kEntryCost + key.size();
        // Checked before the port is stored, so the entry that crosses the limit isn't kept.
        // `full` also stops the later call for the outputs, at its first entry.
        if (reading.bytes > kMaxPortBytes) {
            reading.full = true;
            note("the ports hold more than " + regularfile::sizeText(kMaxPortBytes) + "; " +
                 std::to_string(inputs_.size() + outputs_.size()) + " are kept, the rest are left out");
            return;
        }
        ports.emplace(key, std::move(port));
        // The map sorts by key; this list keeps the order of the file.
        keys.push_back(key);
    }
}
