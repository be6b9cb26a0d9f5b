#include "app/plugins/timecode/TimecodeReceiver.h"

#include <cmath>

#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "app/render/services/RenderSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextNumbers.h"

// Gives the frame rate for an MTC message's info; sourceSMPTEFPS reads a result not above 0 as 30.
Hook<double(const std::string&)> TimecodePluginReceiver::mtcFrameRate("TimecodePluginReceiver::mtcFrameRate", 0.0);

namespace {
// A source named "Desk" gives "/MIDI/Desk/MTC". midiDeviceName takes the same three-part shape
// apart again, so the two must change together.
std::string mtcPathFor(const std::string& sourceFullName) { return "/MIDI/" + sourceFullName + "/MTC"; }
}  // namespace

// ---- LTC results receiver

Ref<LTCResultsReceiver> LTCResultsReceiver::make() {
    Ref<LTCResultsReceiver> r = makeObject<LTCResultsReceiver>();
    // attach hands out a reference to this object, so it runs here on the finished object and not
    // in the constructor.
    r->attach(LTCReceiver::kDefaultDevice, 0);
    return r;
}

// Leaves the old shared input, joins the one for this device and channel, and then lets it work
// out whether it must run. The wish is stored before the lookup, so it is kept even when no
// receiver comes back. propLock_ is held only around the fields, not during calls to the shared
// receivers.
void LTCResultsReceiver::attach(const std::string& name, int channel) {
    Ref<LTCReceiver> old;
    {
        std::lock_guard guard(propLock_);
        old = receiver_.lock();
        preferredAudioDeviceName_ = name;
        targetAudioChannel_ = channel;
    }
    if (old) old->removeDelegate(this);
    Ref<LTCReceiver> shared =
        LTCGlobalController::shared()->receiverForInputDeviceNamed(name, channel, selfRef<LTCResultsReceiver>());
    {
        std::lock_guard guard(propLock_);
        receiver_ = shared;
    }
    if (old) LTCGlobalController::shared()->pruneReceivers();
    if (shared) shared->evaluateEnabledStateFromDelegates();
}

// Clears the fields under the lock first, so the shared input finds this object disabled if it
// still asks. Then it leaves the input, has the remaining delegates evaluated and lets unused
// receivers be pruned.
void LTCResultsReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<LTCReceiver> shared;
    {
        std::lock_guard guard(propLock_);
        shared = receiver_.lock();
        receiver_.reset();
        delegate_.reset();
        enabled_ = false;
    }
    if (shared) {
        shared->removeDelegate(this);
        shared->evaluateEnabledStateFromDelegates();
    }
    LTCGlobalController::shared()->pruneReceivers();
    Object::prepareToBeDeleted();
}

std::string LTCResultsReceiver::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return "<LTCResultsReceiver " + inputDeviceName() + "/" + std::to_string(targetAudioChannel()) + ", " + buf + ">";
}

// Saves the device and channel that were asked for, not those of the shared receiver, so the
// choice survives while no input is attached.
Value LTCResultsReceiver::createSnapshot() const {
    std::lock_guard guard(propLock_);
    Value snap = Value::dictionary({});
    snap.set("enabled", Value(enabled_));
    snap.set("targetAudioChannel", Value(int64_t(targetAudioChannel_)));
    if (!preferredAudioDeviceName_.empty()) snap.set("preferredAudioDeviceName", Value(preferredAudioDeviceName_));
    return snap;
}

void LTCResultsReceiver::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    if (snap.has("enabled")) {
        std::lock_guard guard(propLock_);
        enabled_ = snap["enabled"].toBool();
    }
    if (snap.has("targetAudioChannel")) {
        const double channel = snap["targetAudioChannel"].toDouble();
        // The range check comes before the cast, since converting NaN or a huge double to int is
        // undefined. Fractions are cut off: 2.7 selects channel 2.
        if (std::isfinite(channel) && channel >= 0 && channel < 1024)
            setTargetAudioChannel(int(channel));
        else
            KXLog("\t\terr: refusing LTC input channel %g in %s", channel, __func__);
    }
    // The name comes after the channel because the one-argument call keeps the channel in use at
    // that moment.
    if (snap.has("preferredAudioDeviceName")) setInputDeviceByName(snap["preferredAudioDeviceName"].toString());
}

void LTCResultsReceiver::setInputDeviceByName(const std::string& name) {
    setInputDeviceByName(name, targetAudioChannel());
}

std::string LTCResultsReceiver::inputDeviceName() const {
    std::lock_guard guard(propLock_);
    return preferredAudioDeviceName_;
}

void LTCResultsReceiver::setTargetAudioChannel(int channel) { setInputDeviceByName(inputDeviceName(), channel); }

int LTCResultsReceiver::targetAudioChannel() const {
    Ref<LTCReceiver> shared = receiver();
    return shared ? shared->targetAudioChannel() : 0;
}

// An empty name or a negative channel leaves the present input alone.
void LTCResultsReceiver::setInputDeviceByName(const std::string& name, int channel) {
    if (objectDeleted() || name.empty()) return;
    if (channel < 0) {
        KXLog("\t\terr: refusing LTC input channel %d in %s", channel, __func__);
        return;
    }
    {
        std::lock_guard guard(propLock_);
        // The same device and channel count as no change only while the shared receiver is alive;
        // once it has gone, repeating the call attaches again.
        if (name == preferredAudioDeviceName_ && channel == targetAudioChannel_ && receiver_.lock()) return;
    }
    attach(name, channel);
}

// The shared input is held weakly and can vanish at any time. The getters below therefore take a
// strong reference for one call and fall back to a neutral value, such as 0 or an empty string,
// without it.
Ref<LTCReceiver> LTCResultsReceiver::receiver() const {
    std::lock_guard guard(propLock_);
    return receiver_.lock();
}

double LTCResultsReceiver::currentTime() const {
    Ref<LTCReceiver> r = receiver();
    return r ? r->currentTime() : 0;
}
std::string LTCResultsReceiver::smpteString() const {
    Ref<LTCReceiver> r = receiver();
    return r ? r->smpteString() : std::string();
}
double LTCResultsReceiver::fps() const {
    Ref<LTCReceiver> r = receiver();
    // Stays above 0 without an input, so that code dividing by the rate or formatting with it has
    // something usable.
    return r ? r->fps() : 24;
}
double LTCResultsReceiver::sampleRate() const {
    Ref<LTCReceiver> r = receiver();
    return r ? r->sampleRate() : 0;
}
double LTCResultsReceiver::signalLevel() const {
    Ref<LTCReceiver> r = receiver();
    return r ? r->signalLevel() : 0;
}
int LTCResultsReceiver::numberOfAvailableInputChannels() const {
    Ref<LTCReceiver> r = receiver();
    return r ? r->numberOfAvailableInputChannels() : 0;
}
bool LTCResultsReceiver::signalDetected() const {
    Ref<LTCReceiver> r = receiver();
    return r && r->signalDetected();
}

void LTCResultsReceiver::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard guard(propLock_);
    delegate_ = delegate;
}

bool LTCResultsReceiver::enabled() const {
    std::lock_guard guard(propLock_);
    return enabled_;
}

void LTCResultsReceiver::setEnabled(bool enabled) {
    {
        std::lock_guard guard(propLock_);
        enabled_ = enabled;
    }
    // The flag is stored and the lock released first, so the shared input can read the new state
    // through enabled().
    if (Ref<LTCReceiver> r = receiver()) r->evaluateEnabledStateFromDelegates();
}

void LTCResultsReceiver::ltcReceiverChanged(LTCReceiver&) {
    Ref<Object> delegate;
    {
        std::lock_guard guard(propLock_);
        delegate = delegate_.lock();
    }
    // A delegate that has gone, or that does not implement the interface, is passed over silently.
    if (auto d = std::dynamic_pointer_cast<LTCResultsReceiverDelegate>(delegate)) d->ltcResultsReceiverChanged(*this);
}

// ---- timecode receiver

int64_t TimecodePluginReceiver::saneDisplayFPS(int64_t fps) { return fps >= 1 && fps <= 240 ? fps : 30; }

// Checks typed text before converting it: one to four groups of digits, split by ':', ';' or '.',
// with an optional leading minus and outer blanks ignored. Anything else is logged with the
// caller's name and gives nullopt. At 25 fps "01:02:03:04" passes, while "01:02:03:25" is refused
// for its frame count.
std::optional<double> TimecodePluginReceiver::secondsForSMPTEText(const std::string& text, double fps,
                                                                  const char* where) {
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    const std::string t = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::vector<long> groups;
    bool valid = !t.empty() && std::isfinite(fps) && fps > 0;
    std::string digits;
    // Runs one step past the end, where a made-up ':' closes the last group. Text that already
    // ends in a separator, such as "1:", then meets an empty group and is refused.
    for (size_t i = t[0] == '-' ? 1 : 0; valid && i <= t.size(); ++i) {
        const char c = i < t.size() ? t[i] : ':';
        if (c >= '0' && c <= '9') {
            // Tested before the digit is added, so six digits pass and a seventh fails; a group
            // therefore stays within 999999.
            valid = digits.size() < 6;
            digits += c;
        } else if ((c == ':' || c == ';' || c == '.') && !digits.empty()) {
            groups.push_back(textnumbers::numberIn(std::string_view(digits), 0L, 999999L).value_or(0));
            digits.clear();
        } else {
            valid = false;
        }
    }
    valid = valid && !groups.empty() && groups.size() <= 4;
    // From the end: frames, seconds, minutes, hours.
    const double limits[3] = {std::ceil(fps), 60, 60};
    // The last group is the frames, so a lone "12" means 12 frames. The frame limit is rounded up:
    // 29.97 fps gives 30, which allows frames 0 to 29. Hours, the fourth group from the end, have
    // no limit here beyond their six digits.
    for (size_t k = 0; valid && k < groups.size() && k < 3; ++k)
        valid = double(groups[groups.size() - 1 - k]) < limits[k];
    if (!valid) {
        KXLog("\t\terr: refusing SMPTE text \"%s\" in %s", text.c_str(), where);
        return std::nullopt;
    }
    return strings::timeInSecondsForSMPTEString(t, fps);
}

// The sources need a reference to the finished receiver as their delegate, so they are wired here
// and not in the constructor. The receiver has no delegate of its own yet, so this first setType
// notifies nobody.
Ref<TimecodePluginReceiver> TimecodePluginReceiver::make(const Ref<KXGLKitClock>& clock) {
    Ref<TimecodePluginReceiver> r = makeObject<TimecodePluginReceiver>(clock);
    r->floatRxr_->setDelegate(r);
    r->ltcRxr_->setDelegate(r);
    r->setType(kGenerated);
    return r;
}

TimecodePluginReceiver::TimecodePluginReceiver(const Ref<KXGLKitClock>& clock)
    : floatRxr_(FloatNodeReceiver::createWithSrc(kNoSrcChosen, false)),
      ltcRxr_(LTCResultsReceiver::make()),
      timeCalc_(KXMoviePlaybackTimeCalc::make(clock)) {
    // Values from the node are taken as seconds, so they must not be scaled to a normalized range.
    floatRxr_->setNormalizedFlag(false);
    floatRxr_->setEchoAllowed(false);
    timeCalc_->setLoopMode(KXMoviePlaybackTimeCalc::kLoopModeOnceAlt);
    // The same limit bounds followTime and seekToTime, so the clock is not sent past its end.
    timeCalc_->setEndTime(kEndTime);
    // The canvas rate before any display runs may be anything; the sane rate stands in.
    displayFPS_ = saneDisplayFPS(int64_t(RenderSettings::defaultCanvasFPS()));
}

void TimecodePluginReceiver::prepareToBeDeleted() {
    // The exchange lets just one caller do the teardown. The flag is up before the sources are
    // taken down, so a value arriving meanwhile is dropped by the deleted() checks.
    if (deleted_.exchange(true)) return;
    floatRxr_->prepareToBeDeleted();
    ltcRxr_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Ref<TimecodePluginReceiverDelegate> TimecodePluginReceiver::delegate() const {
    std::lock_guard guard(propLock_);
    return std::dynamic_pointer_cast<TimecodePluginReceiverDelegate>(delegate_.lock());
}

void TimecodePluginReceiver::setDelegate(const Ref<Object>& delegate) {
    std::lock_guard guard(propLock_);
    delegate_ = delegate;
}

void TimecodePluginReceiver::setPlugin(const Ref<TimecodePlugin>& plugin) {
    std::lock_guard guard(propLock_);
    plugin_ = plugin;
}

Ref<FloatNodeReceiver> TimecodePluginReceiver::floatRxr() const { return deleted() ? nullptr : floatRxr_; }
Ref<LTCResultsReceiver> TimecodePluginReceiver::ltcRxr() const { return deleted() ? nullptr : ltcRxr_; }

// Gives a null value once deleted. Both source snapshots are saved whatever the type, and
// "startTime1" marks a start time that loads without the one-frame correction.
Value TimecodePluginReceiver::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary({});
    std::lock_guard guard(propLock_);
    snap.set("type", Value(type_));
    if (jamSync_) snap.set("jamSync", Value(true));
    snap.set("rxr", floatRxr_->createSnapshot());
    snap.set("ltcRxr", ltcRxr_->createSnapshot());
    snap.set("startTime1", Value(timeCalc_->startTime()));
    snap.set("offsetTime", Value(offsetTimeInSeconds_));
    snap.set("displayFPS", Value(displayFPS_));
    return snap;
}

// The order matters: the display rate comes first because an older "startTime" is corrected with
// it, and the type comes last because choosing the generated source plays from the start time set
// above. At 25 fps a stored "startTime" of 10 becomes 10 + 1/25 = 10.04.
void TimecodePluginReceiver::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (snap.has("displayFPS")) {
        const double fps = snap["displayFPS"].toDouble();
        // A value that cannot be cast sensibly becomes 0, which setDisplayFPS then turns into 30.
        setDisplayFPS(std::isfinite(fps) && std::abs(fps) < 1e6 ? int64_t(fps) : 0);
    }
    if (snap.has("offsetTime")) setOffsetTimeInSeconds(snap["offsetTime"].toDouble());
    double start = 0;
    if (snap.has("startTime1"))
        start = snap["startTime1"].toDouble();
    else if (snap.has("startTime"))
        start = snap["startTime"].toDouble() + 1.0 / double(displayFPS());
    if (std::isfinite(start))
        timeCalc_->setStartTime(start);
    else
        KXLog("\t\terr: refusing start time %g in %s", start, __func__);
    {
        std::lock_guard guard(propLock_);
        // A missing key means off, matching createSnapshot, which writes it only when on.
        jamSync_ = snap.has("jamSync") && snap["jamSync"].toBool();
    }
    if (snap.has("type")) {
        const int64_t type = snap["type"].toInt();
        const Value inner = type == kLTC ? snap["ltcRxr"] : snap["rxr"];
        setType(type, inner.isDictionary() ? &inner : nullptr);
    }
}

int64_t TimecodePluginReceiver::type() const {
    std::lock_guard guard(propLock_);
    return type_;
}

// Shuts the old source down, stores the new type, starts the new source and only then tells the
// delegate, which so finds the new source already set up. The calls to the sources are made
// without propLock_.
void TimecodePluginReceiver::setType(int64_t newType, const Value* snapshot) {
    if (deleted()) return;
    int64_t old;
    {
        std::lock_guard guard(propLock_);
        old = type_;
    }
    if (old == newType) return;
    if (old == kMTC || old == kDataSource)
        floatRxr_->resetToDefault();
    else if (old == kLTC)
        ltcRxr_->setEnabled(false);
    else if (old == kGenerated)
        timeCalc_->pause();
    if (newType >= kMTC && newType <= kGenerated) {
        std::lock_guard guard(propLock_);
        type_ = newType;
    }
    if (newType == kMTC || newType == kDataSource) {
        floatRxr_->setNormalizedFlag(false);
        if (snapshot) {
            floatRxr_->loadSnapshotAndOutput(*snapshot, false);
        } else if (newType == kMTC) {
            // With no snapshot to name a source, MTC starts on the first MIDI source listed; if
            // there is none, the path is left as it is.
            const auto sources = ClockSettingsInspector::midiSources();
            if (!sources.empty()) floatRxr_->setSrcString(mtcPathFor(sources.front().second));
        }
        floatRxr_->setEnabled(true);
    } else if (newType == kLTC) {
        // The device and channel are loaded before the input is enabled. The snapshot may carry
        // its own "enabled" value, which the next line overrides.
        if (snapshot) ltcRxr_->loadSnapshot(*snapshot);
        ltcRxr_->setEnabled(true);
    } else if (newType == kGenerated) {
        timeCalc_->unpause();
        timeCalc_->resetAndPlayFromStart();
    }
    if (Ref<TimecodePluginReceiverDelegate> d = delegate()) d->receiverTypeChanged(*this);
}

// Restarts the clock at normal speed from the given time, held within 0 and kEndTime, so it runs
// on by itself if the source stops. Callers hold propLock_, so nothing here may take it.
void TimecodePluginReceiver::followTime(double seconds) {
    if (std::isfinite(seconds)) timeCalc_->setRate(1.0, std::clamp(seconds, 0.0, kEndTime), false);
}

// One step of the control pass for sources that must be asked for their time. A data source, or
// MTC without jam sync, yields nothing here because its values are handed on as they arrive.
void TimecodePluginReceiver::pushValToDelegateIfAppropriate() {
    if (deleted()) return;
    std::optional<double> x;
    {
        std::lock_guard guard(propLock_);
        switch (type_) {
            case kMTC:
                if (jamSync_) x = timeCalc_->currentTime();
                break;
            case kGenerated: x = timeCalc_->currentTime(); break;
            case kLTC: {
                const double t = ltcRxr_->currentTime();
                // A negative time means LTC has none to give at present; only then does jam sync
                // let the clock take over.
                if (t >= 0) {
                    x = t;
                    // The clock follows LTC even with jam sync off, so it already stands at the
                    // right time when it has to take over.
                    followTime(t);
                } else if (jamSync_) {
                    x = timeCalc_->currentTime();
                }
                break;
            }
            default: break;
        }
        // Stored without the offset, which is added on delivery. With 10 s received and an offset
        // of 2 s, 10 is kept and the delegate gets 12.
        if (x) lastReceivedTimeInSeconds_ = *x;
    }
    if (!x) return;
    // offsetTimeInSeconds() takes propLock_ itself, so this has to stay outside the block above.
    if (Ref<TimecodePluginReceiverDelegate> d = delegate()) d->receiverGotNewValue(*this, *x + offsetTimeInSeconds());
}

void TimecodePluginReceiver::floatReceiverValueReceived(FloatNodeReceiver*, double value) {
    if (deleted() || !std::isfinite(value)) return;
    bool handOn = false;
    {
        std::lock_guard guard(propLock_);
        lastReceivedTimeInSeconds_ = value;
        // With jam sync on, an MTC value only moves the clock and the next pass publishes the
        // clock's time; handing it on here as well would deliver it twice. Data-source values are
        // handed on directly whatever the jam-sync flag says.
        if ((type_ == kMTC || type_ == kLTC) && jamSync_)
            followTime(value);
        else
            handOn = type_ == kMTC || type_ == kDataSource;
    }
    if (!handOn) return;
    if (Ref<TimecodePluginReceiverDelegate> d = delegate())
        d->receiverGotNewValue(*this, value + offsetTimeInSeconds());
}

// Refuses the plug-in's own "Timecode" node as a source, since it would feed the published time
// back into itself. Without a plug-in or a node name the comparison cannot be made, so every path
// is refused.
bool TimecodePluginReceiver::floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) {
    if (deleted()) return false;
    Ref<TimecodePlugin> plugin;
    {
        std::lock_guard guard(propLock_);
        plugin = plugin_.lock();
    }
    if (!plugin) return false;
    const std::string own = plugin->dataSourceAddressPath();
    return !own.empty() && own != path;
}

void TimecodePluginReceiver::ltcResultsReceiverChanged(LTCResultsReceiver&) {
    if (type() != kLTC) return;
    // Changes in the LTC input are reported as a type change, so the delegate handles both in the
    // same way.
    if (Ref<TimecodePluginReceiverDelegate> d = delegate()) d->receiverTypeChanged(*this);
}

void TimecodePluginReceiver::setJamSync(bool flag) {
    if (deleted()) return;
    std::lock_guard guard(propLock_);
    jamSync_ = flag;
    // The clock starts from the last received time, so the time does not jump when jam sync is
    // switched on. With the other types the clock is left alone.
    if (flag && (type_ == kMTC || type_ == kLTC)) followTime(lastReceivedTimeInSeconds_);
}

bool TimecodePluginReceiver::jamSync() const {
    std::lock_guard guard(propLock_);
    return jamSync_;
}

// Empty parts are dropped, so "/MIDI/Desk/MTC" splits into three and gives "Desk". A path of any
// other shape gives an empty string.
std::string TimecodePluginReceiver::midiDeviceName() const {
    if (deleted() || type() != kMTC) return {};
    std::string path = floatRxr_->srcString();
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        const size_t next = path.find('/', at);
        const std::string part = path.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!part.empty()) parts.push_back(part);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return parts.size() == 3 && parts[0] == "MIDI" && parts[2] == "MTC" ? parts[1] : std::string();
}

std::string TimecodePluginReceiver::ltcDeviceName() const {
    return deleted() || type() != kLTC ? std::string() : ltcRxr_->inputDeviceName();
}

// Pause, play, reset and seek act on the generated source only: the same clock stands in for MTC
// and LTC under jam sync and must not be stopped or moved by them.
void TimecodePluginReceiver::pause() {
    if (!deleted() && type() == kGenerated) timeCalc_->pause();
}
void TimecodePluginReceiver::play() {
    if (!deleted() && type() == kGenerated) timeCalc_->unpause();
}
bool TimecodePluginReceiver::paused() const { return !deleted() && type() == kGenerated && timeCalc_->rate() == 0; }
void TimecodePluginReceiver::resetTime() {
    if (!deleted() && type() == kGenerated) timeCalc_->seekToTime(timeCalc_->startTime());
}
void TimecodePluginReceiver::seekToTime(double seconds) {
    // The finite check is needed because std::clamp passes NaN through.
    if (!deleted() && type() == kGenerated && std::isfinite(seconds))
        timeCalc_->seekToTime(std::clamp(seconds, 0.0, kEndTime));
}
double TimecodePluginReceiver::startTimeInSeconds() const {
    return !deleted() && type() == kGenerated ? timeCalc_->startTime() : 0;
}

// Takes a strong reference under the lock and calls the plug-in without it, as the settings may
// read this receiver's values again.
void TimecodePluginReceiver::refreshInspectorIfShown() {
    Ref<TimecodePlugin> plugin;
    {
        std::lock_guard guard(propLock_);
        plugin = plugin_.lock();
    }
    if (plugin) plugin->refreshSettingsIfInspected();
}

void TimecodePluginReceiver::setStartTimeInSeconds(double seconds) {
    if (deleted() || type() != kGenerated) return;
    const double before = timeCalc_->startTime();
    timeCalc_->setStartTime(seconds);
    // Compares what the clock holds before and after, not the argument, so the inspector is
    // refreshed only if the start time really moved.
    if (timeCalc_->startTime() != before) refreshInspectorIfShown();
}

double TimecodePluginReceiver::offsetTimeInSeconds() const {
    std::lock_guard guard(propLock_);
    return offsetTimeInSeconds_;
}

void TimecodePluginReceiver::setOffsetTimeInSeconds(double seconds) {
    if (deleted()) return;
    // The offset is added to each delivered time, so a single NaN or infinity would spoil all of
    // them.
    if (!std::isfinite(seconds)) {
        KXLog("\t\terr: refusing offset %g in %s", seconds, __func__);
        return;
    }
    {
        std::lock_guard guard(propLock_);
        // An unchanged value returns before the refresh, so setting the same offset again causes
        // no further work.
        if (offsetTimeInSeconds_ == seconds) return;
        offsetTimeInSeconds_ = seconds;
    }
    refreshInspectorIfShown();
}

int64_t TimecodePluginReceiver::displayFPS() const {
    std::lock_guard guard(propLock_);
    return displayFPS_;
}

void TimecodePluginReceiver::setDisplayFPS(int64_t fps) {
    if (deleted()) return;
    // Logged before fps is replaced, so the message shows the rate that was asked for. A request
    // for 500 is logged and stored as 30.
    if (saneDisplayFPS(fps) != fps)
        KXLog("\t\terr: display frame rate %lld read as 30 in %s", (long long)fps, __func__);
    fps = saneDisplayFPS(fps);
    {
        std::lock_guard guard(propLock_);
        if (displayFPS_ == fps) return;
        displayFPS_ = fps;
    }
    refreshInspectorIfShown();
    // Reached only when the stored rate changed, and it passes the corrected rate.
    if (Ref<TimecodePluginReceiverDelegate> d = delegate()) d->receiverFPSChanged(*this, double(fps));
}

// The rate for turning the time into SMPTE text. MTC takes it from the last message on its node
// and uses 30 until a usable one is there; LTC reports its own; a data source and the generated
// clock carry no rate, so the display rate serves.
double TimecodePluginReceiver::sourceSMPTEFPS() const {
    if (deleted()) return 30;
    switch (type()) {
        case kMTC: {
            if (!floatRxr_->enabled()) return 30;
            Ref<OSCNode> node = floatRxr_->srcNode();
            Ref<OSCMessage> last = node ? node->lastReceivedMessage() : nullptr;
            if (!last || last->msgInfo().empty()) return 30;
            const double rate = mtcFrameRate(last->msgInfo());
            return rate > 0 ? rate : 30;
        }
        case kLTC: return ltcRxr_->fps();
        case kDataSource:
        case kGenerated: return double(displayFPS());
        default: return 30;
    }
}

// The raw time without the offset; a caller showing it must add offsetTimeInSeconds() itself, as
// smpteString does.
double TimecodePluginReceiver::lastReceivedTimeInSeconds() const {
    if (deleted()) return 0;
    std::lock_guard guard(propLock_);
    return lastReceivedTimeInSeconds_;
}

// Two kinds of "no text": an empty string when no source is chosen, and nullopt when the receiver
// is deleted or the type is out of range.
std::optional<std::string> TimecodePluginReceiver::smpteString() const {
    if (deleted()) return std::nullopt;
    const int64_t t = type();
    if (t == kNone) return std::string();
    if (t < kNone || t > kGenerated) return std::nullopt;
    return strings::smpteStringForTimeInSecondsForCSV(lastReceivedTimeInSeconds() + offsetTimeInSeconds(),
                                                      sourceSMPTEFPS());
}
