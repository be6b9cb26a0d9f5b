#include "app/filebrowser/FileInspector.h"

#include <algorithm>

#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/library/items/KXFile.h"
#include "app/render/layers/LayerFileItem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

const std::vector<FileInspector::Attribute>& FileInspector::attributes() {
    static const std::vector<Attribute> list = {
        {"Opacity", "compOpacity"},       {"Crop", "compCrop", true},    {"Composition Mode", "compCompositionMode"},
        {"Position Mode", "compPosMode"}, {"Size Mode", "compSizeMode"}, {"X Position", "compXPos"},
        {"Y Position", "compYPos"},       {"Width", "compWidth"},        {"Height", "compHeight"},
    };
    return list;
}

Ref<FileInspector> FileInspector::shared() {
    static const Ref<FileInspector> instance = [] {
        Ref<FileInspector> i = makeObject<FileInspector>();
        i->setName(kName);
        i->buildViews();
        i->awakeFromNib();
        return i;
    }();
    return instance;
}

void FileInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 320, 320));
    Ref<FileInspector> self = selfRef<FileInspector>();
    WeakRef<FileInspector> weak = self;
    auto label = [&](double y) {
        Ref<ui::TextField> f = ui::TextField::labelWithString("");
        f->setFrame(gfx::Rect(4, y, 312, 18));
        pane->addSubview(f);
        return f;
    };
    nameField_ = label(298);
    pathField_ = label(278);
    infoField_ = label(258);
    descriptionField_ = ui::TextField::initWithFrame(gfx::Rect(4, 234, 312, 20));
    descriptionField_->setEditable(true);
    descriptionField_->setAction(ui::Action([weak](Object*) {
        if (Ref<FileInspector> i = weak.lock()) i->descriptionTyped(i->descriptionField_->stringValue());
    }));
    pane->addSubview(descriptionField_);
    auto box = [&](const char* title, double x, void (FileInspector::*used)()) {
        Ref<ui::Button> b = ui::Button::checkboxWithTitle(title, ui::Action([weak, used](Object*) {
                                                              if (Ref<FileInspector> i = weak.lock()) ((*i).*used)();
                                                          }));
        b->setAllowsMixedState(true);
        b->setFrame(gfx::Rect(x, 210, 150, 20));
        pane->addSubview(b);
        return b;
    };
    lockBox_ = box("Unlocked", 4, &FileInspector::lockBoxUsed);
    revertBox_ = box("Revert on Eject", 160, &FileInspector::revertOnEjectBoxUsed);
    auto button = [&](const char* title, double x, void (FileInspector::*used)()) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, ui::Action([weak, used](Object*) {
                                                            if (Ref<FileInspector> i = weak.lock()) ((*i).*used)();
                                                        }));
        b->setFrame(gfx::Rect(x, 4, 90, 24));
        pane->addSubview(b);
        return b;
    };
    button("Apply", 4, &FileInspector::apply);
    button("Revert", 98, &FileInspector::revert);

    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 32, 320, 174));
    scroll->setHasVerticalScroller(true);
    outline_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 320, 174));
    outline_->setHeaderVisible(true);
    auto name = ui::TableColumn::initWithIdentifier(kAttributeColumn);
    name->setTitle("Attribute");
    name->setWidth(140);
    outline_->addTableColumn(name);
    auto value = ui::TableColumn::initWithIdentifier(kValueColumn);
    value->setTitle("Value");
    value->setWidth(170);
    value->setEditable(true);
    outline_->addTableColumn(value);
    outline_->setDataSource(WeakRef<ui::TableViewDataSource>(self));
    outline_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(outline_);
    pane->addSubview(scroll);
    pane->setObject(self);
    setObjectView(pane);
}

std::vector<Ref<KXFile>> FileInspector::files() const {
    std::vector<Ref<KXFile>> out;
    for (const Ref<Object>& o : inspectedObjects()->lockCreateArrayCopy())
        if (auto f = std::dynamic_pointer_cast<KXFile>(o)) out.push_back(f);
    return out;
}

void FileInspector::inspectThisObject(const Ref<Object>& object) {
    if (!std::dynamic_pointer_cast<KXFile>(object) || deleted()) return;
    InspectorObject::inspectThisObject(object);
    setNeedsRefresh(true);
}

void FileInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (!std::dynamic_pointer_cast<KXFile>(object) || deleted()) return;
    InspectorObject::inspectThisObjectToo(object);
    setNeedsRefresh(true);
}

void FileInspector::uninspectThisObject(const Ref<Object>& object) {
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void FileInspector::uninspectAll() {
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

bool FileInspector::refresh() {
    const bool answer = InspectorObject::refresh();
    if (deleted()) return answer;
    revertSnapshots_.clear();
    for (const Ref<KXFile>& f : files())
        if (!f->filePath().empty()) revertSnapshots_[f->filePath()] = f->createSnapshot();
    showFields();
    return answer;
}

void FileInspector::showFields() {
    const std::vector<Ref<KXFile>> items = files();
    auto state = [&](bool (KXFile::*flag)() const, bool invert) {
        if (items.empty()) return ui::ControlState::Off;
        const bool first = ((*items[0]).*flag)();
        for (const Ref<KXFile>& f : items)
            if (((*f).*flag)() != first) return ui::ControlState::Mixed;
        return (first != invert) ? ui::ControlState::On : ui::ControlState::Off;
    };
    if (items.size() == 1) {
        const Ref<KXFile>& f = items[0];
        nameField_->setStringValue(f->fileName().empty() ? "<No fileName>" : f->fileName());
        const std::string path = f->mediaFilePath();
        pathField_->setStringValue(path.empty() ? "<No filePath>" : path);
        infoField_->setStringValue(f->fileInfo().empty() ? "<No File Info>" : f->fileInfo());
        descriptionField_->setStringValue(f->fileDescription());
    } else {
        nameField_->setStringValue(items.empty() ? std::string() : "Multiple Files");
        pathField_->setStringValue("");
        infoField_->setStringValue("");
        descriptionField_->setStringValue("");
    }
    lockBox_->setState(state(&KXFile::isLocked, true));
    revertBox_->setState(state(&KXFile::revertOnEject, false));
    outline_->reloadData();
}

std::string FileInspector::shownValue(const std::string& key) const {
    const std::vector<Ref<KXFile>> items = files();
    if (items.empty()) return {};
    const Value first = items[0]->attributeForKey(key);
    for (const Ref<KXFile>& f : items)
        if (f->attributeForKey(key) != first) return kMixed;
    if (first.isNull()) return kDefault;
    return first.isString() ? first.asString() : first.toString();
}

Value FileInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    if (!column || row < 0 || size_t(row) >= attributes().size()) return {};
    const Attribute& a = attributes()[size_t(row)];
    return column->identifier() == kAttributeColumn ? Value(a.title) : Value(shownValue(a.key));
}

void FileInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (!column || column->identifier() != kValueColumn || row < 0 || size_t(row) >= attributes().size()) return;
    const std::string typed = value.toString();
    if (typed == kMixed || typed == shownValue(attributes()[size_t(row)].key)) return;  // untouched
    if (setAttribute(attributes()[size_t(row)].key, typed)) apply();
}

bool FileInspector::setAttribute(const std::string& key, const std::string& typed) {
    auto found =
        std::find_if(attributes().begin(), attributes().end(), [&](const Attribute& a) { return a.key == key; });
    if (found == attributes().end()) return false;
    const std::vector<Ref<KXFile>> items = files();
    Value stored;
    if (typed.empty() || typed == kDefault) {
        for (const Ref<KXFile>& f : items) f->removeAttributeForKey(key);
        return true;
    }
    if (found->text) {
        const gfx::Rect r = windowgeom::rectFromString(typed);
        if (!(r.size.width > 0 && r.size.height > 0)) {
            KXLog("err: \"%s\" is no rectangle for %s", typed.c_str(), found->title.c_str());
            return false;
        }
        stored = Value(typed);
    } else {
        std::optional<double> v = mathexpr::evaluate(typed);
        if (!v || !std::isfinite(*v)) {
            KXLog("err: \"%s\" is no number for %s", typed.c_str(), found->title.c_str());
            return false;
        }
        stored = key == "compOpacity" ? Value(std::clamp(*v, 0.0, 1.0)) : Value(*v);
        if (key == "compCompositionMode" || key == "compPosMode" || key == "compSizeMode")
            stored = Value(int64_t(std::llround(*v)));
    }
    for (const Ref<KXFile>& f : items) f->setAttribute(stored, key);
    return true;
}

void FileInspector::lockBoxUsed() {
    if (lockBox_->state() == ui::ControlState::Mixed) lockBox_->setState(ui::ControlState::On);
    const bool unlocked = lockBox_->state() == ui::ControlState::On;
    for (const Ref<KXFile>& f : files()) f->setIsLocked(!unlocked);
    showFields();
}

void FileInspector::revertOnEjectBoxUsed() {
    if (revertBox_->state() == ui::ControlState::Mixed) revertBox_->setState(ui::ControlState::On);
    const bool on = revertBox_->state() == ui::ControlState::On;
    for (const Ref<KXFile>& f : files()) f->setRevertOnEject(on);
    showFields();
}

void FileInspector::descriptionTyped(const std::string& text) {
    for (const Ref<KXFile>& f : files()) f->setFileDescription(text);
}

void FileInspector::apply() {
    for (const Ref<KXFile>& f : files())
        if (!f->filePath().empty())
            NotificationCenter::defaultCenter().post(kKXFileAttributesDidChange, nullptr,
                                                     Value::dictionary({{"filePath", f->filePath()}}));
    outline_->reloadData();
}

void FileInspector::revert() {
    for (const Ref<KXFile>& f : files()) {
        auto snap = revertSnapshots_.find(f->filePath());
        if (snap != revertSnapshots_.end()) f->loadSnapshot(snap->second);
    }
    apply();
    showFields();
}
