/*
 * Runs one FFGL plug-in and keeps a UIBuilder panel for its parameters. populateUIBuilder turns
 * the plug-in's description into controls; applyFilterToFrame sends images, changed values and
 * texts to the plug-in, in that order, and replaces the frame's image with the result. renderLock_
 * covers a whole render and the plug-in's teardown, while readonlyLock_ is held briefly around the
 * size, description, input port and texts. texts_ holds the current texts and changedTexts_ the
 * keys still to be sent.
 */
#include "app/effects/ffgl/FFGLHolder.h"

#include <algorithm>
#include <vector>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"

namespace {
const char* const kInit = "-[FFGLHolder initWithFile:type:context:sized:]";
const char* const kApply = "-[FFGLHolder applyFilterToFrame:]";

// A parameter that is missing or has no type gives an empty string, which callers treat as
// matching no known type.
std::string typeOf(const Value& description, const std::string& key) {
    const Value& type = description["params"][key][FFGLParameterAttributeTypeKey];
    return type.isString() ? type.asString() : std::string();
}

// Lets a render skip tap inputs that its copy of the description does not declare, as the panel
// may have been rebuilt for another plug-in since.
bool listsKey(const Value& description, const std::string& key) {
    const Value& keys = description["paramKeys"];
    if (!keys.isArray()) return false;
    for (const Value& k : keys.asArray())
        if (k.isString() && k.asString() == key) return true;
    return false;
}
}  // namespace

// An empty path is allowed: the holder then starts with an empty plug-in object, and useFile can
// load one later. The size test is written so that NaN fails it as well.
Ref<FFGLHolder> FFGLHolder::initWithFile(const std::optional<std::string>& path, int64_t type,
                                         const Ref<gl::Context>& context, gfx::Size size) {
    if (!context || !(size.width >= 1 && size.height >= 1)) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<FFGLHolder> holder = makeObject<FFGLHolder>();
    holder->type_ = type;
    holder->size_ = size;
    holder->uiBuilder_ = UIBuilder::make();
    holder->plugin_ = FFGLPluginUniversal::make();
    if (!holder->plugin_) {
        KXLog("\t\terr: %s - BAIL", kInit);
        // The panel already exists at this point and has to be torn down with the holder.
        holder->prepareToBeDeleted();
        return nullptr;
    }
    if (path && !path->empty()) holder->loadPlugin(*path);
    holder->populateUIBuilder();
    return holder;
}

FFGLHolder::~FFGLHolder() {
    if (!deleted_) prepareToBeDeleted();
}

void FFGLHolder::useFile(const std::string& path) {
    if (deleted_ || !plugin_) return;
    // The load comes first, because populateUIBuilder finds the description by the plug-in's path.
    loadPlugin(path);
    populateUIBuilder();
}

void FFGLHolder::loadPlugin(const std::string& path) {
    plugin_->loadFileAtPath(path, type() == kSource ? 1 : 0);
    // The plug-in object starts at its own size the first time it loads.
    if (const gfx::Size s = size(); plugin_->size() != s) plugin_->setSize(s);
}

// Rebuilds everything derived from the description: the panel, the input port's name and the
// texts. Texts of the previous plug-in are dropped, along with any still waiting to be sent.
void FFGLHolder::populateUIBuilder() {
    if (deleted_ || !plugin_) return;
    const Value description = FFGLPluginUniversal::pluginDictForPath(plugin_->path());
    {
        std::lock_guard ro(readonlyLock_);
        // The description is replaced, never altered, so a render that copied the old pointer can
        // go on using it.
        attribsDict_ = std::make_shared<const Value>(description);
        fxInputImagePortName_.reset();
        texts_.clear();
        changedTexts_.clear();
    }
    using K = UIBuilder::Kind;
    std::vector<UIBuilder::ItemSpec> items;
    const Value& keys = description["paramKeys"];
    for (const Value& keyValue : keys.isArray() ? keys.asArray() : std::vector<Value>{}) {
        if (!keyValue.isString()) continue;
        const std::string key = keyValue.asString();
        const Value& attrs = description["params"][key];
        const std::string type = typeOf(description, key);
        const Value& def = attrs[FFGLParameterAttributeDefaultValueKey];
        const Value& name = attrs[FFGLParameterAttributeNameKey];
        const std::string title = name.isString() ? name.asString() : std::string();
        // Not every parameter adds an item. Comparing the count at the end of the round keeps a
        // title from landing on the item before.
        const size_t made = items.size();
        if (type == FFGLParameterTypeNumber) {
            const Value& lo = attrs[FFGLParameterAttributeMinimumValueKey];
            const Value& hi = attrs[FFGLParameterAttributeMaximumValueKey];
            // An end the plug-in does not give keeps the slider's default range there.
            const double min = lo.isNumber() ? lo.toDouble() : 0.0, max = hi.isNumber() ? hi.toDouble() : 1.0;
            const double initial = def.isNumber() ? def.toDouble() : min;
            // std::clamp needs the lower end first, so the ends are sorted for it while the slider
            // keeps them as given. A range of 0 to 1 with default 3 starts at 1; a reversed range
            // of 1 to 0 with default 0.25 starts at 0.25.
            items.push_back(
                {key, K::Slider, min, max, CIValue(std::clamp(initial, std::min(min, max), std::max(min, max)))});
        } else if (type == FFGLParameterTypeImage) {
            // An effect's main input takes the frame being processed and so gets no control. Any
            // other image parameter, and every one of a source, becomes a tap input.
            if (type_ == kEffect && key == kEffectInputImageKey) {
                std::lock_guard ro(readonlyLock_);
                fxInputImagePortName_ = key;
            } else {
                items.push_back({key, K::TapInput});
            }
        } else if (type == FFGLParameterTypeBoolean) {
            items.push_back({key, K::Toggle, 0, 1, CIValue(def.isNumber() && def.toDouble() != 0)});
        } else if (type == FFGLParameterTypeEvent) {
            items.push_back({key, K::Momentary});
        } else if (type == FFGLParameterTypeString) {
            const std::string text = def.isString() ? def.asString() : std::string();
            items.push_back({.key = key, .kind = K::String, .text = text});
            std::lock_guard ro(readonlyLock_);
            // The default is stored but not marked as changed, so it is not sent until it is set
            // or bangItems marks it.
            texts_[key] = text;
        } else {
            KXLog("\t\tERR: missing UI item type for FFGL: %s", type.empty() ? "(null)" : type.c_str());
        }
        if (items.size() > made) items.back().title = title;
    }
    // Called once all items are known and with readonlyLock_ released.
    uiBuilder_->rebuildInterface(std::move(items));
}

// The size is recorded even when the plug-in already has it; values are sent again only when the
// plug-in's size really changes.
void FFGLHolder::setSize(gfx::Size size) {
    if (deleted_ || !plugin_ || !(size.width >= 1 && size.height >= 1)) return;
    {
        std::lock_guard ro(readonlyLock_);
        size_ = size;
    }
    if (plugin_->size() == size) return;
    plugin_->setSize(size);
    bangItems();
}

gfx::Size FFGLHolder::size() const {
    std::lock_guard ro(readonlyLock_);
    return size_;
}

// Queues the panel's present values for the next render, so that the plug-in gets them again after
// a change of size.
void FFGLHolder::bangItems() {
    const Value description = pluginAttribsDict();
    for (const std::string& key : uiBuilder_->keys()) {
        const auto kind = uiBuilder_->kindForKey(key);
        // Events fire when pressed, never on a resend; texts go again below.
        if (!kind || *kind == UIBuilder::Kind::TapInput || *kind == UIBuilder::Kind::String ||
            typeOf(description, key) == FFGLParameterTypeEvent)
            continue;
        // Writing a control's own value back is what queues it for takeTriggeredItems.
        uiBuilder_->setValueForKey(uiBuilder_->valueForKey(key), key);
    }
    std::lock_guard ro(readonlyLock_);
    for (const auto& [key, text] : texts_) changedTexts_.insert(key);
}

// Sends only what changed since the last render. Panel edits are merged into texts_ first, so a
// text typed there replaces one the owner set earlier and goes out in this same round.
void FFGLHolder::sendTriggeredItems(const Value& description) {
    // Texts typed into the panel join those set by the owner.
    if (std::map<std::string, std::string> edited = uiBuilder_->takeTriggeredStrings(); !edited.empty()) {
        std::lock_guard ro(readonlyLock_);
        for (auto& [key, text] : edited)
            if (auto it = texts_.find(key); it != texts_.end()) {
                it->second = std::move(text);
                changedTexts_.insert(key);
            }
    }
    for (const auto& [key, value] : uiBuilder_->takeTriggeredItems()) {
        const std::string type = typeOf(description, key);
        if (type == FFGLParameterTypeNumber) {
            Ref<SliderUIObject> slider = uiBuilder_->sliderForKey(key);
            // The slider gives the value in the parameter's own range; without one the triggered
            // number is used. Passing through float leaves single precision: 0.1 is sent as about
            // 0.1000000015.
            plugin_->setVal(Value(double(float(slider ? slider->rangedValue() : value.number()))), key);
        } else if (type == FFGLParameterTypeBoolean) {
            plugin_->setVal(Value(value.number() != 0), key);
        } else if (type == FFGLParameterTypeEvent) {
            // An event is sent as true whatever number the control holds.
            plugin_->setVal(Value(true), key);
        }
    }
    std::map<std::string, std::string> texts;
    {
        // Texts are copied and their marks cleared in one step, then sent without the lock. A text
        // set meanwhile is marked again and goes out with the next render.
        std::lock_guard ro(readonlyLock_);
        for (const std::string& key : changedTexts_)
            if (auto it = texts_.find(key); it != texts_.end()) texts.emplace(key, it->second);
        changedTexts_.clear();
    }
    for (const auto& [key, text] : texts) plugin_->setVal(Value(text), key);
}

void FFGLHolder::applyFilterToFrame(KXFrame* frame) {
    // Held to the end, so renders run one at a time and prepareToBeDeleted waits for a running
    // one. deleted_ is tested after taking it, because the holder may be deleted during the wait.
    std::lock_guard lock(renderLock_);
    if (deleted_ || !frame || !plugin_) {
        KXLog("\t\terr: bailing, %s", kApply);
        return;
    }
    std::shared_ptr<const Value> description;
    std::optional<std::string> port;
    {
        std::lock_guard ro(readonlyLock_);
        description = attribsDict_;
        port = fxInputImagePortName_;
    }
    // The plug-in layer copies a buffer into the texture kind the plug-in reads, and the images
    // it makes keep their buffers alive until they are replaced.
    const Ref<KXBuffer> img = frame->img();
    if (img && port) plugin_->setVal(img, *port);
    // Tap inputs get their tap's latest frame, the frame's own image when the tap has none.
    const std::map<std::string, Ref<KXBuffer>> tapBuffers = uiBuilder_->allocTapBuffers(false);
    for (const std::string& key : uiBuilder_->tapInputKeys()) {
        if (!listsKey(*description, key)) continue;
        const auto tap = tapBuffers.find(key);
        if (const Ref<KXBuffer>& b = tap == tapBuffers.end() ? img : tap->second) plugin_->setVal(b, key);
    }
    // Images, values and texts must all be in place before the render call, or the plug-in would
    // draw with those of the previous frame.
    sendTriggeredItems(*description);
    // When nothing was rendered the frame goes on with the image it came with.
    if (Ref<KXBuffer> out = plugin_->allocAndRenderABuffer())
        frame->setImg(out);
    else
        KXLog("\t\terr: renderedBuffer nil %s", kApply);
}

// Returns a copy made under the lock. A caller that keeps references into the result must keep the
// copy as well.
Value FFGLHolder::pluginAttribsDict() const {
    std::lock_guard ro(readonlyLock_);
    return *attribsDict_;
}

std::optional<std::string> FFGLHolder::fxInputImagePortName() const {
    std::lock_guard ro(readonlyLock_);
    return fxInputImagePortName_;
}

std::string FFGLHolder::pluginPath() const { return plugin_ ? plugin_->path() : std::string(); }

void FFGLHolder::setUIItemDescription(const std::string& description) {
    if (!deleted_ && uiBuilder_) uiBuilder_->setUIItemDescription(description);
}

// Returns false for a deleted holder or a key that is not one of the plug-in's texts. The text
// reaches the plug-in with the next render, not here.
bool FFGLHolder::setStringForKey(const std::string& text, const std::string& key) {
    {
        std::lock_guard ro(readonlyLock_);
        auto it = texts_.find(key);
        if (deleted_ || it == texts_.end()) return false;
        it->second = text;
        changedTexts_.insert(key);
    }
    // The panel's element shows it (outside the lock: the panel takes its own).
    uiBuilder_->setStringForKey(text, key);
    return true;
}

std::optional<std::string> FFGLHolder::stringForKey(const std::string& key) const {
    std::lock_guard ro(readonlyLock_);
    auto it = texts_.find(key);
    return it == texts_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Events are presses, not state: they are neither saved nor restored (a restore would fire them).
Value FFGLHolder::createPanelSnapshot() {
    const Value description = pluginAttribsDict();
    Value snap = uiBuilder_ ? uiBuilder_->createSnapshot() : Value();
    Value items = Value::dictionary();
    // Without a panel snapshot the entries start out empty, and the texts are still saved below.
    const Value entries = snap.isDictionary() ? uiBuilder_->itemEntriesOfSnapshot(snap) : Value::dictionary();
    for (const auto& [key, entry] : entries.asDictionary())
        if (typeOf(description, key) != FFGLParameterTypeEvent) items.set(key, entry);
    {
        std::lock_guard ro(readonlyLock_);
        // A text keeps its element's entry (its receivers) beside the "value" older loads read.
        for (const auto& [key, text] : texts_) {
            // A text "Hello" gives its entry "value": "Hello"; a text that has no panel entry gets
            // a new one.
            Value entry = items[key].isDictionary() ? items[key] : Value::dictionary();
            entry.set("value", text);
            items.set(key, std::move(entry));
        }
    }
    // Null tells FFGLFXObject::createSnapshot to leave the panel out.
    if (items.empty()) return Value();
    return Value::dictionary({{"items", std::move(items)}});
}

// Loads the controls first and the texts after them, so that texts_ and the panel end up alike. A
// snapshot without an "items" dictionary goes to the panel whole.
void FFGLHolder::loadPanelSnapshot(const Value& snap) {
    if (deleted_ || !uiBuilder_) return;
    const Value& items = snap["items"];
    if (!items.isDictionary()) {
        uiBuilder_->loadSnapshot(snap);
        return;
    }
    const Value description = pluginAttribsDict();
    Value kept = Value::dictionary();
    for (const std::string& key : items.keys()) {
        // The type comes from the plug-in loaded now, not from the snapshot. A text entry is
        // passed to the panel only if it has a "string" part.
        const std::string type = typeOf(description, key);
        // An older save holds a text as its bare value, which the loop below sets.
        if (type != FFGLParameterTypeEvent && (type != FFGLParameterTypeString || items[key].has("string")))
            kept.set(key, items[key]);
    }
    uiBuilder_->loadSnapshot(Value::dictionary({{"items", std::move(kept)}}));
    for (const std::string& key : items.keys())
        if (const Value& text = items[key]["value"]; text.isString() && stringForKey(key))
            setStringForKey(text.asString(), key);
}

void FFGLHolder::prepareToBeDeleted() {
    // The exchange lets only the first caller through, even when two threads arrive together. As
    // the flag is set before renderLock_ is taken, a render still waiting for that lock gives up.
    if (deleted_.exchange(true)) return;
    if (uiBuilder_) uiBuilder_->prepareToBeDeleted();
    {
        // Waits for a running render, so the plug-in is not torn down while it draws.
        std::lock_guard lock(renderLock_);
        if (plugin_) plugin_->prepareToBeDeleted();
    }
    Object::prepareToBeDeleted();
}
