// CuesPlugin's outline: what each column shows of a cue and how an edit in place changes it
// (locked cues refuse every edit but their lock), the jump receiver a selection inspects, the
// keys and the context menu's commands.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/library/items/KXFile.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/cues/CuesPlugin.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"

namespace {
// Text and numbers differ: any nonzero number is true, but of texts only "1", "yes", "on" and
// "true" are, so the text "2" is false.
bool truthOf(const Value& v) {
    if (v.isString()) {
        const std::string t = v.asString();
        return t == "1" || strings::equalsCaseInsensitive(t, "yes") || strings::equalsCaseInsensitive(t, "on") ||
               strings::equalsCaseInsensitive(t, "true");
    }
    return v.toInt(0) != 0;
}

// Reads a leading number, so "12 px" gives 12. Empty text, words and "inf" give nullopt, which the
// Float and Index edits take as a reason to leave the cue unchanged rather than set it to 0.
std::optional<double> numberOf(const Value& v) {
    if (v.isNumber()) return v.toDouble();
    if (!v.isString()) return std::nullopt;
    const std::string text = v.asString();
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// A possible value chosen by its index or title; nullopt when the value names none.
std::optional<long> possibleIndexOf(const CueValueDataSource& ds, const Value& v) {
    // Titles come before indexes, so in a list titled "10" and "1" the text "1" picks the second
    // entry by its title. Only when no title matches is the text read as an index, with its
    // fraction cut off: 1.7 picks entry 1.
    const long n = long(ds.possibleVals().size());
    if (v.isString())
        for (long i = 0; i < n; ++i)
            if (ds.displayTitleForPossibleValAtIndex(int32_t(i)) == v.asString()) return i;
    if (auto d = numberOf(v); d && *d >= 0 && *d < double(n)) return long(*d);
    return std::nullopt;
}

// Accepts a null source, and an empty list does not restrict: without that test a cue could be
// given no value at all.
bool restrictsToList(const Ref<CueValueDataSource>& ds) {
    return ds && ds->typeSupportsPossibleVals() && ds->usePossibleVals() && !ds->possibleVals().empty();
}
}  // namespace

double CuesPlugin::timeFromText(const std::string& text) const {
    // The fallback of 4 keeps the Beats case from dividing by zero.
    const int32_t beats = clockBeatsPerMeasure() > 0 ? clockBeatsPerMeasure() : 4;
    double v = 0;
    switch (timeSignatureMode()) {
        // Each case undoes what the time column shows: Index drops a fraction, so "2.7" is 2, and
        // Beats counts from 1, so with 4 beats "3" is a time of 0.5.
        case CueTimeSignatureMode::Index: v = std::trunc(Value(text).toDouble(0)); break;
        case CueTimeSignatureMode::Beats: v = (float(Value(text).toDouble(0)) - 1) / beats; break;
        case CueTimeSignatureMode::Measures:
            v = strings::timeInMeasuresForClockString(text, beats, clockDivisions());
            break;
        case CueTimeSignatureMode::Seconds: v = float(Value(text).toDouble(0)); break;
        case CueTimeSignatureMode::SMPTE: v = strings::timeInSecondsForSMPTEString(text, float(displayFPS())); break;
    }
    // A time that is not finite would upset the sorting by time, so it becomes 0.
    return std::isfinite(v) ? v : 0;
}

// The position of a row is part of its meaning: makeTargetsMenu makes one item for each row, and
// setCellValue takes a number as an index into the same list, headers and separators included.
// Both must therefore use this method.
std::vector<CuesPlugin::TargetRow> CuesPlugin::targetRows() const {
    // "None" has to stay first, since setCellValue falls back to row 0 when a value names no row.
    std::vector<TargetRow> rows{{TargetRow::Choice, "None", kCueTypeNone}, {TargetRow::Separator, ""}};
    std::vector<TargetRow> sources;
    // A source without a name cannot be a target and gets no row. The tag of a choice is the cue
    // type it brings.
    for (auto& ds : dataSources())
        if (auto name = ds->cueNodeName()) sources.push_back({TargetRow::Choice, *name, ds->type()});
    rows.push_back(
        {TargetRow::Header, sources.empty() ? "No Data-Sources - Configure In Inspector" : "Set Data-Source To Value"});
    rows.insert(rows.end(), sources.begin(), sources.end());
    rows.push_back({TargetRow::Separator, ""});
    const auto layers = canvasLayerNames();
    rows.push_back({TargetRow::Header, layers.empty() ? "No Layers" : "Trigger To Layer"});
    // A layer is targeted by playing media on it, so its rows bring the media trigger type.
    for (const auto& layer : layers) rows.push_back({TargetRow::Choice, layer, kCueTypeMediaTrigger});
    return rows;
}

Ref<ui::Menu> CuesPlugin::makeTargetsMenu() const {
    auto menu = ui::Menu::initWithTitle();
    // With automatic enabling on, the menu could decide the state of its items itself and undo the
    // disabled headers below.
    menu->setAutoenablesItems(false);
    for (const auto& row : targetRows()) {
        switch (row.kind) {
            // The item's tag is the cue type and not the row number, so several items share a tag.
            case TargetRow::Choice: menu->addItemWithTitle(row.title)->setTag(long(row.tag)); break;
            case TargetRow::Header: menu->addItemWithTitle(row.title)->setEnabled(false); break;
            case TargetRow::Separator: menu->addSeparatorItem(); break;
        }
    }
    return menu;
}

// An empty Value means that the column has nothing to show for this cue; cellPlaceholder may then
// supply a grey text. The stored cue is never changed from here.
Value CuesPlugin::cellValue(const Ref<CueValue>& cue, const std::string& column) const {
    if (!cue) return Value();
    if (column == "time") {
        // Members start with their group, so they show no time of their own; the placeholder gives
        // the group's.
        if (cue->parentCue()) return Value();
        // Beats read with their fraction here: the beat counted from 1.
        if (timeSignatureMode() == CueTimeSignatureMode::Beats)
            return twoDecimals(cue->startTime() * clockBeatsPerMeasure() + 1);
        return timeString(cue->startTime());
    }
    if (column == "name") return cue->cueName().value_or("");
    if (column == "enabled") return int64_t(cue->enabledState());
    if (column == "locked") return int64_t(cue->lockedState());
    if (column == "target") {
        if (cue->isGroup()) {
            const int32_t n = cue->subCueCount();
            return std::to_string(n) + (n == 1 ? " Cue" : " Cues");
        }
        if (cue->type() == kCueTypeNone) return "None";
        return cue->targetName().value_or("");
    }
    if (column != "value") return Value();
    if (cue->isGroup()) return cue->groupValue().value_or("");
    // A media cue's target names a layer, and a data source of the same name must not lend it its
    // range or its list.
    auto ds =
        cue->targetName() && cue->type() != kCueTypeMediaTrigger ? findDataSourceWithName(*cue->targetName()) : nullptr;
    if (restrictsToList(ds)) {
        // An index outside the list, such as the -1 that setCellValue stores for an unknown
        // choice, shows as empty text.
        const int32_t i = cue->possibleValIndex();
        return i >= 0 && i < int32_t(ds->possibleVals().size()) ? ds->displayTitleForPossibleValAtIndex(i).value_or("")
                                                                : std::string();
    }
    if (cue->type() == kCueTypeFloat || cue->type() == kCueTypeIndex) {
        double v = cue->type() == kCueTypeFloat ? float(cue->doubleValue()) : double(cue->intValue());
        // The range limits only what is shown: a stored 1.4 with a maximum of 1 reads as 1, and
        // the cue keeps 1.4. Minimum and maximum are independent, as a source may have just one.
        if (ds && ds->typeSupportsRange()) {
            if (ds->hasMin()) v = std::max(v, ds->minVal());
            if (ds->hasMax()) v = std::min(v, ds->maxVal());
        }
        if (cue->type() == kCueTypeIndex) return std::to_string(static_cast<long long>(std::trunc(v)));
        // Single precision, in its shortest text.
        char out[32];
        // The shortest text that reads back as the same float, so 0.1 is shown as "0.1".
        auto [end, ec] = std::to_chars(out, out + sizeof out, static_cast<float>(v));
        return ec == std::errc() ? std::string(out, end) : Value(v).toString();
    }
    if (cue->type() == kCueTypeEvent) return "-";
    // Clips show by name in mode 0; mode 1 shows their thumbnails (cellShowsImage), others nothing.
    if (cue->type() == kCueTypeMediaTrigger) return clipDisplayMode() == 0 ? cue->fileName().value_or("") : "";
    if (auto v = cue->currentTypeValue()) return v->toString();
    return "";
}

// Without a file path there is no picture, and cellPlaceholder shows the eject text in its place.
bool CuesPlugin::cellShowsImage(const Ref<CueValue>& cue, const std::string& column) const {
    return cue && column == "value" && cue->type() == kCueTypeMediaTrigger && clipDisplayMode() == 1 &&
           cue->filePath().has_value();
}

std::string CuesPlugin::cellPlaceholder(const Ref<CueValue>& cue, const std::string& column) const {
    if (!cue) return "";
    if (column == "time") {
        auto group = cue->parentCue();
        return group ? timeString(group->startTime()) : "";
    }
    if (column == "name") {
        // The cue's own name leaves no room for a placeholder. Otherwise the group's name is
        // offered, and last a number: timeIndex counts from 0, so index 0 reads "Cue 1".
        if (auto name = cue->cueName(); name && !name->empty()) return "";
        if (auto group = cue->parentCue())
            if (auto gname = group->cueName(); gname && !gname->empty()) return *gname;
        return "Cue " + std::to_string(cue->timeIndex() + 1);
    }
    if (column != "value") return "";
    if (cue->type() == kCueTypeMediaTrigger) {
        if (clipDisplayMode() == 1) return cue->filePath() ? "" : "<Eject>";
        return clipDisplayMode() == 0 ? "Media Name" : "";
    }
    return cue->type() == kCueTypeString ? "Text" : "";
}

// Most columns end at the shared resort and reload at the bottom. The lock and time columns return
// early because they refresh the outline themselves.
void CuesPlugin::setCellValue(const Ref<CueValue>& cue, const std::string& column, const Value& value) {
    if (!cue || deleted_.load()) return;
    // Handled ahead of the lock test, since otherwise a locked cue could never be unlocked here.
    if (column == "locked") {
        cue->setLocked(truthOf(value));
        reloadOutline();
        return;
    }
    if (cue->locked()) {
        KXLog("err: attempted to change setting of locked cue!");
        return;
    }
    if (column == "name") {
        const std::string text = value.toString();
        // Empty text removes the name instead of storing an empty one, and the placeholder takes
        // its place.
        cue->setCueName(text.empty() ? std::nullopt : std::optional<std::string>(text));
        cue->setUIItemDescription(pluginName());
    } else if (column == "enabled") {
        cue->setEnabled(truthOf(value));
    } else if (column == "time") {
        // Only a cue outside a group has a time to edit; for a member the text is dropped.
        if (!cue->parentCue()) {
            cue->setStartTime(timeFromText(value.toString()));
            validateCueValues();
            resortAndFilterCuesArray();
            reloadOutline();
            // The new time may have moved the cue to another row, so it is selected again after
            // the outline has been reloaded.
            selectCuesLater({cue}, true);
            return;
        }
    } else if (column == "target") {
        const auto rows = targetRows();
        long index = 0;
        // A number is a row of targetRows, and one out of range means row 0, "None". Digits in a
        // text are read the same way, so "3" is row 3 and not a title.
        if (auto d = numberOf(value)) {
            index = *d >= 0 && *d < double(rows.size()) ? long(*d) : 0;
        } else {
            // The search goes on after a match, so the last one counts: when a data source and a
            // layer share a name, the layer wins because its rows come later. Without a match
            // index stays 0, which is "None".
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].kind == TargetRow::Choice &&
                    mirror::foldForSearch(rows[i].title) == mirror::foldForSearch(value.toString()))
                    index = long(i);
        }
        const TargetRow& row = rows[size_t(index)];
        // A header, placeholder or separator names no target.
        if (row.kind != TargetRow::Choice) return;
        const std::string& title = row.title;
        const int64_t tag = row.tag;
        // A copy taken before the loop, because the edited cue's own target changes in it while
        // the remaining cues are still compared with the old one.
        const auto before = cue->targetName();
        // The edit covers the whole selection, and the edited cue as well when it lies outside it.
        auto chosen = chosenCues();
        if (std::find(chosen.begin(), chosen.end(), cue) == chosen.end()) chosen.push_back(cue);
        // The flag is up for the whole batch of setters and must be lowered before
        // validateCueValues, which then sees the cues with both type and target in place. An early
        // return in between would leave it up.
        loadingPreset_.store(true);
        for (auto& c : chosen) {
            // Only cues that shared the old target, or have none, follow the edit: changing a cue
            // from A to B also moves other chosen cues on A, but leaves one on C alone.
            if (c->isGroup() || c->locked() || (c->targetName() && c->targetName() != before)) continue;
            c->setType(tag);
            c->setTargetName(tag == kCueTypeNone ? std::nullopt : std::optional<std::string>(title));
        }
        loadingPreset_.store(false);
        validateCueValues();
        // The colour panel works on colorRow_, so it is pointed at the cue that has just become a
        // colour.
        if (tag == kCueTypeColor)
            if (auto outline = outlineView()) colorRow_ = outline->rowForItem(cue);
    } else if (column == "value") {
        auto ds = cue->targetName() ? findDataSourceWithName(*cue->targetName()) : nullptr;
        std::optional<OSCValue> entry;
        // Where the source restricts its values, the chosen entry supplies the number, colour or
        // text below. An unknown choice is stored as -1 and gives no entry.
        if (restrictsToList(ds)) {
            const auto index = possibleIndexOf(*ds, value);
            cue->setPossibleValIndex(index ? int32_t(*index) : -1);
            if (index) entry = ds->possibleVals()[size_t(*index)];
        }
        switch (cue->type()) {
            case kCueTypeFloat:
                // With neither an entry nor a readable number, as for "abc", the old value stays.
                if (entry)
                    cue->setNumberValue(float(entry->calculateDoubleValue()));
                else if (auto d = numberOf(value))
                    cue->setNumberValue(float(*d));
                break;
            case kCueTypeIndex:
                if (entry)
                    cue->setNumberValue(double(entry->calculateIntValue()));
                else if (auto d = numberOf(value))
                    cue->setNumberValue(std::trunc(*d));
                break;
            case kCueTypeBool: cue->setNumberValue(truthOf(value) ? 1.0 : 0.0); break;
            case kCueTypeColor:
                if (entry) {
                    cue->setColorValue(entry->colorValue());
                } else if (auto c = strings::colorFromRGBString(value.toString())) {
                    cue->setColorValue(OSCColor{c->red, c->green, c->blue, c->alpha});
                }
                break;
            case kCueTypeString: cue->setStringValue(entry ? entry->calculateStringValue() : value.toString()); break;
            default: break;
        }
    } else {
        // An unknown column changes nothing, so the resort and reload are skipped.
        return;
    }
    resortAndFilterCuesArray();
    reloadOutline();
}

void CuesPlugin::outlineSelectionChanged() {
    // Comes first so that an empty selection leaves no receiver of an earlier one in the
    // inspector.
    appservices::uninspectLowLevelUIItems();
    auto outline = outlineView();
    auto first = outline ? std::dynamic_pointer_cast<CueValue>(outlineviews::firstSelectedItem(*outline)) : nullptr;
    if (!first) return;
    // A group is jumped to as a whole, so selecting a member inspects the group's receiver.
    auto owner = first->parentCue() ? first->parentCue() : first;
    if (owner->jumpRxr()) BoolNodeReceiver::inspectorInstance().inspectThisObject(owner->jumpRxr());
}

bool CuesPlugin::cueIsCurrent(const Ref<CueValue>& cue) const {
    if (!cue) return false;
    // currentCues_ is read under evalStateLock_, so keep this loop short and do not call back into
    // code that takes the same lock.
    std::lock_guard lk(evalStateLock_);
    for (const auto& [target, current] : currentCues_)
        if (current == cue || (cue->isGroup() && current->parentCue() == cue)) return true;
    return false;
}

CuesPlugin::JumpButtonLook CuesPlugin::jumpButtonLook(const Ref<CueValue>& cue,
                                                      const std::optional<ui::Color>& tableFill,
                                                      const std::optional<ui::Color>& tableSelection) const {
    JumpButtonLook look;
    if (!cue || !cue->jumpRxr()) {
        // Without a receiver there is no button to draw, only the table's own background.
        look.fill = tableFill;
        return look;
    }
    const bool receiver = cue->enabledReceiver();
    const Value colours = cue->getRelevantColorDict();
    if (colours.isDictionary()) {
        // Compared exactly, so cues that share a start time light up together. The state then
        // prefixes the keys, as in "onFillColor" and "offStrokeColor".
        const bool on = currentCueStartTime() == cue->startTime();
        const char* state = on ? "on" : "off";
        // A button that is neither on nor armed with a receiver blends into the table.
        look.fill =
            on || receiver ? keyedarchive::colorFromValue(colours[std::string(state) + "FillColor"]) : tableFill;
        look.triangle = keyedarchive::colorFromValue(colours[std::string(state) + "FontAttribs"]["NSColor"]);
        look.frame = keyedarchive::colorFromValue(colours[std::string(state) + "StrokeColor"]);
    }
    // Covers a missing colour dictionary as well as a fill colour that could not be decoded.
    if (!look.fill) look.fill = receiver ? tableSelection : tableFill;
    return look;
}

// ---- the colour panel

void CuesPlugin::colorClick(long row) {
    auto outline = outlineView();
    if (deleted_.load() || !outline) return;
    // Remembered for colorChanged, which is called later by the well and is not told the row.
    colorRow_ = row;
    auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row));
    if (!cue || cue->locked()) return;
    // One well is made on first use and kept for later clicks, so the row it works on cannot be
    // captured in its action.
    if (!colorWell_) {
        colorWell_ = ui::ColorWell::initWithFrame(gfx::Rect(0, 0, 44, 23));
        // The plug-in owns the well and the well owns its action, so a strong reference here would
        // keep the plug-in alive in a circle.
        WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
        colorWell_->setAction(ui::Action([weak](Object* sender) {
            auto* well = dynamic_cast<ui::ColorWell*>(sender);
            if (auto p = weak.lock(); p && well) p->colorChanged(well->color());
        }));
    }
    const OSCColor c = cue->colorValue().value_or(OSCColor{});
    // Set before the well is activated, so that the panel opens with this cue's colour and not the
    // one from the last use.
    colorWell_->setColor(ui::Color{c.red, c.green, c.blue, c.alpha});
    colorWell_->activate();
}

void CuesPlugin::colorChanged(const ui::Color& color) {
    auto outline = outlineView();
    if (deleted_.load() || !outline || colorRow_ < 0) return;
    std::vector<Ref<CueValue>> cues;
    for (auto& item : outlineviews::selectedItems(*outline))
        if (auto cue = std::dynamic_pointer_cast<CueValue>(item)) cues.push_back(cue);
    // The selection takes precedence; the clicked row counts only when no cue is selected.
    if (cues.empty())
        if (auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(colorRow_))) cues.push_back(cue);
    for (auto& cue : cues)
        if (!cue->locked()) cue->setColorValue(OSCColor{color.red, color.green, color.blue, color.alpha});
    reloadOutline();
}

// ---- keys and the context menu

void CuesPlugin::returnKeyPressed(uint32_t modifierFlags) {
    if (deleted_.load()) return;
    if (modifierFlags & ui::kCommandKeyMask) {
        // The search is cleared first, because a filter still in place could hide the cue about to
        // be made.
        setSearchText("");
        createNewCueAtSelectedRow();
        return;
    }
    auto chosen = chosenCues();
    auto outline = outlineView();
    if (chosen.empty() || !outline) return;
    const auto& cue = chosen.front();
    if (modifierFlags & ui::kShiftKeyMask) {
        redrawCount_.store(50);
        // Jumps to the first chosen cue only, however many are selected.
        jumpSliderTo(cue->startTime(), false);
        return;
    }
    const long row = outline->rowForItem(cue);
    // A cue that has no row at the moment cannot be edited in place. Members begin in a different
    // column from other cues, so these numbers must follow any change in the column order.
    if (row != kNotFound) outline->editColumn(cue->parentCue() ? 3 : 1, row, true);
}

// Steps are in the list's own time unit for the mode. With 4 beats and 4 divisions, a plain step
// is 0.25 in Beats and 1/16 in Measures, and with Option 4 and 0.25. In SMPTE a plain step is one
// frame, 1/30 at 30 frames a second.
double CuesPlugin::arrowStep(bool option) const {
    const double beats = clockBeatsPerMeasure();
    switch (timeSignatureMode()) {
        case CueTimeSignatureMode::Index: return option ? 10 : 1;
        case CueTimeSignatureMode::Beats: return option ? beats : 1 / beats;
        case CueTimeSignatureMode::Measures: return option ? 1 / beats : 1 / (beats * clockDivisions());
        case CueTimeSignatureMode::Seconds: return option ? 1.0 : 0.1;
        case CueTimeSignatureMode::SMPTE: return option ? 1.0 : 1 / displayFPS();
    }
    return 0;
}

bool CuesPlugin::arrowKeyPressed(bool right, uint32_t modifierFlags) {
    // False tells the caller that the key was not used here.
    if (!(modifierFlags & ui::kShiftKeyMask)) return false;
    const double step = arrowStep(modifierFlags & ui::kAlternateKeyMask);
    shiftSelectedCuesByTime(right ? step : -step);
    return true;
}

void CuesPlugin::groupChosenCues() {
    if (deleted_.load()) return;
    // Collected before the selection is cleared; groups and locked cues stay where they are.
    std::vector<Ref<CueValue>> members;
    for (auto& cue : chosenCues())
        if (!cue->isGroup() && !cue->locked()) members.push_back(cue);
    if (auto outline = outlineView()) outline->deselectAll();
    if (members.empty()) return;
    // The group starts with its earliest member, whatever the order of the selection.
    double earliest = members.front()->startTime();
    for (auto& cue : members) earliest = std::min(earliest, cue->startTime());
    // The cues leave the list before the group takes them, so that none is held in both, and they
    // go under one write lock so that readers do not see a half-finished removal.
    cuesArray_->writeLocked([&] {
        for (auto& cue : members) cuesArray_->removeObject(cue);
    });
    auto group = createGroupForCues(members, earliest);
    resortAndFilterCuesArray();
    reloadOutline();
    if (auto outline = outlineView()) outline->expandItem(group);
}

void CuesPlugin::autoGroupChosenCues() {
    if (deleted_.load()) return;
    const std::vector<Ref<CueValue>> taken = chosenCues();
    if (auto outline = outlineView()) outline->deselectAll();
    // Runs of rows with equal start times, in row order.
    std::vector<std::vector<Ref<CueValue>>> runs;
    // Only neighbours with exactly equal times are joined: rows at 1, 1, 2 and 1 give three runs.
    // The order of chosenCues therefore matters.
    for (size_t i = 0; i < taken.size(); ++i)
        if (i > 0 && taken[i]->startTime() == taken[i - 1]->startTime())
            runs.back().push_back(taken[i]);
        else
            runs.push_back({taken[i]});
    std::vector<Ref<CueValue>> groups;
    for (const auto& run : runs) {
        // From each run are gathered the first enabled receiver, the first name that is not empty,
        // and a group to reuse if the run has one. A run of one plain cue becomes a group as well.
        std::optional<Value> trigger;
        std::optional<std::string> name;
        Ref<CueValue> group;
        for (const auto& cue : run) {
            if (trigger && name && group) break;
            const bool receiving = cue->enabledReceiver();
            if (!trigger && receiving) {
                // The snapshot is taken while the receiver is still enabled, and the receiver is
                // switched off afterwards so that the same trigger does not act on both the cue
                // and its group.
                trigger = cue->jumpRxr()->createSnapshot();
                cue->jumpRxr()->setEnabled(false);
            }
            if (auto n = cue->cueName(); !name && n && !n->empty()) name = n;
            // The first group found is reused, unless a later one has an enabled receiver of its
            // own.
            if (cue->isGroup() && (!group || receiving)) group = cue;
        }
        if (group)
            group->insertSubCues(run);
        else
            group = createGroupForCues(run);
        if (!group) continue;
        // A reused group keeps its own name and its own enabled receiver; what was gathered only
        // fills the gaps. If the trigger came from the group itself, it was switched off above and
        // the snapshot brings it back here.
        if (auto n = group->cueName(); (!n || n->empty()) && name) group->setCueName(name);
        if (trigger && !group->enabledReceiver()) group->jumpRxr()->loadSnapshot(*trigger);
        groups.push_back(group);
    }
    // The groups being reused are among the taken cues and have to stay in the list; the other
    // cues now belong to a group and leave the list's top level.
    cuesArray_->writeLocked([&] {
        for (auto& cue : taken)
            if (std::find(groups.begin(), groups.end(), cue) == groups.end()) cuesArray_->removeObject(cue);
    });
    resortAndFilterCuesArray();
    reloadOutline();
    if (auto outline = outlineView())
        for (auto& group : groups) outline->expandItem(group);
}

Hook<bool(const std::vector<Ref<KXFile>>&)> CuesPlugin::showLibraryItems{"CuesPlugin::showLibraryItems"};

bool CuesPlugin::inspectMedia(const std::vector<Ref<CueValue>>& cues) {
    std::vector<Ref<KXFile>> items;
    for (const auto& cue : cues)
        if (Ref<KXFile> item = cue && cue->type() == kCueTypeMediaTrigger ? cue->fileObject() : nullptr)
            items.push_back(item);
    // The hook may have no handler, so it is tested before the call. False means that no chosen
    // cue had a media file, that nothing is installed, or that the handler declined.
    return !items.empty() && showLibraryItems.installed() && showLibraryItems(items);
}

void CuesPlugin::setChosenCuesEnabled(bool flag) {
    // Locked cues are passed over here, in contrast to setChosenCuesLocked, which has to reach
    // them to unlock them.
    for (auto& cue : chosenCues())
        if (!cue->locked()) cue->setEnabled(flag);
    resortAndFilterCuesArray();
    reloadOutline();
}

void CuesPlugin::setChosenCuesLocked(bool flag) {
    for (auto& cue : chosenCues()) cue->setLocked(flag);
    reloadOutline();
}

void CuesPlugin::expandAllCues(bool expand) {
    auto outline = outlineView();
    if (!outline) return;
    // Works on the filtered list, so groups hidden by a search keep their state.
    for (auto& cue : sortedFilteredCues())
        if (cue->isGroup()) expand ? outline->expandItem(cue) : outline->collapseItem(cue);
    outline->reloadData();
}

Ref<ui::Menu> CuesPlugin::makeContextMenu() {
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    // Each command looks the plug-in up again when it is chosen, as the menu can outlast it, and
    // does nothing once it is deleted. weak and fn are captured by value because this method has
    // returned by then.
    auto run = [weak](std::function<void(CuesPlugin&)> fn) {
        return ui::Action([weak, fn](Object*) {
            if (auto p = weak.lock(); p && !p->deleted()) fn(*p);
        });
    };
    auto menu = ui::Menu::initWithTitle();
    menu->addItemWithTitle("Copy", run([](CuesPlugin& p) { p.copySelectedCues(); }));
    menu->addItemWithTitle("Paste", run([](CuesPlugin& p) { p.pasteCues(); }));
    menu->addSeparatorItem();
    menu->addItemWithTitle("Group", run([](CuesPlugin& p) { p.groupChosenCues(); }));
    menu->addItemWithTitle("Group by Time", run([](CuesPlugin& p) { p.autoGroupChosenCues(); }));
    menu->addItemWithTitle("Enable", run([](CuesPlugin& p) { p.setChosenCuesEnabled(true); }));
    menu->addItemWithTitle("Disable", run([](CuesPlugin& p) { p.setChosenCuesEnabled(false); }));
    menu->addItemWithTitle("Lock", run([](CuesPlugin& p) { p.setChosenCuesLocked(true); }));
    menu->addItemWithTitle("Unlock", run([](CuesPlugin& p) { p.setChosenCuesLocked(false); }));
    menu->addItemWithTitle("Inspect Media", run([](CuesPlugin& p) { p.inspectMedia(p.chosenCues()); }));
    menu->addItemWithTitle("Set to Layer's Clip", run([](CuesPlugin& p) { p.updateChosenLayerCuesToTargetClip(); }));
    menu->addItemWithTitle("Expand All", run([](CuesPlugin& p) { p.expandAllCues(true); }));
    menu->addItemWithTitle("Collapse All", run([](CuesPlugin& p) { p.expandAllCues(false); }));
    menu->addSeparatorItem();
    auto add = ui::Menu::initWithTitle("Add Data Source");
    // Media trigger is left out, since such cues target layers and need no data source.
    const std::pair<const char*, int64_t> kinds[] = {{"Float", kCueTypeFloat},   {"Index", kCueTypeIndex},
                                                     {"Bool", kCueTypeBool},     {"Color", kCueTypeColor},
                                                     {"String", kCueTypeString}, {"Event", kCueTypeEvent}};
    // The init-capture copies type into the lambda, as a structured binding cannot be captured
    // directly before C++20.
    for (const auto& [title, type] : kinds)
        add->addItemWithTitle(title, run([type = type](CuesPlugin& p) { p.createDataSourceOfType(type); }));
    menu->addItemWithTitle("Add Data Source")->setSubmenu(add);
    menu->addItemWithTitle("Delete", run([](CuesPlugin& p) { p.deleteSelectedCues(); }));
    return menu;
}

// ---- drags

bool CuesPlugin::writeCuesToPasteboard(const std::vector<Ref<CueValue>>& cues, ui::Pasteboard& pb) {
    // Filled in step with snaps, so both hold the same cues in the same order; null cues, locked
    // cues and those without a usable snapshot are in neither.
    std::vector<Ref<CueValue>> dragged;
    Value snaps = Value::array();
    for (const auto& cue : cues) {
        if (!cue || cue->locked()) continue;
        Value snap = cue->createSnapshot();
        if (!snap.isDictionary()) continue;
        snaps.push_back(std::move(snap));
        dragged.push_back(cue);
    }
    if (dragged.empty()) return false;
    // Keeps the original cues beside their snapshots, which is how acceptDrop recognises a drag
    // from this list and moves the cues instead of copying them.
    localDragCues_ = std::move(dragged);
    pb.declareTypes({kCueDragType});
    return pb.setPropertyList(snaps, kCueDragType);
}

bool CuesPlugin::acceptDrop(const ui::Pasteboard& pb, const Ref<CueValue>& onto, long childIndex, bool copy) {
    // Whatever happens, the drag that brought this is over.
    const std::vector<Ref<CueValue>> local = std::move(localDragCues_);
    localDragCues_.clear();
    if (deleted_.load()) return false;
    Ref<CueValue> target = onto;
    if (!target) {
        const auto shown = sortedFilteredCues();
        if (!shown.empty()) {
            // A drop between rows takes its time from the row above the gap: child index 3 uses
            // row 2. A negative index means the last row, and one beyond the end is brought back
            // to it.
            const long at = childIndex < 0 ? long(shown.size()) - 1 : std::max(0L, childIndex - 1);
            target = shown[size_t(std::min(at, long(shown.size()) - 1))];
        }
    }
    // In an empty list there is nothing to take a time from, so the drop lands at 0.
    const double dropTime = target ? target->startTime() : 0;
    const int32_t index = int32_t(std::clamp<long>(childIndex, 0, INT32_MAX));

    if (pb.hasType(kCueDragType)) {
        std::vector<Ref<CueValue>> placed;
        // Cues from another list, or from nowhere known, are copied: only this list's drag moves.
        if (copy || local.empty()) {
            auto snaps = cueSnapshotsFromPasteboardValue(pb.propertyListForType(kCueDragType).value_or(Value()));
            if (!snaps) return false;
            // The first cue lands on the drop time and the others keep their distance from it:
            // cues at 10 and 12 dropped at 5 land at 5 and 7.
            const double first = (*snaps)[0]["startTime1"].toDouble(0);
            for (const Value& snap : *snaps) {
                auto cue = CueValue::createAtStartTime(dropTime);
                cue->setDelegate(selfRef<CuesPlugin>());
                cue->setUIItemDescription(pluginName());
                cue->loadSnapshot(snap);
                const double t = snap["startTime1"].toDouble(0) - first + dropTime;
                // Set after loadSnapshot, which would otherwise bring back the time from the drag.
                // A cue earlier than the first one could end up below zero and is held at 0.
                cue->justSetStartTime(std::isfinite(t) ? std::max(t, 0.0) : dropTime);
                placed.push_back(cue);
            }
            // onto is tested as well, because target may only be the row above the gap: a drop
            // beneath a group is not a drop into it.
            if (target && target->isGroup() && onto) {
                target->insertSubCues(placed, index);
            } else {
                for (auto& cue : placed) cuesArray_->lockAddObject(cue);
                insertCues(placed, dropTime, index);
            }
        } else {
            // A group among the moved cues is never moved into itself: it stays where it is.
            for (const auto& cue : local)
                if (cue != target && !cue->deleted()) placed.push_back(cue);
            // Cues deleted while the drag was under way have dropped out too; with none left, the
            // drop is refused.
            if (placed.empty()) return false;
            if (target && target->isGroup() && onto) {
                // Taken out of the list first, so that no cue is held by the list and the group at
                // once.
                cuesArray_->writeLocked([&] {
                    for (auto& cue : placed) cuesArray_->removeObject(cue);
                });
                target->insertSubCues(placed, index);
            } else {
                for (auto& cue : placed) {
                    // A member leaves its old group before it joins the list. A cue that is
                    // already in the list is not added again, only placed anew by insertCues.
                    if (auto group = cue->parentCue()) group->removeSubCue(cue);
                    if (cuesArray_->lockIndexOfIdenticalPtr(cue.get()) == kNotFound) cuesArray_->lockAddObject(cue);
                }
                insertCues(placed, dropTime, index);
            }
        }
        validateCueValues();
        resortAndFilterCuesArray();
        reloadOutline();
        return true;
    }

    if (pb.hasType(kLibraryDragType)) {
        const std::optional<Value> list = pb.propertyListForType(kLibraryDragType);
        std::vector<std::string> paths;
        // Entries that are no text, or are empty, are skipped; the rest of the drop still counts.
        if (list && list->isArray())
            for (const Value& v : list->asArray())
                if (v.isString() && !v.asString().empty()) paths.push_back(v.asString());
        if (paths.empty()) {
            KXLog("err: a library drop holds no paths, %s", __func__);
            return false;
        }
        // The cue the drop is shown by: the media cue dropped on, the group dropped on, or the first new cue.
        Ref<CueValue> shown = onto;
        if (onto && onto->type() == kCueTypeMediaTrigger) {
            if (onto->locked()) return false;
            // Only the first file is used here, as a media cue plays one clip; further files in
            // the drop are ignored.
            onto->setFilePath(paths.front());
        } else {
            // The layer comes from a media cue at the drop, else it is the canvas's first one.
            // With no layers at all the new cues have no target.
            std::optional<std::string> layer;
            if (target && target->type() == kCueTypeMediaTrigger) layer = target->targetName();
            if (!layer) {
                const auto layers = canvasLayerNames();
                if (!layers.empty()) layer = layers.front();
            }
            double t = target ? target->startTime() : 0;
            // No target means that no row is shown, which a search can cause too, so the time of
            // the last cue in the unfiltered list is used when there is one.
            if (!target)
                if (auto all = cues(); !all.empty()) t = all.back()->startTime();
            bool first = true;
            for (const auto& path : paths) {
                auto cue = CueValue::createAtStartTime(t);
                cue->setDelegate(selfRef<CuesPlugin>());
                cue->setUIItemDescription(pluginName());
                cue->justSetType(kCueTypeMediaTrigger);
                if (target && target->isGroup() && onto) {
                    // Within a group, only the first new cue is given the layer; the others are
                    // left without a target.
                    if (first) cue->setTargetName(layer);
                    target->insertSubCue(cue);
                } else {
                    cue->setTargetName(layer);
                    cuesArray_->lockAddObject(cue);
                }
                if (first && !(target && target->isGroup() && onto)) shown = cue;
                first = false;
                // The path must be set before fileObject is asked for, since the length of the
                // clip comes from it.
                cue->setFilePath(path);
                auto item = cue->fileObject();
                const double d = item ? item->durationInSeconds() : 0;
                // New cues follow one another: with clips of 5 seconds and of unknown length
                // dropped at 10, they start at 10 and 15, and a third would start at 17. Clips
                // with no finite length count as 2 seconds.
                t += d > 0 && std::isfinite(d) ? d : 2.0;
            }
        }
        validateCueValues();
        resortAndFilterCuesArray();
        reloadOutline();
        if (shown) selectCuesLater({shown}, true);
        return true;
    }
    return false;
}

std::optional<Value::Data> CuesPlugin::dataSourceDragData(const Ref<CueValue>& cue) const {
    // A media cue's target is a layer and not a data source, so it has no address to drag.
    if (deleted_.load() || !cue || cue->type() == kCueTypeMediaTrigger) return std::nullopt;
    auto target = cue->targetName();
    if (!target || target->empty()) return std::nullopt;
    const std::string address = "/" + pluginName() + "/" + *target;
    // Float serves for Index and for types without a case of their own below.
    std::string kind = "FloatNodeReceiver";
    Value snap = FloatNodeReceiver::createGenericSnapshot();
    switch (cue->type()) {
        case kCueTypeBool:
            kind = "BoolNodeReceiver";
            snap = BoolNodeReceiver::createGenericValFromInputSnapshot();
            break;
        case kCueTypeColor:
            kind = "ColorNodeReceiver";
            snap = ColorNodeReceiver::createGenericSnapshot();
            break;
        case kCueTypeString:
            kind = "StringNodeReceiver";
            snap = StringNodeReceiver::createGenericSnapshot();
            break;
        case kCueTypeEvent:
            // An event carries no value, so it is received as a Bool that toggles at each rise.
            kind = "BoolNodeReceiver";
            snap = BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot();
            break;
        default: break;
    }
    // Set after the switch, because a case replaces the whole snapshot and would lose an address
    // set earlier.
    snap.set("src", address);
    return dragpayloads::encodeDataSource(kind, snap);
}

// ---- the clip menu

Ref<ui::Menu> CuesPlugin::makeClipMenu(long row) {
    auto outline = outlineView();
    auto cue = outline ? std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row)) : nullptr;
    if (deleted_.load() || !cue || cue->type() != kCueTypeMediaTrigger) return nullptr;
    // fileMenuUsed gets only the menu item, so the row is remembered for it here and read again
    // when an item is chosen.
    clipRow_ = row;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    auto chosen = [weak](Object* sender) {
        if (auto p = weak.lock()) p->fileMenuUsed(sender);
    };
    std::vector<Ref<KXFile>> pages;
    if (auto controller = KXPageController::defaultController()) pages = controller->contents();
    Ref<ui::Menu> menu = KXFileManager::menuForFiles(pages, 2, nullptr, selfRef<Object>(), chosen);
    // Without media pages there may be no menu, but the eject item must still be offered.
    if (!menu) menu = ui::Menu::initWithTitle();
    menu->insertItem(ui::MenuItem::initWithTitle("<Eject>", ui::Action(chosen)), 0);
    return menu;
}

void CuesPlugin::fileMenuUsed(Object* sender) {
    auto* item = dynamic_cast<ui::MenuItem*>(sender);
    if (!item || deleted_.load()) return;
    auto path = std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject());
    const bool eject = item->title() == "<Eject>";
    // An item with a title but no path, other than the eject item, is no choice of a clip and is
    // ignored. An item with neither title nor path counts as an eject.
    if (!path && !eject && !item->title().empty()) return;
    auto outline = outlineView();
    auto cue = outline ? std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(clipRow_)) : nullptr;
    // The lock is tested at this point and not when the menu is made, so the menu can open on a
    // locked cue but has no effect on it.
    if (!cue || cue->locked()) return;
    // nullopt takes the clip away, which is how an eject is stored.
    cue->setFilePath(eject || !path ? std::nullopt : std::optional<std::string>(path->path()));
    reloadOutline();
}
