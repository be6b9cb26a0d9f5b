// CuesPlugin's CSV files: export of the cues with their times in the list's mode, and import
// that types each record's value, proposes data sources for new targets and, after a
// confirmation, replaces the list's cues.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "app/foundation/additions/StringAdditions.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/cues/CueCSV.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace {
// Narrows to single precision before writing, so to_chars gives the shortest text that reads back
// as the same float: 0.1 is written as "0.1" and not as a long double expansion. A failed
// conversion gives "0", which keeps the cell a number.
std::string floatText(double v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<float>(v));
    return ec == std::errc() ? std::string(text, end) : "0";
}

// The order of names is their priority: the first one that is a column of the record wins, even
// when its cell is empty. The result refers into line, or to a static empty string, so it must not
// outlive the map. found tells a missing column from an empty cell.
const std::string& firstOf(const std::map<std::string, std::string>& line, std::initializer_list<const char*> names,
                           bool* found = nullptr) {
    static const std::string none;
    for (const char* name : names)
        if (auto it = line.find(name); it != line.end()) {
            if (found) *found = true;
            return it->second;
        }
    if (found) *found = false;
    return none;
}

// The number parts of a text split at runs of non-digits.
std::vector<std::string> digitGroups(const std::string& text) {
    // "Measures 3:4" gives "3" and "4", and "0.00" gives "0" and "00". Signs and points act only
    // as separators, so a caller that cares about them has to look at the text itself.
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            cur.push_back(c);
        } else if (!cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
    }
    // A text that ends in a digit has no separator to close its last run, so that run is added
    // here.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Callers take 0 as no usable number: the header code then falls back to 4 beats or 30 frames, and
// a group record of 0 has no members.
int64_t intOf(const std::string& text) { return Value(text).toInt(0); }

// Tells the user that a file (or text) is not imported, and why.
void refuseCSV(const std::string& source, const std::string& why) {
    // The text of source is used as it is, so a caller that names a path adds the quotation marks
    // itself.
    KXRunAlertPanel("Cannot import cues", source + " is not imported: " + why + ".", "OK");
}
}  // namespace

// ---- export

std::string CuesPlugin::csvText() const {
    // One copy of the list serves both the scan for optional columns and the rows below, so the
    // two cannot disagree if the list changes meanwhile.
    const auto all = cues();
    // Trigger, Enabled and Locked become columns only when an entry of this list departs from the
    // default. The import reads a missing Enabled column as enabled and a missing Locked column as
    // unlocked.
    bool trigger = false, enabled = false, locked = false;
    for (auto& cue : all) {
        trigger = trigger || cue->enabledReceiver();
        enabled = enabled || !cue->enabled();
        locked = locked || cue->locked();
        // With the three columns already settled, the remaining cues cannot change the outcome.
        if (trigger && enabled && locked) break;
    }
    // The mode and its parameters are read once, so the header describes exactly the numbers that
    // timeText uses in the rows.
    const CueTimeSignatureMode mode = timeSignatureMode();
    const int32_t beats = clockBeatsPerMeasure(), divisions = clockDivisions();
    const double fps = displayFPS();
    std::vector<std::string> header;
    // The first header cell carries what the import needs to read the times back, as in "Beats 4"
    // or "Measures 4:4". The import expects one number after Beats and two after Measures.
    switch (mode) {
        case CueTimeSignatureMode::Index: header.push_back("Index"); break;
        case CueTimeSignatureMode::Beats: header.push_back("Beats " + std::to_string(beats)); break;
        case CueTimeSignatureMode::Measures:
            header.push_back("Measures " + std::to_string(beats) + ":" + std::to_string(divisions));
            break;
        case CueTimeSignatureMode::Seconds: header.push_back("Seconds"); break;
        case CueTimeSignatureMode::SMPTE:
            // The import reads a whole number after the five letters, so a rate of 29.97 is
            // written as "SMPTE30".
            header.push_back("SMPTE" + std::to_string(static_cast<long long>(std::ceil(fps))));
            break;
    }
    for (const char* name : {"Target", "Value", "Title"}) header.push_back(name);
    if (trigger) header.push_back("Trigger");
    if (enabled) header.push_back("Enabled");
    if (locked) header.push_back("Locked");

    // Must stay the inverse of the time switch in importCuesFromCSVText. Beats count from 1: with
    // 4 beats a time of 1.5 is written as 7, and the import turns 7 back into (7 - 1) / 4 = 1.5.
    auto timeText = [&](double t) -> std::string {
        switch (mode) {
            case CueTimeSignatureMode::Index: return std::to_string(static_cast<long long>(std::floor(t)));
            case CueTimeSignatureMode::Beats: return floatText(t * beats + 1);
            case CueTimeSignatureMode::Measures: return strings::clockStringForTimeInMeasures(t, beats, divisions);
            case CueTimeSignatureMode::Seconds: return floatText(t);
            case CueTimeSignatureMode::SMPTE: return strings::smpteStringForTimeInSecondsForCSV(t, fps);
        }
        // Reached only when mode holds a value outside the listed enumerators; the time is then
        // written as seconds are.
        return floatText(t);
    };
    // For a group the value is its member count, and the import relies on it to know how many of
    // the following records belong to the group. Bools are written as 1 or 0 because the import
    // types exactly those texts as Bool.
    auto valueText = [](const Ref<CueValue>& cue) -> std::string {
        if (cue->isGroup()) return std::to_string(cue->subCueCount());
        auto v = cue->currentTypeValue();
        // An empty cell is typed as an event by the import when its target is new.
        if (!v) return {};
        if (cue->type() == kCueTypeBool) return cue->boolValue() ? "1" : "0";
        return v->toString();
    };
    // The optional fields are added under the same flags and in the same order as the header
    // names. A new column has to be added in both places, or the cells shift under the wrong
    // names.
    auto row = [&](const Ref<CueValue>& cue, double t, const std::string& target) {
        std::vector<std::string> fields{timeText(t), target, valueText(cue), cue->cueName().value_or("")};
        if (trigger) fields.push_back(cue->enabledReceiver() ? cue->jumpRxr()->srcString() : "");
        if (enabled) fields.push_back(cue->enabled() ? "1" : "0");
        if (locked) fields.push_back(cue->locked() ? "1" : "0");
        return cuecsv::record(fields);
    };
    // The parser hands comments back apart from the records, so the header is still record 1 when
    // the file is read again.
    std::string out = cuecsv::comment(pluginName()) + cuecsv::record(header);
    for (auto& cue : all) {
        if (cue->isGroup()) {
            // A target of "/" marks a group. Its members must follow at once, as the import simply
            // counts records after it, and they are written with the group's start time.
            out += row(cue, cue->startTime(), "/");
            for (auto& m : cue->subCues()) out += row(m, cue->startTime(), m->targetName().value_or(""));
        } else {
            out += row(cue, cue->startTime(), cue->targetName().value_or(""));
        }
    }
    return out;
}

bool CuesPlugin::writeCuesToTextFileAtPath(const std::string& path) {
    if (deleted_.load() || path.empty()) return false;
    // Binary mode keeps the line ends as the record writer made them on platforms that would
    // translate them. An existing file is emptied as soon as it is opened.
    std::ofstream file(paths::expandTilde(path), std::ios::binary | std::ios::trunc);
    if (!file) {
        KXLog("err: could not init csv writer");
        return false;
    }
    file << csvText();
    return bool(file);
}

// ---- import

void CuesPlugin::importCuesFromTextFileAtPath(const std::string& path) {
    if (deleted_.load() || path.empty()) return;
    // The block below runs later on the main queue and may find the plug-in gone, so it holds only
    // a weak reference and locks it when it starts.
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    const std::string expanded = paths::expandTilde(path);
    // The method returns before the file is read. A failure reaches the user through the alert and
    // the log, not through the caller.
    dispatch::async(dispatch::main(), [weak, expanded] {
        auto p = weak.lock();
        if (!p) return;
        std::string error;
        std::optional<std::string> text = cuecsv::readFile(expanded, &error);
        if (!text) {
            KXLog("err: %s- %s at record index: %lu", "importCuesFromTextFileAtPath", error.c_str(), 0ul);
            refuseCSV("\"" + expanded + "\"", error);
            return;
        }
        p->importCuesFromCSVText(*text, "\"" + expanded + "\"");
    });
}

namespace {
// The clip of the media pages that plays a file (by its path), else one of the file's name.
Ref<KXFile> clipForMedia(const std::string& path) {
    auto pages = KXPageController::defaultController();
    if (!pages || path.empty()) return nullptr;
    // The path is tried first because files in different folders can share a name. Only without a
    // match is "/a/b/clip.mov" looked up as "clip.mov".
    auto byPath = pages->clipsMatchingFilePath(path);
    if (!byPath.empty()) return byPath.front();
    auto named = pages->clipsMatchingClipName(std::filesystem::path(path).filename().string());
    return named.empty() ? nullptr : named.front();
}

// Complaints about single records: the first few of each kind are logged, the rest counted, so a
// file of many bad records gives a few lines.
struct RecordComplaints {
    static constexpr size_t kShown = 3;
    const char* what;
    size_t seen = 0;
    // Counts the record even when it answers false, so it must be called exactly once for each bad
    // record. Of ten such records three are logged, and logRest reports the other seven.
    bool show() { return ++seen <= kShown; }
    void logRest() const {
        if (seen > kShown) KXLog("err: %zu more records %s", seen - kShown, what);
    }
};

// What one import reads; a fresh one for every file.
struct CSVImport {
    // Each text completes the sentence "more records ..." that logRest writes.
    RecordComplaints noTarget{"without a target"}, nestedGroup{"with a group within a group"},
        noLayer{"naming a file but no layer"};
    CueTimeSignatureMode mode = CueTimeSignatureMode::Seconds;
    bool hasTimeColumn = false;
    // 0 in fps, beats or divisions means that the header named none; the plug-in's own setting is
    // then left alone at the end of the import.
    double fps = 0;
    int32_t beats = 0, divisions = 0;
    std::vector<std::string> columns;
    // -1 stands for no time read yet.
    double earliest = -1, latest = -1;
    // The number of members the open group still has to be filled with in total, not a countdown;
    // 0 means that no group is open.
    long groupCounter = 0;
    // The open group's own record comes first, followed by its members. It is complete at
    // groupCounter + 1 entries.
    std::vector<Value> group;
    std::vector<Value> proposedCues;
    std::map<std::string, int64_t> proposedDataSources;  // target -> type
    // The map sorts by name, so the order in which targets first appear in the file is kept here
    // for creating the sources.
    std::vector<std::string> proposedOrder;
    // Media files to add to the first media page once the import goes ahead, each once.
    std::vector<std::string> mediaToCopy;
    std::unordered_set<std::string> mediaCopied;
};
}  // namespace

namespace {
// The file's comments, each on one line with its control characters escaped and cut short; a
// comment repeated right after itself is counted, and past the first few the rest are counted.
void logComments(const std::vector<std::string>& comments) {
    constexpr size_t kShownComments = 20, kShownBytes = 200;
    size_t shown = 0;
    for (size_t i = 0; i < comments.size();) {
        // Only neighbours are compared: five equal comments in a row give one log line with "(5
        // times)", while the same text further down starts a new run.
        size_t same = 1;
        while (i + same < comments.size() && comments[i + same] == comments[i]) ++same;
        // shown counts runs, but the number logged here counts the single comments from i to the
        // end.
        if (shown == kShownComments) {
            KXLog("Cue List CSV contained %zu more comments", comments.size() - i);
            return;
        }
        std::string text;
        // The unsigned type matters: as signed chars, the bytes of UTF-8 text above 0x7F would be
        // negative, fall below 0x20 and be escaped.
        for (unsigned char c : comments[i].substr(0, kShownBytes)) {
            if (c < 0x20 || c == 0x7F) {
                // An escape such as \x0A takes four characters and the closing null, which fits in
                // eight bytes.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                text += escaped;
            } else {
                text.push_back(char(c));
            }
        }
        if (comments[i].size() > kShownBytes) text += "...";
        if (same > 1)
            KXLog("Cue List CSV contained comment: \u201c%s\u201d (%zu times)", text.c_str(), same);
        else
            KXLog("Cue List CSV contained comment: \u201c%s\u201d", text.c_str());
        ++shown;
        i += same;
    }
}
}  // namespace

// Works in two phases: the records are first turned into cue snapshots held in a CSVImport, and
// the plug-in is changed only after the confirmation. A false result means a refused text, no
// cues, or a cancel, and in those cases the list, its data sources and its clock settings are as
// before.
bool CuesPlugin::importCuesFromCSVText(std::string_view text, const std::string& source) {
    if (deleted_.load()) return false;
    std::string error;
    auto doc = cuecsv::parse(text, &error);
    if (!doc) {
        KXLog("err: %s- %s at record index: %lu", "importCuesFromCSVText", error.c_str(), 0ul);
        refuseCSV(source, error);
        return false;
    }
    logComments(doc->comments);
    CSVImport in;
    // The data sources stay as they are until the import goes ahead.
    const auto existingSources = dataSourcesByName();
    // Counts the header and blank records too, so the first cue of a usual file is record 2 in the
    // log.
    size_t recordIndex = 0;
    for (auto& fields : doc->records) {
        ++recordIndex;
        // A recognised time column sets the mode and is renamed "Time", so the record code looks
        // up a single name whatever the unit was. Other names are kept as written. A column
        // already called "Time" is read in the default mode, seconds.
        if (recordIndex == 1) {
            for (auto& f : fields) {
                std::string column = f;
                auto starts = [&](const char* a, const char* b) { return f.rfind(a, 0) == 0 || f.rfind(b, 0) == 0; };
                if (strings::equalsCaseInsensitive(f, "Index")) {
                    in.mode = CueTimeSignatureMode::Index;
                    column = "Time";
                } else if (starts("Measures", "MEASURES") || starts("Beats", "BEATS")) {
                    const bool measures = starts("Measures", "MEASURES");
                    in.mode = measures ? CueTimeSignatureMode::Measures : CueTimeSignatureMode::Beats;
                    column = "Time";
                    auto parts = digitGroups(f);
                    if (parts.size() != (measures ? 2u : 1u))
                        KXLog("err: failed to read clock divisions from %s, %zu parts", f.c_str(), parts.size());
                    // Counts are kept between 1 and 9, with 4 for a missing or zero one: "Measures
                    // 3:4" gives 3 and 4, and "Beats 12" gives 9. This also keeps the division in
                    // the Beats case from dividing by zero.
                    const int64_t b = parts.size() >= 1 ? intOf(parts[0]) : 0;
                    const int64_t d = measures && parts.size() >= 2 ? intOf(parts[1]) : 4;
                    in.beats = static_cast<int32_t>(b < 1 ? 4 : std::min<int64_t>(b, 9));
                    in.divisions = static_cast<int32_t>(d < 1 ? 4 : std::min<int64_t>(d, 9));
                } else if (strings::equalsCaseInsensitive(f, "Seconds")) {
                    in.mode = CueTimeSignatureMode::Seconds;
                    column = "Time";
                } else if (f.rfind("SMPTE", 0) == 0) {
                    in.mode = CueTimeSignatureMode::SMPTE;
                    column = "Time";
                    const int64_t rate = intOf(f.substr(5));
                    // No rate, or 0, gives 30; others are held between 24 and 100, so "SMPTE12" is
                    // read at 24.
                    in.fps = rate == 0 ? 30 : std::clamp<int64_t>(rate, 24, 100);
                }
                in.hasTimeColumn = in.hasTimeColumn || column == "Time";
                in.columns.push_back(column);
            }
            continue;
        }
        std::map<std::string, std::string> line;
        bool any = false;
        // Cells beyond the header's columns are ignored. Cells that a short record lacks stay out
        // of the map, so firstOf reports them as not found and the defaults apply.
        for (size_t i = 0; i < fields.size() && i < in.columns.size(); ++i) {
            line[in.columns[i]] = fields[i];
            any = any || !fields[i].empty();
        }
        // A blank record makes no cue and does not count as a member of an open group.
        if (!any) continue;

        Value snap = Value::dictionary();
        // Times are read with the header's own beats, divisions and frame rate.
        if (in.hasTimeColumn) {
            // A record too short to hold a time gets an empty text here, which the conversions
            // below read with their fallbacks.
            const std::string& t = line["Time"];
            const int32_t beats = in.beats > 0 ? in.beats : clockBeatsPerMeasure();
            const int32_t divisions = in.divisions > 0 ? in.divisions : clockDivisions();
            double s = 0;
            switch (in.mode) {
                case CueTimeSignatureMode::Index: s = double(intOf(t)); break;
                case CueTimeSignatureMode::Beats: s = (Value(t).toDouble(0) - 1) / beats; break;
                case CueTimeSignatureMode::Measures:
                    s = strings::timeInMeasuresForClockString(t, beats, divisions);
                    break;
                case CueTimeSignatureMode::Seconds: s = Value(t).toDouble(0); break;
                case CueTimeSignatureMode::SMPTE:
                    s = strings::timeInSecondsForSMPTEString(t, in.fps > 0 ? in.fps : 30);
                    break;
            }
            // Done before the earliest and latest times are updated, since one NaN or infinity
            // would spoil both and the choice of start time at the end.
            if (!std::isfinite(s)) s = 0;
            // Single precision matches what floatText exports, so a time that was written and read
            // again compares equal to other times read the same way.
            s = static_cast<float>(s);
            snap.set("startTime1", s);
            // The first time replaces the -1; later ones can only lower it.
            in.earliest = in.earliest < 0 ? s : std::min(in.earliest, s);
            in.latest = std::max(in.latest, s);
        } else {
            snap.set("startTime1", 0.0);  // no time column: at 0, not read as an older cue
        }
        // With an empty title the key is left out, which lets the outline show its placeholder
        // name.
        if (auto& name = firstOf(line, {"Title", "title", "Name", "name"}); !name.empty()) snap.set("cueName", name);
        bool has = false;
        const std::string& en = firstOf(line, {"Enabled", "enabled"}, &has);
        // The default differs with the reason: no column at all means an enabled cue, but a cell
        // that is there and cannot be read as a truth value means a disabled one.
        snap.set("enabled", has ? Value(en).toBool(false) : true);
        const std::string& lk = firstOf(line, {"Locked", "locked", "Lock", "lock"}, &has);
        snap.set("locked", has ? Value(lk).toBool(false) : false);
        if (auto& trig = firstOf(line, {"Trigger", "trigger"}); !trig.empty())
            snap.set("jumpRxr", Value::dictionary({{"src", trig}, {"wantsEnbl", true}}));
        const std::string& target = firstOf(line, {"Target", "target"});
        snap.set("targetName", target);
        bool hasValue = false;
        const std::string& value = firstOf(line, {"Value", "value"}, &hasValue);
        bool isGroupRecord = false;
        // Without a Value column the snapshot gets no type, no data source is proposed and a "/"
        // target opens no group.
        if (hasValue) {
            int64_t type = kCueTypeNone;
            if (target.empty()) {
                // Only the complaint is limited; the record itself is still kept, as a cue of type
                // None.
                if (in.noTarget.show())
                    KXLog("err: no target for record number %zu, data field was %s", recordIndex, value.c_str());
            } else if (target == "/") {
                // Groups do not nest. The inner group record stays in the open group as a member
                // of type None, so the outer count still comes out right.
                if (in.groupCounter > 0) {
                    if (in.nestedGroup.show())
                        KXLog("err: cue csv encountered group within a group at record index %zu", recordIndex);
                } else {
                    const int64_t count = intOf(value);
                    // The count is capped by the record limit before it is narrowed to long. A
                    // count of 0 or less gives a group that closes at once with no members.
                    in.groupCounter = count > 0 ? static_cast<long>(std::min<int64_t>(count, cuecsv::kMaxRecords)) : 0;
                    type = kCueTypeGroup;
                    isGroupRecord = true;
                }
            } else {
                const auto found = existingSources.find(target);
                const Ref<CueValueDataSource> existing = found == existingSources.end() ? nullptr : found->second;
                // A target is looked up in a fixed order: an existing data source, then one
                // proposed by an earlier record, then a layer of the canvas. w is the type the
                // target already has, with 0 for undecided, and r below is the type this value
                // looks like.
                auto proposed = in.proposedDataSources.find(target);
                auto canvas = RenderContext::current();
                const bool layer = !existing && canvas && canvas->findLayerNamed(target);
                int64_t w =
                    existing ? existing->type() : (proposed != in.proposedDataSources.end() ? proposed->second : 0);
                const bool wantsNew =
                    !existing && ((proposed == in.proposedDataSources.end() && !layer) ||
                                  (proposed != in.proposedDataSources.end() && proposed->second == 0));
                int64_t r = 0;
                // A path is never a colour, even where its folders hold three or four numbers.
                const bool absolutePath = !value.empty() && (value.front() == '/' || value.front() == '~');
                // A colour decides the type only where the target has none yet; an existing source
                // of another type keeps it.
                if (auto colour = absolutePath ? std::nullopt : strings::colorFromRGBString(value)) {
                    snap.set("colorValue", Value::array({colour->red, colour->green, colour->blue, colour->alpha}));
                    snap.set("colorString", *strings::stringForRGBColor(colour, true));
                    if (w == 0) w = kCueTypeColor;
                    r = kCueTypeColor;
                }
                const std::string path = value.empty() ? std::string() : paths::expandTilde(value);
                if (layer) {
                    // A clip of the media pages that plays the file, else one of its name; else
                    // the file joins the first page once the import goes ahead.
                    if (Ref<KXFile> clip = clipForMedia(path)) {
                        snap.set("filePath", clip->filePath());
                    } else {
                        // Several cues may play the same file: each gets its path, but only the
                        // first insertion succeeds and queues the file for copying.
                        if (in.mediaCopied.insert(path).second) in.mediaToCopy.push_back(path);
                        snap.set("filePath", path);
                        snap.set("mediaFilePath", value);
                    }
                    if (w == 0) w = kCueTypeMediaTrigger;
                    r = kCueTypeMediaTrigger;
                } else if (!path.empty() && path.front() == '/' && KXFileManager::fileAtPath(path)) {
                    if (in.noLayer.show())
                        KXLog("err: csv file path %s detected but no layer at %s", value.c_str(), target.c_str());
                    snap.set("mediaFilePath", value);
                    snap.set("stringValue", value);
                    r = kCueTypeString;
                }
                // Both a number and a text are stored, so the snapshot has a value to offer
                // whichever of these types its target ends up with.
                if (w != kCueTypeColor && w != kCueTypeMediaTrigger) {
                    const double number = Value(value).toDouble(0);
                    snap.set("numberValue", std::isfinite(number) ? number : 0.0);
                    snap.set("stringValue", value);
                    const auto groups = digitGroups(value);
                    if (value.empty()) {
                        r = kCueTypeEvent;
                    } else if (number == 0) {
                        const bool zeroFloat = value.find('.') != std::string::npos && groups.size() == 2 &&
                                               intOf(groups[0]) == 0 && intOf(groups[1]) == 0;
                        r = value == "0" ? kCueTypeBool : zeroFloat ? kCueTypeFloat : kCueTypeString;
                    } else if (number == 1) {
                        if (value == "1")
                            r = kCueTypeBool;
                        else if (r == 0)
                            r = kCueTypeFloat;  // "1.0": a float
                    } else if (number < 1 || number != std::floor(number)) {
                        r = kCueTypeFloat;
                    } else {
                        r = kCueTypeIndex;
                    }
                }
                // The target's known type wins over the look of the value, so "1" sent to an
                // existing Float source stays a Float.
                type = w;
                if (wantsNew) {
                    // A target whose type was left undecided is already in the order and must not
                    // be listed twice.
                    if (proposed == in.proposedDataSources.end()) in.proposedOrder.push_back(target);
                    in.proposedDataSources[target] = r;
                    type = r;
                } else if (!existing && proposed != in.proposedDataSources.end() && w != r &&
                           w != kCueTypeMediaTrigger) {
                    // A proposed type only widens. Values "1", "0.5" and "fast" for one target
                    // take it from Bool to Float to String, and a later "1" leaves it a String.
                    // Snapshots read earlier keep the type they were given; validateCueValues runs
                    // over the cues once they are loaded.
                    const bool widen = r == kCueTypeMediaTrigger ||
                                       (w != kCueTypeColor && (r == kCueTypeColor || r == kCueTypeString)) ||
                                       (r == kCueTypeFloat && w != kCueTypeString) ||
                                       (r == kCueTypeIndex && (w == kCueTypeBool || w == kCueTypeEvent)) ||
                                       (r == kCueTypeBool && w == kCueTypeEvent);
                    if (widen) {
                        proposed->second = r;
                        type = r;
                    }
                }
            }
            snap.set("type", static_cast<int32_t>(type));
        }
        // The second test is needed for a group of 0 members, which leaves groupCounter at 0 but
        // still has to pass through here to be closed.
        if (in.groupCounter > 0 || isGroupRecord) {
            in.group.push_back(snap);
            // With a count of 2 the group closes at three entries: its own record and two members.
            if (static_cast<long>(in.group.size()) == in.groupCounter + 1) {
                Value g = in.group.front();
                Value members = Value::array();
                for (size_t i = 1; i < in.group.size(); ++i) members.push_back(in.group[i]);
                g.set("subCues", std::move(members));
                in.proposedCues.push_back(std::move(g));
                in.group.clear();
                in.groupCounter = 0;
            }
        } else {
            in.proposedCues.push_back(snap);
        }
    }
    for (const RecordComplaints* c : {&in.noTarget, &in.nestedGroup, &in.noLayer}) c->logRest();
    // A group the file never filled is dropped with its records.
    if (in.proposedCues.empty()) {
        KXLog("err: no cues found on CSV import");
        if (!RenderContext::willFullscreenHideAModal()) KXRunAlertPanel("Error", "Could not find cues in CSV.", "OK");
        return false;
    }
    // Under a full-screen output, which would cover the question, the import goes ahead.
    const int count = static_cast<int>(in.proposedCues.size());
    const int answer =
        RenderContext::willFullscreenHideAModal()
            ? kAlertDefaultReturn
            : KXRunAlertPanel("Finished reading CSV",
                              "Replace existing cues with " + std::to_string(count) + " cues read from CSV?",
                              "Continue", "Cancel");
    if (answer != kAlertDefaultReturn) {
        KXLog("err: cancel import of %d cues from CSV", count);
        return false;
    }
    // The files join the page before the cues that name them are loaded.
    if (!in.mediaToCopy.empty())
        if (auto pages = KXPageController::defaultController())
            if (auto page = pages->firstPage()) page->copyFilesAtPathsToIndex(in.mediaToCopy, -1);
    // Sources are created in the order of first appearance, with Float for a type still undecided.
    // This comes before the cues load, so that their targets can be found by name.
    std::vector<std::pair<int64_t, std::optional<std::string>>> wanted;
    for (auto& name : in.proposedOrder) {
        int64_t type = in.proposedDataSources[name];
        wanted.emplace_back(type == 0 ? kCueTypeFloat : type, name);
    }
    createDataSourcesOfTypes(wanted);
    if (in.fps > 0) setDisplayFPS(in.fps);
    if (in.beats > 0) setClockBeatsPerMeasure(in.beats);
    if (in.divisions > 0) setClockDivisions(in.divisions);
    // The snapshot carries the present start time so that loading it does not move the start; the
    // new one is chosen below, once the cues are in.
    const double keepStart = startTime();
    Value snap = Value::dictionary({{"timeSignatureMode", static_cast<int64_t>(in.mode)}});
    snap.set("startTime1", keepStart);
    snap.set("cues", Value(Value::Array(in.proposedCues.begin(), in.proposedCues.end())));
    loadLocalPresetSnapshot(snap);
    validateCueValues();
    // The list starts at its first cue only when that lies late compared with the whole: for times
    // from 100 to 250, 250 / 3 is below 100 and the start is 100, but for 10 to 250 it is 0.
    setStartTime(in.earliest >= 0 && in.latest / 3 < in.earliest ? in.earliest : 0);
    resortAndFilterCuesArray();
    reloadOutline();
    return true;
}
