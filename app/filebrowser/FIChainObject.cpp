/*
 * Runs one collapsible row of the file inspector, which shows whether the inspected files store an
 * attribute and writes or removes it. The descriptor supplies the key, the inspector holds the
 * value being edited, and the files hold the stored copies. refresh reads the files into the
 * checkboxes and the collapsed state, with refreshing_ set so that nothing is written back. The
 * user's clicks go the other way: opening the row writes the inspector's value to the files,
 * collapsing it removes the attribute. A Mixed checkbox blocks those writes until the user settles
 * it.
 */
#include "app/filebrowser/FIChainObject.h"

#include "app/filebrowser/FileInspector.h"
#include "app/library/items/KXFile.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

namespace {
using Key = FileAttributeDescriptor;

// A colour of the media-bin colour dictionary, or the fallback when it has none.
ui::Color attributeColor(const char* key, double r, double g, double b) {
    return MediaBrowserTriggerView::_mediaBrowserColorDict()->colorAt({key}).value_or(ui::Color::deviceRGB(r, g, b, 1));
}
}  // namespace

FIChainObject::~FIChainObject() {
    // The derived parts are already gone at this point, so only this class's own cleanup can run.
    if (!deleted_) prepareToBeDeleted();
}

// The body takes y 0 to bodyHeight and the title strip starts at bodyHeight: with a body of 60 the
// checkbox sits at y 62. Needs an object already held by a reference, because selfRef is used for
// the actions.
void FIChainObject::buildView(double bodyHeight, bool withStorePresetButton) {
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kTitleHeight + bodyHeight));
    body_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, bodyHeight));
    view_->addSubview(body_);
    // The buttons belong to this object, so their actions hold it weakly; a strong reference would
    // form a cycle.
    WeakRef<FIChainObject> weak = selfRef<FIChainObject>();
    enableButton_ = ui::Button::checkboxWithTitle("", ui::Action([weak](Object*) {
                                                      if (Ref<FIChainObject> self = weak.lock()) {
                                                          self->noteUserChange();
                                                          self->enableButtonUsed();
                                                      }
                                                  }));
    // Mixed is needed for files that disagree. A click can also land on it, which enableButtonUsed
    // turns into On.
    enableButton_->setAllowsMixedState(true);
    enableButton_->setState(ui::ControlState::On);
    enableButton_->setFrame(gfx::Rect(2, bodyHeight + 2, 20, 18));
    view_->addSubview(enableButton_);
    titleField_ = ui::TextField::labelWithString(name_);
    titleField_->setFrame(gfx::Rect(22, bodyHeight + 2, 150, 18));
    view_->addSubview(titleField_);
    infoTextField_ = ui::TextField::labelWithString("");
    infoTextField_->setFrame(gfx::Rect(172, bodyHeight + 2, kWidth - 174, 18));
    view_->addSubview(infoTextField_);
    if (withStorePresetButton) {
        storePresetButton_ = ui::Button::checkboxWithTitle("Store All Settings", ui::Action([weak](Object*) {
                                                               if (Ref<FIChainObject> self = weak.lock()) {
                                                                   self->noteUserChange();
                                                                   self->storePresetButtonUsed();
                                                               }
                                                           }));
        storePresetButton_->setAllowsMixedState(true);
        storePresetButton_->setFrame(gfx::Rect(kWidth - 150, 2, 146, 18));
        body_->addSubview(storePresetButton_);
    }
}

// Before buildView the row counts as a bare title strip.
double FIChainObject::viewHeight() const {
    if (!view_) return kTitleHeight;
    return collapsed_ ? kTitleHeight : kTitleHeight + (body_ ? body_->frame().height() : 0);
}

void FIChainObject::relayout() {
    if (!view_ || !body_) return;
    // The body is hidden but keeps its frame, which is where viewHeight finds the height again on
    // reopening.
    body_->setHidden(collapsed_);
    const double bodyHeight = body_->frame().height();
    view_->setFrameSize({kWidth, viewHeight()});
    // With a body of 60 the title controls move from y 62 to y 2 on collapse.
    const double titleY = collapsed_ ? 2 : bodyHeight + 2;
    for (const Ref<ui::View>& v :
         {Ref<ui::View>(enableButton_), Ref<ui::View>(titleField_), Ref<ui::View>(infoTextField_)})
        if (v) v->setFrameOrigin({v->frame().x(), titleY});
    // Told last, so the inspector lays out its rows with the new height.
    if (Ref<FileInspector> inspector = fileInspector()) inspector->chainLayoutChanged();
}

void FIChainObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    if (deleted_) return;
    descriptor_ = descriptor;
    originalAttribute_.reset();
    if (descriptor) {
        name_ = descriptor->attributeName();
        if (titleField_) titleField_->setStringValue(name_);
        const std::string key = currentAttributeKey();
        // Remembers what the inspector held at the start, together with its key. changedByUser
        // compares against it, and collapsing the row puts it back. A null value leaves no
        // original.
        if (Value v = currentValue(); !v.isNull()) originalAttribute_ = std::make_pair(key, v);
    }
}

void FIChainObject::setUIItemDescription(const std::string& description) {
    const std::string own = "File Attrib Inspector '" + name_ + "'";
    itemDescription_ = description.empty() ? own : description + " -> " + own;
}

// An Element descriptor offers several forms of one attribute: the first content is the plain
// form, the second the preset. With contents "a" and "b", a preset checkbox that is On or Mixed
// gives "b", and Off gives "a". The result is empty without a descriptor or contents, and callers
// take that as nothing to do.
std::string FIChainObject::currentAttributeKey() const {
    if (!descriptor_) return {};
    if (descriptor_->attributeType() != Key::Element) return descriptor_->attributeKey();
    const auto& contents = descriptor_->contents();
    const bool preset = storePresetButton_ && storePresetButton_->state() != ui::ControlState::Off;
    if (preset && contents.size() > 1) return contents[1]->attributeKey();
    return contents.empty() ? std::string() : contents[0]->attributeKey();
}

Value FIChainObject::currentValue() const {
    Ref<FileInspector> inspector = fileInspector();
    const std::string key = currentAttributeKey();
    return inspector && !key.empty() ? inspector->valueForAttributeKey(key) : Value();
}

// Hands the edit to the inspector; the copy into the files is made by writeAttributeToFile, which
// reads the value back from there. Null is ignored, so it cannot be used to clear an attribute.
void FIChainObject::valueEdited(const Value& value) {
    Ref<FileInspector> inspector = fileInspector();
    const std::string key = currentAttributeKey();
    if (!inspector || key.empty() || value.isNull()) return;
    noteUserChange();
    inspector->setValueForAttributeKey(value, key);
}

void FIChainObject::noteUserChange() {
    userChanged_ = true;
    if (Ref<FileInspector> inspector = fileInspector(); inspector && !deleted_) inspector->noteUserEdit(descriptor_);
}

bool FIChainObject::changedByUser() const {
    if (userChanged_) return true;
    // A shared control moved in the editor moves the preview: the value is no longer the one
    // the editor started with.
    if (!originalAttribute_) return false;
    // The keys must match first: after a switch between plain and preset the two values are of
    // different forms, and comparing them would say nothing about an edit.
    return originalAttribute_->first == currentAttributeKey() && currentValue() != originalAttribute_->second;
}

ui::ControlState FIChainObject::enableState() const {
    // A row without a checkbox counts as On, so it is not kept from writing.
    return enableButton_ ? enableButton_->state() : ui::ControlState::On;
}

void FIChainObject::setEnableState(ui::ControlState state) {
    if (enableButton_) enableButton_->setState(state);
}

// More than a layout change: outside a refresh, and unless the checkbox is Mixed, it also writes
// or removes the attribute. The early return for an unchanged state keeps a repeated call from
// touching the files.
void FIChainObject::setCollapsed(bool collapsed) {
    if (deleted_ || collapsed == collapsed_) return;
    collapsed_ = collapsed;
    relayout();
    updateAttributeStateIfNeeded();
    updateInfoTextField();
}

void FIChainObject::refresh() {
    Ref<FileInspector> inspector = fileInspector();
    if (deleted_ || !descriptor_ || !inspector) return;
    const std::vector<Ref<KXFile>> items = inspector->files();
    // Keeps the setCollapsed calls below from writing to the files. Each way out has to clear it,
    // or later clicks would store nothing.
    refreshing_ = true;
    if (items.empty()) {
        setCollapsed(true);
        setEnableState(ui::ControlState::Off);
        refreshing_ = false;
        updateInfoTextField();
        return;
    }
    std::vector<Ref<FileAttributeDescriptor>> forms;
    if (descriptor_->attributeType() == Key::Element)
        forms = descriptor_->contents();
    else
        forms = {descriptor_};
    size_t values = 0, presets = 0;
    bool differ = false;
    // The first value and the first preset are kept apart, so a stored item is compared only with
    // others of its own form.
    std::optional<Value> firstValue, firstPreset;
    for (const Ref<KXFile>& item : items)
        for (const Ref<FileAttributeDescriptor>& form : forms) {
            const Value stored = item->attributeForKey(form->attributeKey());
            if (stored.isNull()) continue;
            const bool isValue = form->attributeType() == Key::ValueAttribute;
            std::optional<Value>& first = isValue ? firstValue : firstPreset;
            ++(isValue ? values : presets);
            if (!first)
                first = stored;
            else if (*first != stored)
                differ = true;
        }
    const size_t n = items.size();
    // Files agree only if each of them stores the same form with an equal value. Of 3 files, 2
    // storing 5 and 1 storing nothing give values 2 against n 3: mixed. All 3 storing 5 is not
    // mixed, and the row opens. One file with a value and another with a preset is mixed.
    const bool mixed = (values && presets) || (values && values != n) || (presets && presets != n) || differ;
    if (values + presets == 0) {
        setCollapsed(true);
        setEnableState(ui::ControlState::Off);
    } else if (mixed) {
        setEnableState(ui::ControlState::Mixed);
        setCollapsed(true);
    } else {
        setCollapsed(false);
        setEnableState(ui::ControlState::On);
    }
    if (storePresetButton_)
        storePresetButton_->setState(presets && !values ? ui::ControlState::On : ui::ControlState::Off);
    refreshing_ = false;
    // Repeated here because setCollapsed updates the text only when the state changes, and does so
    // before the preset checkbox is set.
    updateInfoTextField();
}

void FIChainObject::enableButtonUsed() {
    if (deleted_) return;
    switch (enableState()) {
        case ui::ControlState::Off: setCollapsed(true); break;
        case ui::ControlState::Mixed:
            // On must be set before the row opens, since updateAttributeStateIfNeeded writes
            // nothing while the state is Mixed.
            setEnableState(ui::ControlState::On);
            setCollapsed(false);
            break;
        case ui::ControlState::On: setCollapsed(false); break;
    }
    updateInfoTextField();
}

void FIChainObject::updateAttributeStateIfNeeded() {
    Ref<FileInspector> inspector = fileInspector();
    // A refresh only shows what the items store: it writes nothing.
    if (!inspector || refreshing_ || enableState() == ui::ControlState::Mixed) return;
    const std::string key = currentAttributeKey();
    if (collapsed_) {
        // Read before the original goes back into the inspector, or the user's value would be
        // lost. With an original of 10 and an edit to 25, collapsing keeps 25 in lastAttribute_,
        // clears the files and returns the inspector to 10; reopening brings 25 back to both.
        const Value now = currentValue();
        lastAttribute_.reset();
        if (!now.isNull()) lastAttribute_ = std::make_pair(key, now);
        removeAttributeFromFile();
        if (originalAttribute_)
            inspector->setValueForAttributeKey(originalAttribute_->second, originalAttribute_->first);
    } else {
        if (lastAttribute_) {
            // Comes before writeAttributeToFile, which takes its value from the inspector.
            inspector->setValueForAttributeKey(lastAttribute_->second, lastAttribute_->first);
            lastAttribute_.reset();
        }
        writeAttributeToFile();
    }
}

void FIChainObject::writeAttributeToFileIfNeeded() {
    Ref<FileInspector> inspector = fileInspector();
    if (!inspector || collapsed_ || enableState() == ui::ControlState::Mixed) return;
    // With several files selected, an untouched row must not spread the inspector's value over all
    // of them. A single file is written without that test.
    if (inspector->files().size() > 1 && !changedByUser()) return;
    writeAttributeToFile();
}

void FIChainObject::writeAttributeToFile() {
    Ref<FileInspector> inspector = fileInspector();
    const std::string key = currentAttributeKey();
    if (deleted_ || !inspector || key.empty()) return;
    const Value value = inspector->valueForAttributeKey(key);
    // A file should end up with one form only, so the plain and preset keys are both removed
    // before the current one is set. descriptor_ cannot be null here, since the key would then be
    // empty.
    if (descriptor_->attributeType() == Key::Element && descriptor_->contents().size() >= 2) removeAttributeFromFile();
    if (value.isNull()) return;
    for (const Ref<KXFile>& item : inspector->files()) item->setAttribute(value, key);
}

void FIChainObject::removeAttributeFromFile() {
    Ref<FileInspector> inspector = fileInspector();
    if (deleted_ || !descriptor_ || !inspector) return;
    std::vector<std::string> keys;
    // An Element loses every form it lists, whichever is current. A Group has no key of its own to
    // remove, so its files are left alone.
    if (descriptor_->attributeType() == Key::Element) {
        for (const Ref<FileAttributeDescriptor>& c : descriptor_->contents()) keys.push_back(c->attributeKey());
    } else if (descriptor_->attributeType() != Key::Group) {
        keys.push_back(descriptor_->attributeKey());
    }
    for (const Ref<KXFile>& item : inspector->files())
        for (const std::string& key : keys) item->removeAttributeForKey(key);
}

void FIChainObject::storePresetButtonUsed() {
    if (!storePresetButton_) return;
    // A click may land on Mixed, which is taken as a yes. The checkbox now selects the key, so the
    // write below stores the chosen form and removes the other.
    if (storePresetButton_->state() == ui::ControlState::Mixed) storePresetButton_->setState(ui::ControlState::On);
    writeAttributeToFile();
    updateInfoTextField();
}

void FIChainObject::updateInfoTextField() {
    if (!infoTextField_) return;
    std::string text;
    std::optional<ui::Color> color;
    // The order matters: a mixed row is also collapsed after a refresh and would otherwise read as
    // using the layer setting.
    if (enableState() == ui::ControlState::Mixed) {
        text = "<Mixed Values>";
        color = attributeColor("attrMix", 1.0, 0.3, 0.3);
    } else if (collapsed_) {
        text = "<Use Layer Setting>";
    } else if (storePresetButton_ && storePresetButton_->state() == ui::ControlState::On) {
        text = "<All Settings>";
        color = attributeColor("attrSnap", 0.302419, 1.0, 0.302419);
    } else {
        text = storePresetButton_ ? "<Custom Value>" : "<Custom Setting>";
        color = attributeColor("attrVal", 1.0, 0.6, 0.302419);
    }
    infoTextField_->setStringValue(text);
    infoTextField_->setTextColor(color.value_or(ui::Color::white(0.8)));
}

void FIChainObject::hideEnableButton() {
    // Only hides the control; its state still counts in enableState.
    if (enableButton_) enableButton_->setHidden(true);
}

void FIChainObject::showEnableButton() {
    if (enableButton_) enableButton_->setHidden(false);
}

void FIChainObject::prepareToBeDeleted() {
    if (deleted_) return;
    // Set before the view is detached, so calls that arrive during the removal already find the
    // row deleted.
    deleted_ = true;
    if (view_) view_->removeFromSuperview();
}
