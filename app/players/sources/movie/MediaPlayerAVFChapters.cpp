// The movie player's chapters (kept by its MovieChapterList) and its stored attributes.
#include <algorithm>

#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "platform/foundation/Dispatch.h"

// Carries chapters between the list in chapters_ and the marks of the time slider, in both
// directions. setChapters() stores a list and rebuilds the marks from it; an edited mark comes
// back through sliderPropertyDidChange() to chapterMarksChanged(), which updates the list only.
// loadingChapters_ keeps the two paths apart by dropping the reports that a rebuild causes. Stored
// attributes are also applied here, key by key.
Hook<void()> MediaPlayerAVF::chaptersEditedInPreview("MediaPlayerAVF::chaptersEditedInPreview");

Value MediaPlayerAVF::chapters() const { return chapters_.list(); }

void MediaPlayerAVF::setChapters(const Value& list) {
    if (deleted()) return;
    chapters_.setList(list, duration());
    showChapterMarks();
}

void MediaPlayerAVF::showChapterMarks() {
    if (deleted() || !timeSlider_) return;
    std::vector<Value> presets;
    // Taken before deleteAllMarks(), or the old marks' settings would be lost. They pair with the
    // new marks by index, not by time: with old marks at 5 and 10 and new ones at 2, 5 and 10, the
    // mark at 2 gets the settings of the old one at 5, and the third has no preset.
    for (const Ref<SliderUIObjectMark>& mark : timeSlider_->markArray()->lockCreateArrayCopy())
        if (mark) presets.push_back(mark->createSnapshot());
    loadingChapters_ = true;
    timeSlider_->deleteAllMarks();
    timeSlider_->createMarksWithRangedValues(chapters_.marks());
    const auto marks = timeSlider_->markArray()->lockCreateArrayCopy();
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i]) continue;
        if (i < presets.size()) {
            Value preset = presets[i];
            preset.remove("mval");  // the new mark keeps its own place
            marks[i]->loadSnapshot(preset);
        } else if (Ref<BoolNodeReceiver> receiver = marks[i]->madeReceiver()) {
            receiver->resetToDefault();  // an unmade one is in its default state already
        }
    }
    loadingChapters_ = false;
}

std::vector<double> MediaPlayerAVF::chapterMarks() const { return chapters_.marks(); }

Value MediaPlayerAVF::chapterClosestToTime(double seconds) const { return chapters_.chapterAtTime(seconds); }

void MediaPlayerAVF::chapterMarksChanged(const std::vector<double>& marks) {
    const double length = duration();
    // The negated test turns away a NaN length as well as zero.
    if (deleted() || !(length > 0)) return;
    chapters_.marksChanged(marks, length);
    bool holder = false;
    {
        // The lock covers only this read and is released before the hook can run, so observers are
        // not called with renderLock_ held.
        std::lock_guard lock(renderLock_);
        holder = avfHolder_ != nullptr;
    }
    if (holder && !layerMode()) dispatch::asyncMainOrNow([] { chaptersEditedInPreview(); });
}

void MediaPlayerAVF::loadMovieAttributes(const Value& dict) {
    if (deleted() || !dict.isDictionary()) return;
    static const char* const kOrder[] = {"movControls",
                                         "inTime",
                                         "outTime",
                                         "movRange",
                                         "start",
                                         "timeControl",
                                         "pause",
                                         "pauseControl",
                                         "rate",
                                         "rateControl",
                                         "volume",
                                         "mute",
                                         "audioOutput",
                                         "audioChannels",
                                         "muteControl",
                                         "volumeControl",
                                         "audioOutputControl",
                                         "audioChannelsControl",
                                         "loop",
                                         "loopControl",
                                         "qp",
                                         "qpControl",
                                         "qpClock",
                                         "qpClockControl",
                                         "chapters"};
    const auto listed = [](const std::string& key) {
        return std::any_of(std::begin(kOrder), std::end(kOrder), [&](const char* k) { return key == k; });
    };
    // Later keys act on what earlier ones set: "audioOutput" comes before "audioChannels", whose
    // pairs belong to the chosen device. A null entry counts as absent and leaves the player's
    // value alone.
    for (const char* key : kOrder)
        if (dict.has(key) && !dict[key].isNull()) setValueForAttributeKey(dict[key], key);
    for (const auto& [key, value] : dict.asDictionary())
        if (!listed(key) && !value.isNull()) setValueForAttributeKey(value, key);
}
