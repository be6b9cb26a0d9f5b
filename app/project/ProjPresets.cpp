/*
 * Keeps the workspace's tree of presets: a panel that lists, makes, updates, renames, drags,
 * copies and deletes them, and the recall that brings one back. A recall goes in steps:
 * triggerPreset marks the layers that fade and starts a fade-out if there is one, runRecall loads
 * the windows, layers and plug-ins on the main thread, and fadeComplete closes the fade-in. The
 * flags and times under presetLock_ say which step is going on, and the opacity hook turns them
 * into a factor from 0 to 1. A generation number ties each waiting step to its recall, so that
 * cancelRecall can turn it into a no-op. The last recalled name, under a lock of its own, links
 * the recall to the panel: it gives the red row, the starting point for next and previous, and the
 * question before an update.
 */
#include "app/project/ProjPresets.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/containers/CollectionAdditions.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/controls/RowDragOutlineView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/library/items/KXFileManager.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/KXMasterPresetInspector.h"
#include "app/project/ProjLayers.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerWinUIController.h"
#include "app/render/readback/GLtoCPUNode.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderServices.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"

// Asked before a preset is deleted, and again once the question is answered; true refuses the
// deletion.
Hook<bool()> ProjPresets::lockScreenActive("ProjPresets::lockScreenActive", false);
// Called on a change of selection in the list, before the selected preset goes to its inspector.
Hook<void()> ProjPresets::uninspectOtherSections("ProjPresets::uninspectOtherSections");

namespace {
// A function-local static is built on first use, so the lock is ready however early a caller
// comes. It guards singletonRef().
std::mutex& singletonLock() {
    static std::mutex m;
    return m;
}
// A weak reference: being the process-wide section does not keep it alive, and singleton() gives
// nullptr once its owner has dropped it.
WeakRef<ProjPresets>& singletonRef() {
    static WeakRef<ProjPresets> s;
    return s;
}

// Posted on the main thread by runRecall, the first before anything is loaded, the second once the
// layers carry their new fade marks.
constexpr const char* kStartNotification = "PresetStartNotification";
constexpr const char* kDoneNotification = "PresetDoneNotification";
constexpr double kWidth = 316, kHeight = 380, kButtonRow = 24, kSliderRow = 22, kThumbWidth = 40;
// The slider's range and its starting value. A stored row height is clamped to the same range on
// load.
constexpr double kMinRowHeight = 17, kMaxRowHeight = 80, kDefaultRowHeight = 30;

// Every layer and group of the canvas, depth first.
void collectLayers(const Ref<MutLockArray<Layer>>& array, std::vector<Ref<Layer>>& out) {
    // A canvas or group without an array adds nothing.
    if (!array) return;
    // The walk goes over a copy, so a layer added or removed meanwhile does not disturb it. A
    // group is put in ahead of its own layers.
    for (const Ref<Layer>& layer : array->lockCreateArrayCopy()) {
        out.push_back(layer);
        if (layer->groupFlag()) collectLayers(layer->layerArray(), out);
    }
}

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The windows the live layers' panels show now, from the layer list's own snapshot.
void addLiveLayerWindows(const Value& entry, Value& windows) {
    // Several panels can be tabs of one window, so a dictionary equal to one already collected is
    // left out. "RestWin" is not asked here: these panels stay, and so do their windows.
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"})
        if (entry[key]["wind"].isDictionary()) arrays::addDictIfNotEqualToContents(windows, entry[key]["wind"]);
    // The list's snapshot and a group's entry have the same shape, so one function walks both; an
    // entry without "lyrs" ends the descent.
    for (const Value& sub : entry["lyrs"].asArray()) addLiveLayerWindows(sub, windows);
}

// The windows a recall leaves open: those the preset records for what it restores, and the
// current windows of what it keeps (layers or plug-ins it does not restore, plug-ins it
// restores without their windows, layer panels likewise).
Value windowsForRecall(const Value& layers, const Value& plugins, const Value& liveLayers, const Value& livePlugins) {
    Value windows = Value::array();
    // A missing "RestLayers" counts as 0, so a preset without a layer snapshot keeps the live
    // panels' windows.
    if (layers["RestLayers"].toInt(0) == 1)
        ProjLayers::_parseLayerSnapDict(layers, windows, liveLayers);
    else
        addLiveLayerWindows(liveLayers, windows);
    // The pointer leads into livePlugins and is good for this call. It is nullptr when no plug-in
    // has that name or the one that has it shows no window.
    const auto liveWindowOf = [&](const std::string& name) -> const Value* {
        for (const Value& entry : livePlugins["snapArray"].asArray())
            if (entry["name"].toString() == name && entry["wind"].isDictionary()) return &entry["wind"];
        return nullptr;
    };
    if (plugins["RestPlugins"].toInt(0) == 1) {
        for (const Value& entry : plugins["snapArray"].asArray()) {
            // A plug-in stored with "RestWin" set and a "wind" gets the stored window. Without
            // either it gets the window the live plug-in of that name has now, and with no such
            // window it adds nothing.
            const Value* window = entry["RestWin"].toBool(false) && entry["wind"].isDictionary()
                                      ? &entry["wind"]
                                      : liveWindowOf(entry["name"].toString());
            if (window) arrays::addDictIfNotEqualToContents(windows, *window);
        }
    } else {
        for (const Value& entry : livePlugins["snapArray"].asArray())
            if (entry["wind"].isDictionary()) arrays::addDictIfNotEqualToContents(windows, entry["wind"]);
    }
    // Windows holding anything else (a video input's tab) are no preset's to close.
    for (const Ref<DragTabWindow>& window : DragTabWindow::openWindows()) {
        bool other = false;
        // One foreign tab is enough: a window with a layer panel and a video input's tab counts as
        // other and stays.
        for (const Ref<DragTabViewController>& panel : window->dragTabViewControllers()->lockCreateArrayCopy())
            other =
                other || (!dynamic_cast<LayerWinUIController*>(panel.get()) && !dynamic_cast<KXPlugin*>(panel.get()));
        // The window's own current state joins the list, so that loading the list finds it there
        // and leaves it open.
        if (other) arrays::addDictIfNotEqualToContents(windows, window->createSnapshot());
    }
    return windows;
}

// The outline of the tab: a press on a row's thumbnail recalls that preset; rows dragged
// within it reorder and nest presets (on the middle of a row: into it; on its top or bottom
// quarter: between rows).
class PresetOutlineView : public RowDragOutlineView {
    friend struct ::ObjectFactory;

public:
    static Ref<PresetOutlineView> make(const gfx::Rect& frame, const Ref<ProjPresets>& section) {
        Ref<PresetOutlineView> v = makeObject<PresetOutlineView>(frame);
        v->rowDragInit();
        // Held weakly, because the section owns this outline and a strong link back would keep
        // both alive for good.
        v->section_ = section;
        return v;
    }

    void mouseDown(const ui::Event& e) override {
        Ref<ProjPresets> section = section_.lock();
        const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
        const long row = rowAtPoint(p);
        // The first press of a double-click recalls; the second has a clickCount of 2 and goes to
        // the base class, so the preset is not triggered twice.
        if (section && row != kNotFound && e.clickCount == 1) {
            auto preset = std::dynamic_pointer_cast<KXMasterPreset>(itemAtRow(row));
            if (preset && thumbRect(row).containsPoint(p)) {
                // The base class does not get this press, so the row has to be selected here.
                outlineviews::selectItem(*this, preset);
                section->triggerPreset(preset);
                return;
            }
        }
        RowDragOutlineView::mouseDown(e);
    }
    // A drag of no rows, or one begun after the section has gone, is refused.
    bool writeDraggedItems(std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) override {
        Ref<ProjPresets> section = section_.lock();
        return section && !items.empty() && section->writeItems(items, pasteboard);
    }
    bool performDragOperation(const ui::DraggingInfo& info) override {
        Ref<ProjPresets> section = section_.lock();
        if (!section || !info.pasteboard) return false;
        // The target is worked out afresh from the place of the release. A null item stands for
        // the top level.
        auto [item, index] = dropTarget(convertPointFromView(info.locationInWindow, nullptr));
        if (!section->validateDrop(*info.pasteboard, item)) return false;
        return section->acceptDrop(*info.pasteboard, item, index);
    }

    // Where a row's thumbnail shows: after the disclosure triangle, at the name's start.
    gfx::Rect thumbRect(long row) const {
        // Both the press in mouseDown and the drawing in drawCell use this rectangle, so what is
        // seen is what can be pressed. With a triangle cell ending at x 20 the thumbnail spans 22
        // to 62.
        const gfx::Rect r = rectOfRow(row);
        const double x = frameOfOutlineCellAtRow(row).maxX() + 2;
        return gfx::Rect(x, r.origin.y, kThumbWidth, r.size.height);
    }

    // The answer is an item and an index: {preset, -1} means into that preset, {parent, n} means
    // before the parent's child n, and a null item means the top level. acceptDrop turns -1 into
    // 0, so a preset dropped onto another becomes its first sub-preset.
    std::pair<Ref<Object>, long> dropTarget(gfx::Point p) const {
        const long row = rowAtPoint(p);
        auto preset = row == kNotFound ? nullptr : std::dynamic_pointer_cast<KXMasterPreset>(itemAtRow(row));
        Ref<ProjPresets> section = section_.lock();
        // Below the last row the drop goes to the end of the top level.
        if (!preset || !section) return {nullptr, section ? long(section->presetArray()->lockCount()) : 0};
        const gfx::Rect r = rectOfRow(row);
        // The place in the row as a fraction: 6 into a row 30 high gives 0.2, which is above the
        // row, and 15 gives 0.5, which is into it. The 1.0 keeps a row of no height from dividing
        // by zero.
        const double within = (p.y - r.origin.y) / std::max(1.0, r.size.height);
        if (within >= 0.25 && within <= 0.75) return {preset, -1};
        Ref<KXMasterPreset> parent = preset->parentPreset();
        const Ref<MutLockArray<KXMasterPreset>>& list = parent ? parent->subPresets() : section->presetArray();
        const long at = list->lockIndexOfIdenticalPtr(preset);
        // A preset that its own list does not hold has no neighbours to go between, so the drop
        // goes into it.
        if (at == kNotFound) return {preset, -1};
        return {parent, within < 0.25 ? at : at + 1};
    }

protected:
    explicit PresetOutlineView(const gfx::Rect& frame) : RowDragOutlineView(frame, ProjPresets::kDragType) {}

    // The name column: the triangle, the thumbnail, then the name (red for the current preset).
    void drawCell(ui::TableColumn* column, long row, const gfx::Rect& cellRect, bool selected,
                  gfx::Context& ctx) override {
        const auto& columns = tableColumns();
        auto preset = std::dynamic_pointer_cast<KXMasterPreset>(itemAtRow(row));
        Ref<ProjPresets> section = section_.lock();
        // Other columns, and rows without a preset, keep the outline's own drawing.
        if (!preset || !section || columns.empty() || column != columns.front().get())
            return KXNSOutlineView::drawCell(column, row, cellRect, selected, ctx);
        // This path replaces the base class's drawing of the cell, so the triangle has to be drawn
        // here.
        drawOutlineCellAtRow(row, ctx);
        const gfx::Rect thumb = thumbRect(row).insetBy(1, 1);
        if (Ref<ui::Image> image = preset->presetThumb()) {
            // The smaller ratio fits the whole picture and keeps its shape: an 80 by 60 image in a
            // 38 by 28 box is scaled by 28/60 to about 37 by 28. The 1 guards against an image of
            // no size.
            const double scale = std::min(thumb.size.width / std::max(1, image->width()),
                                          thumb.size.height / std::max(1, image->height()));
            const gfx::Size size{image->width() * scale, image->height() * scale};
            ctx.drawImage(*image, gfx::Rect(thumb.origin.x, thumb.origin.y + (thumb.size.height - size.height) / 2,
                                            size.width, size.height));
        } else {
            // A dim box holds the place of a missing picture, so the row can still be pressed to
            // recall its preset.
            ctx.setFillColor(ui::Color::white(0.2));
            ctx.fillRect(thumb);
        }
        gfx::Rect text = cellRect;
        text.origin.x = thumb.maxX() + 4;
        // In a column too narrow for the thumbnail the width would turn negative; it stops at 0.
        text.size.width = std::max(0.0, cellRect.maxX() - text.x());
        // Compared by name, which is enough because renamePreset refuses a name already in use.
        const bool current = preset->presetName() == section->lastPresetName();
        ctx.setFont(font_);
        ctx.setFillColor(current ? ui::Color::redColor() : defaultTextColor().value_or(ui::Color::white(0.9)));
        ctx.drawTextInRect(preset->presetName(), gfx::Rect(text.origin.x, text.midY() - 7, text.size.width, 14));
    }

private:
    WeakRef<ProjPresets> section_;
};
}  // namespace

// Seconds from the steady clock, so a change of the system's date or time does not stretch or cut
// a fade. The delayed block comes back on the main queue, where runRecall does its work.
ProjPresets::Clock ProjPresets::systemClock() {
    return {[] {
                using namespace std::chrono;
                return duration<double>(steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds, std::function<void()> block) {
                dispatch::after(seconds, dispatch::main(), std::move(block));
            }};
}

namespace {
// A panel button with a boolean receiver of its own, so MIDI, OSC, DMX or a key can play it: an
// "on" value or a toggle fires it as a click does, on the main thread. A Shift-click inspects the
// receiver instead of firing, for its inspector or Workspace > Single Shot Learn to map it.
class PresetPanelButton : public KXButton, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<PresetPanelButton> make(const gfx::Rect& frame) {
        Ref<PresetPanelButton> b = KXSpriteView::makeView<PresetPanelButton>(frame);
        // The receiver starts with no source chosen and false as its value, so nothing plays the
        // button until it is mapped.
        b->receiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
        b->receiver_->setDelegate(b);
        return b;
    }
    const Ref<BoolNodeReceiver>& receiver() const { return receiver_; }
    void prepareToBeDeleted() override {
        // The receiver goes first, before the button it plays.
        if (receiver_) receiver_->prepareToBeDeleted();
        KXButton::prepareToBeDeleted();
    }
    void mouseDown(const ui::Event& e) override {
        // With Shift held the press ends here, even on a deleted button, so it cannot fire by
        // accident.
        if (e.modifierFlags & ui::kShiftKeyMask) {
            if (!deleted()) BoolNodeReceiver::inspectThisObject(receiver_);
            return;
        }
        KXButton::mouseDown(e);
    }
    void fireOnMain() {
        // A value can come in on another thread. The block holds the button weakly, so one that
        // has gone by the time the block runs is not banged.
        WeakRef<PresetPanelButton> weak = weakSelf<PresetPanelButton>();
        dispatch::asyncMainOrNow([weak] {
            if (Ref<PresetPanelButton> b = weak.lock()) b->bang();
        });
    }
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override {
        // A false does nothing, so a key or note that sends true when pressed and false when
        // released fires once.
        if (value) fireOnMain();
    }
    void boolReceiverToggleReceived(BoolNodeReceiver*) override { fireOnMain(); }
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override {
        // A value that led to no action still gets the last echo again, so a controller that shows
        // the state stays in step.
        if (receiver) receiver->resendLastEchoMsg();
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    explicit PresetPanelButton(const gfx::Rect& frame) : KXButton(frame, nullptr) {}

private:
    Ref<BoolNodeReceiver> receiver_;
};
}  // namespace

Ref<ProjPresets> ProjPresets::make() {
    Ref<ProjPresets> section = makeObject<ProjPresets>();
    // A separate step after construction, because the views need a reference to the finished
    // object.
    section->init();
    {
        std::lock_guard<std::mutex> guard(singletonLock());
        // Published after init(), so another thread calling singleton() does not get a section
        // without its views or array.
        singletonRef() = section;
    }
    // The hook asks singleton() at each call and captures no section, so it follows the newest
    // one. With none left the opacity is 1.0, which leaves the output as it is.
    renderservices::presetFadingOpacityModifier.install([] {
        Ref<ProjPresets> s = ProjPresets::singleton();
        return s ? s->presetFadingOpacityModifier() : 1.0;
    });
    // Likewise false when there is no section, so nothing waits for a recall that cannot end.
    appservices::restoringPreset.install([] {
        Ref<ProjPresets> s = ProjPresets::singleton();
        return s && s->restoringPreset();
    });
    return section;
}

// The caller gets a strong reference, which keeps the section alive for as long as it is used, on
// any thread.
Ref<ProjPresets> ProjPresets::singleton() {
    std::lock_guard<std::mutex> guard(singletonLock());
    return singletonRef().lock();
}

void ProjPresets::init() {
    // The array has to be there before the views: the outline counts its rows from it as soon as
    // it reloads.
    presetArray_ = MutLockArray<KXMasterPreset>::make();
    clock_ = systemClock();
    buildViews();
    reloadOutline();
}

void ProjPresets::prepareToBeDeleted() {
    // A second call does nothing.
    if (objectDeleted()) return;
    // Recalls still waiting in the main queue or on the clock end here, before the presets they
    // name are taken down.
    cancelRecall();
    for (const Ref<KXButton>& b : buttons_) b->prepareToBeDeleted();
    // The presets leave the name registry with the workspace: a later workspace numbers its own
    // from "Preset 1" again.
    for (const Ref<KXMasterPreset>& p : presetArray_->lockCreateArrayCopy()) p->prepareToBeDeleted();
    presetArray_->lockRemoveAllObjects();
    setLastPresetName({});
    Object::prepareToBeDeleted();
}

void ProjPresets::setClock(Clock clock) {
    // The opacity may be read on another thread while the clock is replaced. Set it while no
    // recall is going on: fadeStart_ is a reading of the clock in use when the fade began.
    std::lock_guard<std::mutex> guard(presetLock_);
    clock_ = std::move(clock);
}

// After this call the two references given here are used and the process-wide sections no longer
// are, even if a given one is null or has since gone. They are held weakly.
void ProjPresets::setSections(const Ref<ProjLayers>& layers, const Ref<ProjPlugins>& plugins) {
    layers_ = layers;
    plugins_ = plugins;
    sectionsSet_ = true;
}

// The result can be null; callers then leave that half of the workspace out of the recall or the
// new preset.
Ref<ProjLayers> ProjPresets::layers() const { return sectionsSet_ ? layers_.lock() : ProjLayers::singleton(); }
Ref<ProjPlugins> ProjPresets::plugins() const { return sectionsSet_ ? plugins_.lock() : ProjPlugins::singleton(); }

void ProjPresets::buildViews() {
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    // Two button rows of 24, a gap of 4 and the slider's 22 make 74, which leaves the list 306 of
    // the 380.
    const double listTop = 2 * kButtonRow + 4 + kSliderRow;
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, listTop, kWidth, kHeight - listTop));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    // Works because make() already holds the object in a Ref; the constructor would be too early.
    Ref<ProjPresets> self = selfRef<ProjPresets>();
    outlineView_ = PresetOutlineView::make(gfx::Rect(0, 0, kWidth, kHeight - listTop), self);
    auto name = ui::TableColumn::initWithIdentifier(kNameColumn);
    name->setWidth(kWidth * 0.6);
    name->setEditable(true);
    // The name column has to be added first: drawCell puts the triangle and thumbnail in whichever
    // column is in front.
    outlineView_->addTableColumn(name);
    // Shows where a preset's receiver gets its value from. Edits to it are ignored by
    // setObjectValueForTableColumnByItem.
    auto shortcut = ui::TableColumn::initWithIdentifier(kShortcutColumn);
    shortcut->setWidth(kWidth * 0.4 - 20);
    outlineView_->addTableColumn(shortcut);
    outlineView_->setRowHeight(kDefaultRowHeight);
    outlineView_->setAllowsMultipleSelection(true);
    outlineView_->setAllowsEmptySelection(true);
    outlineView_->setOutlineDataSource(WeakRef<KXNSOutlineViewDataSource>(self));
    outlineView_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(outlineView_);
    view_->addSubview(scroll);

    rowHeightSlider_ = ui::Slider::initWithFrame(gfx::Rect(4, 2 * kButtonRow + 4, kWidth - 8, kSliderRow - 4));
    rowHeightSlider_->setAutoresizingMask(ui::kViewWidthSizable);
    rowHeightSlider_->setRange(kMinRowHeight, kMaxRowHeight);
    rowHeightSlider_->setValue(kDefaultRowHeight);
    // The section owns the slider and the slider owns this action, so a strong capture would close
    // a circle that is never freed.
    WeakRef<ProjPresets> weakSection = self;
    rowHeightSlider_->setAction(ui::Action([weakSection](Object*) {
        if (Ref<ProjPresets> p = weakSection.lock()) p->rowHeightSliderUsed();
    }));
    view_->addSubview(rowHeightSlider_);

    using Handler = void (ProjPresets::*)(Object*);
    // The order has to match kButtonTitles, and kButtonKeys for as far as that goes, because one
    // index picks from all three.
    const Handler handlers[8] = {&ProjPresets::createNewPreset,       &ProjPresets::deleteSelectedPreset,
                                 &ProjPresets::updateSelectedPreset,  &ProjPresets::triggerButtonUsed,
                                 &ProjPresets::triggerPrevButtonUsed, &ProjPresets::triggerNextButtonUsed,
                                 &ProjPresets::copyButtonUsed,        &ProjPresets::pasteButtonUsed};
    const double w = (kWidth - 8) / 4;
    WeakRef<ProjPresets> weak = self;
    for (int i = 0; i < 8; ++i) {
        // Four buttons to a row, each 77 wide with its gap: button 1 is at x 81, y 26, and button
        // 5 at x 81, y 2.
        const double x = 4 + w * (i % 4), y = 2 + (i < 4 ? kButtonRow : 0);
        // The buttons that have a key in kButtonKeys get a receiver and are kept in the project;
        // the rest are plain.
        Ref<KXButton> b = i < int(std::size(kButtonKeys))
                              ? PresetPanelButton::make(gfx::Rect(x, y, w - 2, kButtonRow - 2))
                              : KXButton::initWithFrame(gfx::Rect(x, y, w - 2, kButtonRow - 2));
        b->setTitle(kButtonTitles[i]);
        b->setTitle2(kButtonTitles[i]);
        // True for create, delete, update, copy and paste, false for the three trigger buttons
        // between them.
        b->setPreventClickInspect(i < 3 || i >= 6);
        // Copied into the action, since the table is gone when this function returns.
        const Handler handler = handlers[i];
        b->setAction(ui::Action([weak, handler](Object* sender) {
            if (Ref<ProjPresets> p = weak.lock()) ((*p).*handler)(sender);
        }));
        view_->addSubview(b);
        buttons_.push_back(b);
    }
}

// Gives nullptr both for a title no button has and for a plain button without a receiver.
Ref<BoolNodeReceiver> ProjPresets::buttonReceiver(const std::string& title) const {
    auto b = std::dynamic_pointer_cast<PresetPanelButton>(button(title));
    return b ? b->receiver() : nullptr;
}

Ref<KXButton> ProjPresets::button(const std::string& title) const {
    for (const Ref<KXButton>& b : buttons_)
        if (b->title() == title) return b;
    return nullptr;
}

// ---- recall

void ProjPresets::triggerPreset(const Ref<KXMasterPreset>& preset) {
    // Sets up the recall and queues it; the workspace itself changes later, in runRecall. Can be
    // called on any thread.
    if (objectDeleted()) return;
    std::vector<std::string> fadeNames;
    bool fadeOut = false;
    double delay = 0;
    uint64_t generation = 0;
    Clock clock;
    {
        std::lock_guard<std::mutex> guard(presetLock_);
        // A trigger during a fade or a restore is dropped, not kept for later. Without a fade-out
        // no flag is raised until runRecall, so two quick triggers are both queued and run in
        // turn.
        if (restoring_ || fadingIn_ || fadingOut_) return;
        presetToTrigger_ = preset;
        // The fade-in comes from the new preset, while fadeOutDuration_ was left by the one before
        // it. Leaving a preset with a fade-out of 2 seconds for one with a fade-in of 1 takes 2
        // seconds down and 1 up.
        fadeInDuration_ = preset ? preset->presetFadeInDuration() : 0;
        if (preset) fadeNames = preset->presetFadeLayerNames();
        fadeStart_ = clock_.now();
        // The new preset's names decide what fades, so without names there is no fade-out to wait
        // for.
        fadeOut = fadeOutDuration_ > 0 && !fadeNames.empty();
        fadingOut_ = fadeOut;
        delay = fadeOutDuration_;
        // Read under the same lock that cancelRecall holds when it raises the number, so flags and
        // generation belong together.
        generation = generation_.load();
        clock = clock_;
    }
    // Done after presetLock_ is released, so the walk through the layers does not hold up a thread
    // asking for the opacity.
    std::vector<Ref<Layer>> all;
    if (Ref<RenderContext> canvas = RenderContext::current()) collectLayers(canvas->layerArray(), all);
    // Layers that are not named get false, which clears the mark an earlier recall may have left.
    for (const Ref<Layer>& layer : all) layer->setFadeSnapshot(holds(fadeNames, layer->layerNameString()));
    canvascontrol::setFadeSnapshot(holds(fadeNames, KXMasterPreset::kCanvasName));

    WeakRef<ProjPresets> weak = weakSelf<ProjPresets>();
    auto recall = [weak, preset, generation] {
        if (Ref<ProjPresets> p = weak.lock()) p->runRecall(preset, generation);
    };
    if (!fadeOut) {
        // Queued even when there is nothing to wait for, so the trigger returns first and the
        // rebuild does not run inside a mouse event or a receiver's callback.
        dispatch::async(dispatch::main(), recall);
    } else {
        clock.after(delay, recall);
    }
}

// Skips the fade-out. With the present generation the recall passes runRecall's check; from
// another thread it is still queued to the main one.
void ProjPresets::_actuallyTriggerPreset(const Ref<KXMasterPreset>& preset) { runRecall(preset, generation_.load()); }

void ProjPresets::runRecall(const Ref<KXMasterPreset>& preset, uint64_t generation) {
    // Views, windows and the layer tree are changed below, so a call from another thread is passed
    // on with its generation unchanged and can still be cancelled on the way.
    if (!dispatch::isMainThread()) {
        WeakRef<ProjPresets> weak = weakSelf<ProjPresets>();
        dispatch::async(dispatch::main(), [weak, preset, generation] {
            if (Ref<ProjPresets> p = weak.lock()) p->runRecall(preset, generation);
        });
        return;
    }
    // A different generation means cancelRecall has run since this recall was set up.
    if (objectDeleted() || generation != generation_.load()) return;
    // A deleted preset's queued recall does nothing; others queued after it still run.
    if (preset && preset->objectDeleted()) return;
    {
        std::lock_guard<std::mutex> guard(presetLock_);
        // From here until the fade-in, restoring_ takes the place of the fade flags and keeps
        // further triggers out.
        fadingIn_ = fadingOut_ = false;
        restoring_ = true;
        // Saved for the next recall: this is how long the preset now coming in will take to leave.
        fadeOutDuration_ = preset ? preset->presetFadeOutDuration() : 0;
    }
    // The workspace now comes from a preset again, so updateSelectedPreset need not warn about a
    // template.
    lastTriggeredWasTemplate_.store(false);
    Ref<KXFileManager> files = KXFileManager::defaultManager();
    // Has to be matched by the resume further down; there is no return between the two.
    if (files) files->pauseFileLoading();
    NotificationCenter::defaultCenter().post(kStartNotification);
    const std::string name = preset ? preset->presetName() : std::string();
    KXLog("\t\ttriggering preset named %s", preset ? name.c_str() : "(null)");
    // Compared before the name is replaced, since afterwards the two would be equal for any named
    // preset.
    const bool sameName = !name.empty() && lastPresetName() == name;
    setLastPresetName(name);
    // A null preset clears the last name and leaves windows, layers and plug-ins as they are.
    if (preset) {
        const Value l = preset->layersSnapDict(), g = preset->pluginsSnapDict();
        // The panel windows first, so the restored panels find the windows they go back into.
        Ref<ProjLayers> layerList = layers();
        Ref<ProjPlugins> pluginList = plugins();
        // The live snapshots are taken before either list is loaded, as they have to describe the
        // workspace that is being left.
        DragTabWindowContentView::loadAllWindowSnapArray(
            windowsForRecall(l, g, layerList ? layerList->createSnapshot() : Value(),
                             pluginList ? pluginList->createSnapshot() : Value())
                .asArray());
        // A preset that holds no dictionary for a section leaves that section alone.
        if (Ref<ProjLayers> list = layers(); list && l.isDictionary()) list->loadSnapshot(l);
        if (Ref<ProjPlugins> list = plugins(); list && g.isDictionary()) list->loadSnapshot(g);
        // Comes after both lists have loaded, when the windows and their panels are in place.
        DragTabWindow::moveOpenWindowsIntoFreeArea();
    }
    // Recalling the same preset again changes no row's colour, so the outline and its selection
    // are left alone. Otherwise the reload comes first, as the selection needs current rows.
    if (!sameName) {
        reloadOutline();
        selectLastTriggeredPreset();
    }
    bool fadeIn = false;
    double delay = 0;
    Clock clock;
    {
        std::lock_guard<std::mutex> guard(presetLock_);
        // Clearing restoring_ and raising fadingIn_ under one lock leaves no moment in which the
        // opacity would read 1 between the two.
        restoring_ = false;
        // The fade-in counts from here, so a slow load does not use up any of it.
        fadeStart_ = clock_.now();
        fadeIn = preset && fadeInDuration_ > 0 && !preset->presetFadeLayerNames().empty();
        fadingIn_ = fadeIn;
        delay = fadeInDuration_;
        clock = clock_;
    }
    // The layers the rebuild made follow the recalled preset's marks.
    if (preset) {
        const std::vector<std::string> names = preset->presetFadeLayerNames();
        std::vector<Ref<Layer>> all;
        if (Ref<RenderContext> canvas = RenderContext::current()) collectLayers(canvas->layerArray(), all);
        for (const Ref<Layer>& layer : all) layer->setFadeSnapshot(holds(names, layer->layerNameString()));
    }
    if (files) files->resumeFileLoading();
    NotificationCenter::defaultCenter().post(kDoneNotification);
    KXLog("\t\t%s - FINISHED", "-[ProjPresets _actuallyTriggerPreset:]");
    if (!fadeIn) {
        // With no fade-in to wait for, the recall is closed at once.
        fadeComplete(generation);
    } else {
        WeakRef<ProjPresets> weak = weakSelf<ProjPresets>();
        clock.after(delay, [weak, generation] {
            if (Ref<ProjPresets> p = weak.lock()) p->fadeComplete(generation);
        });
    }
    // The echoes go out once the load is done; nullptr tells the presets that none of them was
    // triggered.
    echoAll(preset.get());
}

void ProjPresets::fadeComplete(uint64_t generation) {
    std::lock_guard<std::mutex> guard(presetLock_);
    // A delayed call from a cancelled recall must not end the fade-in of a later one.
    if (generation != generation_.load()) return;
    fadingIn_ = false;
    // Kept until now so that deleteConfirmed can tell that this preset's recall is still going on.
    presetToTrigger_.reset();
}

void ProjPresets::cancelRecall() {
    std::lock_guard<std::mutex> guard(presetLock_);
    // A recall waiting with generation 4 finds 5 when it wakes and returns. The flags are cleared
    // under the same lock, so a new trigger is accepted straight away.
    generation_.fetch_add(1);
    fadingIn_ = fadingOut_ = restoring_ = false;
    // With the durations at 0 the next recall has no fade-out left over from the preset before.
    fadeInDuration_ = fadeOutDuration_ = 0;
    presetToTrigger_.reset();
}

void ProjPresets::echoAll(const KXMasterPreset* triggered) {
    for (const Ref<KXMasterPreset>& p : presetArray_->lockCreateArrayCopy())
        p->performEchoAgainstTriggeredPreset(triggered);
}

double ProjPresets::presetFadingOpacityModifier() const {
    std::lock_guard<std::mutex> guard(presetLock_);
    // An empty clock, as before init(), counts as no time passed.
    const double t = clock_.now ? clock_.now() - fadeStart_ : 0;
    // Half a second into a fade of 2 gives 0.25: the opacity is then 0.25 on the way in and 0.75
    // on the way out. The clamp holds the end value if the timer is late, and a duration of 0
    // counts as done instead of dividing by it.
    auto ratio = [t](double duration) { return duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 1.0; };
    if (fadingIn_) return ratio(fadeInDuration_);
    if (fadingOut_) return 1.0 - ratio(fadeOutDuration_);
    // Between the fades the marked layers stay dark, so the rebuild does not show; with no fade at
    // all the output stays at 1.
    if (restoring_ && (fadeInDuration_ > 0 || fadeOutDuration_ > 0)) return 0;
    return 1;
}

bool ProjPresets::restoringPreset() const {
    std::lock_guard<std::mutex> guard(presetLock_);
    return restoring_;
}
bool ProjPresets::fadingPresetIn() const {
    std::lock_guard<std::mutex> guard(presetLock_);
    return fadingIn_;
}
bool ProjPresets::fadingPresetOut() const {
    std::lock_guard<std::mutex> guard(presetLock_);
    return fadingOut_;
}

void ProjPresets::triggerFirstPreset() {
    // An empty list does nothing.
    if (Ref<KXMasterPreset> first = presetArray_->lockFirstObject()) triggerPreset(first);
}

void ProjPresets::triggerLastPreset() {
    if (Ref<KXMasterPreset> last = _findLastPresetInPreset(nullptr)) triggerPreset(last);
}

void ProjPresets::triggerNextPreset() {
    const std::string name = lastPresetName();
    // With no preset recalled yet, next begins at the top of the list.
    if (name.empty()) return triggerFirstPreset();
    Ref<KXMasterPreset> current = findPresetWithName(name);
    // A last name that no preset has any more, or a preset with none after it, does nothing.
    if (Ref<KXMasterPreset> next = current ? current->findNextPreset(presetArray_) : nullptr) triggerPreset(next);
}

void ProjPresets::triggerPrevPreset() {
    const std::string name = lastPresetName();
    // With no preset recalled yet, previous begins at the very end, in the deepest last
    // sub-preset.
    if (name.empty()) return triggerLastPreset();
    Ref<KXMasterPreset> current = findPresetWithName(name);
    if (Ref<KXMasterPreset> prev = current ? current->findPrevPreset(presetArray_) : nullptr) triggerPreset(prev);
}

void ProjPresets::reTriggerCurrentPreset() {
    // An empty last name finds no preset, so nothing is triggered.
    if (Ref<KXMasterPreset> current = findPresetWithName(lastPresetName())) triggerPreset(current);
}

Ref<KXMasterPreset> ProjPresets::findPresetWithName(const std::string& name, const Ref<KXMasterPreset>& container) {
    // An empty name means that no preset is meant, so it must not match one.
    if (name.empty()) return nullptr;
    const Ref<MutLockArray<KXMasterPreset>>& list = container ? container->subPresets() : presetArray_;
    // A preset is tried before its sub-presets and those before its next neighbour, so the first
    // match in outline order is the answer.
    for (const Ref<KXMasterPreset>& p : list->lockCreateArrayCopy()) {
        if (p->presetName() == name) return p;
        if (Ref<KXMasterPreset> found = findPresetWithName(name, p)) return found;
    }
    return nullptr;
}

// Follows the last child down from the given preset, or from the top level for nullptr. With A and
// B at the top and C and D inside B, the answer is D; a preset without sub-presets is its own
// answer.
Ref<KXMasterPreset> ProjPresets::_findLastPresetInPreset(const Ref<KXMasterPreset>& preset) {
    if (!preset) {
        Ref<KXMasterPreset> last = presetArray_->lockLastObject();
        return last ? _findLastPresetInPreset(last) : nullptr;
    }
    Ref<KXMasterPreset> last = preset->subPresets()->lockLastObject();
    return last ? _findLastPresetInPreset(last) : preset;
}

std::string ProjPresets::lastPresetName() const {
    // Returned as a copy, so the caller holds no lock. nameLock_ and presetLock_ are not taken
    // together here, so they need no order.
    std::lock_guard<std::mutex> guard(nameLock_);
    return lastPresetName_;
}

void ProjPresets::setLastPresetName(const std::string& name) {
    std::lock_guard<std::mutex> guard(nameLock_);
    lastPresetName_ = name;
}

// ---- panel actions

Ref<KXMasterPreset> ProjPresets::firstSelectedPreset() const {
    return outlineView_ ? std::dynamic_pointer_cast<KXMasterPreset>(outlineviews::firstSelectedItem(*outlineView_))
                        : nullptr;
}

Ref<MutLockArray<KXMasterPreset>> ProjPresets::containerOf(const Ref<KXMasterPreset>& preset) const {
    // Goes by the parent link, so that link and the array a preset sits in have to change
    // together. A null preset gives the top level.
    Ref<KXMasterPreset> parent = preset ? preset->parentPreset() : nullptr;
    return parent ? parent->subPresets() : presetArray_;
}

// The preset is not yet in the tree; the caller gives it a place and a parent. A section that is
// not there leaves its snapshot unset.
Ref<KXMasterPreset> ProjPresets::_justCreatePreset() {
    Ref<KXMasterPreset> preset = KXMasterPreset::create();
    if (Ref<ProjLayers> list = layers()) preset->setLayersSnapDict(list->createSnapshot());
    if (Ref<ProjPlugins> list = plugins()) preset->setPluginsSnapDict(list->createSnapshot());
    return preset;
}

void ProjPresets::createNewPreset(Object*) {
    if (objectDeleted()) return;
    Ref<KXMasterPreset> preset = _justCreatePreset();
    // The new preset matches what is on now, so it counts as the last one recalled.
    setLastPresetName(preset->presetName());
    {
        std::lock_guard<std::mutex> guard(presetLock_);
        // The new preset takes over the fade times of the last recall, read under the lock because
        // a trigger may be changing them.
        preset->setPresetFadeInDuration(fadeInDuration_);
        preset->setPresetFadeOutDuration(fadeOutDuration_);
    }
    if (Ref<ui::Image> thumb = getImageOfCurrentOutput()) preset->setPresetThumb(thumb);
    Ref<KXMasterPreset> selected = firstSelectedPreset();
    Ref<MutLockArray<KXMasterPreset>> list = selected ? containerOf(selected) : presetArray_;
    const long at = selected ? list->lockIndexOfIdenticalPtr(selected) : kNotFound;
    // The new preset becomes a sibling of the selected one, right after it: selected at 2, new at
    // 3. With no selection it goes to the end of the top level.
    preset->setParentPreset(selected ? selected->parentPreset() : nullptr);
    if (at == kNotFound) {
        list->lockAddObject(preset);
    } else {
        list->lockInsertObject(preset, at + 1);
    }
    reloadOutline();
    selectLastTriggeredPreset();
}

void ProjPresets::deleteSelectedPreset(Object*) {
    // The question and the outline need the main thread, so another thread's call is passed on and
    // returns at once.
    if (!dispatch::isMainThread()) {
        WeakRef<ProjPresets> weak = weakSelf<ProjPresets>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<ProjPresets> p = weak.lock()) p->deleteSelectedPreset(nullptr);
        });
        return;
    }
    if (objectDeleted()) return;
    Ref<KXMasterPreset> preset = firstSelectedPreset();
    if (!preset) return;
    if (lockScreenActive()) {
        KXLog("\t\terr: %s, refused to delete preset %s while the lock screen is up",
              "-[ProjPresets deleteSelectedPreset:]", preset->presetName().c_str());
        return;
    }
    const std::string question = "Delete the preset \"" + preset->presetName() + "\"" +
                                 (preset->subPresets()->lockCount() ? " and its sub-presets" : "") + "?";
    // Any answer but Yes leaves the preset alone.
    if (KXRunAlertPanel("Warning!", question, "Yes", "Cancel") != kAlertDefaultReturn) return;
    // The lock screen may have come up while the question was open.
    if (lockScreenActive()) return;
    deleteConfirmed(preset);
}

void ProjPresets::deleteConfirmed(const Ref<KXMasterPreset>& preset) {
    // Done first, while the preset still has its name to compare.
    if (preset->presetName() == lastPresetName()) setLastPresetName({});
    bool inFlight = false;
    {
        std::lock_guard<std::mutex> guard(presetLock_);
        // The recall in progress may be for a preset somewhere inside the branch being deleted, so
        // the whole branch is searched.
        inFlight = presetToTrigger_ && preset->containsPreset(presetToTrigger_);
    }
    if (inFlight) cancelRecall();
    // The removal has to come before the parent is cleared: containerOf follows the parent and
    // would otherwise look for a sub-preset in the top-level array.
    containerOf(preset)->lockRemoveIdenticalPtr(preset);
    preset->setParentPreset(nullptr);
    // Sub-presets are taken down before the preset that holds them. The function is named so that
    // it can call itself.
    std::function<void(const Ref<KXMasterPreset>&)> drop = [&drop](const Ref<KXMasterPreset>& p) {
        for (const Ref<KXMasterPreset>& sub : p->subPresets()->lockCreateArrayCopy()) drop(sub);
        p->prepareToBeDeleted();
    };
    drop(preset);
    reloadOutline();
    // If the last recalled preset is still there its row is selected; otherwise no selection is
    // made here.
    selectLastTriggeredPreset();
}

void ProjPresets::updateSelectedPreset(Object*) {
    if (objectDeleted()) return;
    // With no presets at all, an update makes the first one instead of complaining about the
    // selection.
    if (presetArray_->lockCount() == 0) return createNewPreset(nullptr);
    Ref<KXMasterPreset> preset = firstSelectedPreset();
    if (!preset) {
        KXRunAlertPanel("Warning", "You activated the \"Update Preset\" button, but no preset is selected!", "OK");
        return;
    }
    if (preset->lockFlag()) {
        if (KXRunAlertPanel("Warning",
                            "You activated the \"Update Preset\" button, but the selected preset is locked.  Unlock "
                            "and update anyway?",
                            "Yes", "No") != kAlertDefaultReturn)
            return;
        // The lock comes off at this point, before the questions that may still follow.
        preset->setLockFlag(false);
    }
    if (preset->presetName() != lastPresetName()) {
        if (KXRunAlertPanel("Warning",
                            "This is not the last preset you triggered.  Are you sure you want to update it?", "Yes",
                            "No") != kAlertDefaultReturn)
            return;
        // The preset is about to take the state of the workspace, so from now on it is the last
        // one.
        setLastPresetName(preset->presetName());
    } else if (lastTriggeredWasTemplate()) {
        if (KXRunAlertPanel("Warning",
                            "You have used a template to change your workspace since you triggered this preset.  Are "
                            "you sure you want to update it?",
                            "Yes", "No") != kAlertDefaultReturn)
            return;
        setLastTriggeredWasTemplate(false);
    }
    if (Ref<ProjLayers> list = layers()) {
        Value snap = list->createSnapshot();
        // The list's snapshot carries the list's own flag. The preset's choice is put over it, so
        // an update changes what is stored and not whether it is restored. The plug-ins below are
        // treated the same way.
        snap.set("RestLayers", preset->restoreLayers());
        preset->setLayersSnapDict(snap);
    }
    if (Ref<ProjPlugins> list = plugins()) {
        Value snap = list->createSnapshot();
        snap.set("RestPlugins", preset->restorePlugins());
        preset->setPluginsSnapDict(snap);
    }
    // When no picture can be made the old one stays.
    if (Ref<ui::Image> thumb = getImageOfCurrentOutput()) preset->setPresetThumb(thumb);
    reloadOutline();
}

void ProjPresets::triggerButtonUsed(Object*) {
    if (Ref<KXMasterPreset> preset = firstSelectedPreset()) triggerPreset(preset);
}

void ProjPresets::copyButtonUsed(Object*) {
    // With no rows selected, what was copied before stays on the pasteboard.
    if (!outlineView_ || outlineView_->numberOfSelectedRows() == 0) return;
    Value snaps = Value::array();
    for (const Ref<Object>& item : outlineviews::selectedItems(*outlineView_))
        if (auto preset = std::dynamic_pointer_cast<KXMasterPreset>(item)) snaps.push_back(preset->createSnapshot());
    std::optional<Value::Data> data = keyedarchive::archive(snaps);
    // A failed archive stores nothing and leaves the earlier copy in place.
    if (data) KXPasteboard::storeObject(Value(*data), kPasteboardKey, kPasteboardName);
}

void ProjPresets::pasteButtonUsed(Object*) {
    const Value stored = KXPasteboard::objectForKey(kPasteboardKey, kPasteboardName);
    // Nothing stored, data that does not decode, or a value that is not an array all end the paste
    // without a change.
    if (stored.isNull()) return;
    std::optional<Value> snaps = keyedarchive::unarchiveStored(stored);
    if (!snaps || !snaps->isArray()) return;
    // Pasted presets go to the end of the top level, wherever they were copied from. An entry that
    // makes no preset is passed over.
    for (const Value& snap : snaps->asArray())
        if (Ref<KXMasterPreset> preset = KXMasterPreset::createWithSnapshot(snap)) presetArray_->lockAddObject(preset);
    reloadOutline();
}

gfx::Size ProjPresets::thumbnailSizeFor(gfx::Size source) {
    if (source.width <= 0 || source.height <= 0) return {0, 0};
    // Fits into 80 by 60 and keeps the shape: 1920 by 1080 is scaled by 1/24 to 80 by 45. Smaller
    // sources are enlarged, so 40 by 30 becomes 80 by 60.
    const double scale = std::min(80.0 / source.width, 60.0 / source.height);
    return {std::round(source.width * scale), std::round(source.height * scale)};
}

Ref<ui::Image> ProjPresets::getImageOfCurrentOutput() {
    Ref<RenderContext> canvas = RenderContext::current();
    Ref<KXTapSend> tap = canvas ? canvas->sTap() : nullptr;
    Ref<KXBuffer> buffer = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    Ref<GLtoCPUNode> node = GLtoCPUNode::iconMakerNode();
    // Without a canvas, a tap, a frame or a reader there is no picture. The callers take nullptr
    // as a reason to leave the thumbnail as it is.
    if (!buffer || !node) return nullptr;
    std::optional<ReadbackBitmap> bitmap = node->allocBitmapRepForTexBuffer(buffer);
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return nullptr;
    // The row length is passed along because rows read back can be longer than four bytes times
    // the width.
    Ref<ui::Image> image =
        ui::Image::makeWithRGBA(bitmap->width, bitmap->height, bitmap->pixels.data(), bitmap->bytesPerRow);
    const gfx::Size size = thumbnailSizeFor({double(bitmap->width), double(bitmap->height)});
    image = image ? image->scaledTo(int(size.width), int(size.height)) : nullptr;
    if (!image) return nullptr;
    // Flattened over opaque black.
    std::vector<uint8_t>& px = image->mutablePixels();
    // Four bytes a pixel, with the alpha last. It is read before it is overwritten with 255: a
    // channel of 200 under an alpha of 128 becomes 200 * 128 / 255, which is 100.
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        for (size_t c = 0; c < 3; ++c) px[i + c] = uint8_t(px[i + c] * a / 255);
        px[i + 3] = 255;
    }
    return image;
}

void ProjPresets::selectLastTriggeredPreset() {
    Ref<KXMasterPreset> preset = findPresetWithName(lastPresetName());
    if (!preset || !outlineView_) return;
    std::vector<Ref<KXMasterPreset>> ancestors;
    // Each ancestor goes in front, so the outermost is expanded first; an inner row does not show
    // until the one around it is open.
    for (Ref<KXMasterPreset> at = preset->parentPreset(); at; at = at->parentPreset())
        ancestors.insert(ancestors.begin(), at);
    for (const Ref<KXMasterPreset>& at : ancestors) outlineView_->expandItem(at);
    // The row is asked for after expanding, which moves the rows below and brings this one into
    // view.
    outlineviews::selectRowIndex(*outlineView_, outlineView_->rowForItem(preset));
}

void ProjPresets::rowHeightSliderUsed() {
    // The fraction is dropped, so 30.7 gives rows of 30, the same whole number that createSnapshot
    // stores.
    if (outlineView_ && rowHeightSlider_) outlineView_->setRowHeight(double(int64_t(rowHeightSlider_->value())));
}

void ProjPresets::reloadOutline() {
    if (!outlineView_ || objectDeleted()) return;
    outlineView_->reloadData();
}

// Requests that come before the reload has run are answered by that one reload. The reference is
// weak, so a section gone by then is left alone.
void ProjPresets::outlineNeedsReload() { reloads_.request(weakSelf<ProjPresets>(), &ProjPresets::reloadOutline); }

// ---- project section

Value ProjPresets::createSnapshot() {
    Value snap = Value::dictionary();
    Value::Array list;
    for (const Ref<KXMasterPreset>& p : presetArray_->lockCreateArrayCopy()) {
        Value s = p->createSnapshot();
        if (s.isDictionary()) list.push_back(std::move(s));
    }
    // Comes after the live presets are listed, because the kept entries go back to the places they
    // had in the stored list.
    kept_.restoreInto(list);
    snap.set("prsts", Value(std::move(list)));
    snap.set("rowHeight", int64_t(rowHeightSlider_ ? rowHeightSlider_->value() : kDefaultRowHeight));
    for (size_t i = 0; i < std::size(kButtonKeys) && i < buttons_.size(); ++i) {
        Value b = buttons_[i]->createSnapshot();
        // A receiver still at its default is left out; loading takes a missing "rcvr" as the
        // default.
        if (Ref<BoolNodeReceiver> r = buttonReceiver(kButtonTitles[i]); r && !r->defaultState())
            b.set("rcvr", r->createSnapshot());
        // A button with nothing to store gets no key, and loading resets it in that case.
        if (b.isDictionary() && !b.empty()) snap.set(kButtonKeys[i], std::move(b));
    }
    return snap;
}

void ProjPresets::loadSnapshot(const Value& snap) {
    // First, so that a waiting recall cannot bring a preset of the old list into the newly loaded
    // project.
    cancelRecall();
    for (const Ref<KXMasterPreset>& p : presetArray_->lockCreateArrayCopy()) p->prepareToBeDeleted();
    presetArray_->lockRemoveAllObjects();
    kept_.clear();
    // Anything but a dictionary gives an empty list; the row height and the buttons stay as they
    // are.
    if (!snap.isDictionary()) {
        reloadOutline();
        return;
    }
    const Value::Array& entries = snap["prsts"].asArray();
    for (size_t i = 0; i < entries.size(); ++i) {
        Ref<KXMasterPreset> preset = KXMasterPreset::createWithSnapshot(entries[i]);
        if (!preset) {
            // Kept with its index, which createSnapshot needs to write it back to the same place
            // among the others.
            kept_.keepUnlessDictionary(entries[i], i, "preset");
            continue;
        }
        presetArray_->lockAddObject(preset);
    }
    if (snap["rowHeight"].isNumber() && rowHeightSlider_) {
        // A stored 200 becomes 80 and a stored 5 becomes 17. Without a number the slider is left
        // where it is.
        rowHeightSlider_->setValue(
            std::clamp(double(snap["rowHeight"].toInt(int64_t(kDefaultRowHeight))), kMinRowHeight, kMaxRowHeight));
        // Called directly so that the rows take the height just set on the slider.
        rowHeightSliderUsed();
    }
    for (size_t i = 0; i < std::size(kButtonKeys) && i < buttons_.size(); ++i) {
        const Value& stored = snap[kButtonKeys[i]];
        if (stored.isDictionary()) {
            // The false asks for no output: loading a project must not press its buttons.
            buttons_[i]->loadSnapshotAndOutput(stored, false);
        } else {
            buttons_[i]->resetToDefaultAndOutput(false);
        }
        if (Ref<BoolNodeReceiver> r = buttonReceiver(kButtonTitles[i])) {
            if (stored["rcvr"].isDictionary())
                r->loadSnapshotAndOutput(stored["rcvr"], false);
            else
                r->resetToDefault();
        }
    }
    reloadOutline();
}

void ProjPresets::newProject() {
    cancelRecall();
    // The inspector lets go of the presets before they are taken down.
    KXMasterPresetInspector::shared()->uninspectAll();
    // An open name edit is closed while the preset it belongs to is still there.
    if (outlineView_) tableviews::endEditing(*outlineView_);
    for (const Ref<KXMasterPreset>& p : presetArray_->lockCreateArrayCopy()) p->prepareToBeDeleted();
    presetArray_->lockRemoveAllObjects();
    kept_.clear();
    setLastPresetName({});
    reloadOutline();
}

void ProjPresets::setUIItemDescription(const std::string& description) {
    for (const Ref<KXButton>& b : buttons_) {
        b->setUIItemDescription(description);
        // With the description "Presets", the receiver's text is "Presets -> " and the button's
        // title. Plain buttons have no receiver and are skipped here.
        if (Ref<BoolNodeReceiver> r = buttonReceiver(b->title()))
            r->setReceiverDescription(description + " -> " + b->title());
    }
}

// ---- outline

long ProjPresets::numberOfChildrenOfItem(KXNSOutlineView*, const Ref<Object>& item) {
    // The outline passes a null item for its invisible root, which stands for the top-level list.
    if (!item) return long(presetArray_->lockCount());
    auto preset = std::dynamic_pointer_cast<KXMasterPreset>(item);
    return preset ? long(preset->subPresets()->lockCount()) : 0;
}

Ref<Object> ProjPresets::childOfItem(KXNSOutlineView*, long index, const Ref<Object>& item) {
    if (!item) return presetArray_->lockObjectAtIndex(index);
    auto preset = std::dynamic_pointer_cast<KXMasterPreset>(item);
    return preset ? preset->subPresets()->lockObjectAtIndex(index) : nullptr;
}

bool ProjPresets::isItemExpandable(KXNSOutlineView*, const Ref<Object>& item) {
    auto preset = std::dynamic_pointer_cast<KXMasterPreset>(item);
    // A preset without sub-presets shows no triangle, though a drop can still put one into it.
    return preset && preset->subPresets()->lockCount() > 0;
}

Value ProjPresets::objectValueForTableColumnByItem(KXNSOutlineView*, ui::TableColumn* column, const Ref<Object>& item) {
    auto preset = std::dynamic_pointer_cast<KXMasterPreset>(item);
    if (!preset) return {};
    // A missing receiver shows the same text as a source not chosen. A null column counts as the
    // name column.
    if (column && column->identifier() == kShortcutColumn)
        return Value(preset->nodeReceiver() ? preset->nodeReceiver()->srcString() : std::string(kNoSrcChosen));
    return Value(preset->presetName());
}

void ProjPresets::setObjectValueForTableColumnByItem(KXNSOutlineView*, const Value& value, ui::TableColumn* column,
                                                     const Ref<Object>& item) {
    if (column && column->identifier() != kNameColumn) return;
    renamePreset(std::dynamic_pointer_cast<KXMasterPreset>(item), value.toString());
}

bool ProjPresets::renamePreset(const Ref<KXMasterPreset>& preset, const std::string& name) {
    if (!preset || name.empty() || !KXMasterPreset::isNameUnique(name)) {
        // An empty name or one in use is refused, and the reload puts the old name back into the
        // edited cell.
        reloadOutline();
        return false;
    }
    // The last recalled name has to follow, or the preset would lose its red row and its place for
    // next and previous. It is compared before setPresetName changes the old name.
    if (preset->presetName() == lastPresetName()) setLastPresetName(name);
    preset->setPresetName(name);
    reloadOutline();
    return true;
}

void ProjPresets::tableViewSelectionDidChange(ui::TableView*) {
    // While the tab is not showing in a window, a change of selection must not take over the
    // inspectors.
    if (!outlineView_ || !outlineView_->window()) return;
    appservices::uninspectLowLevelUIItems();
    uninspectOtherSections();
    const std::vector<Ref<Object>> items = outlineviews::selectedItems(*outlineView_);
    // With several rows selected the preset's inspector is left as it is; with none both
    // inspectors are emptied.
    if (items.size() != 1) {
        if (items.empty()) {
            KXMasterPresetInspector::shared()->uninspectAll();
            BoolNodeReceiver::uninspectAll();
        }
        return;
    }
    auto preset = std::dynamic_pointer_cast<KXMasterPreset>(items.front());
    if (!preset) return;
    KXMasterPresetInspector::shared()->inspectThisObject(preset);
    if (preset->nodeReceiver()) BoolNodeReceiver::inspectThisObject(preset->nodeReceiver());
}

// ---- drags

bool ProjPresets::writeItems(const std::vector<Ref<Object>>& items, ui::Pasteboard& pasteboard) {
    Value rows = Value::array();
    for (const Ref<Object>& item : items) {
        // Row numbers travel, not the presets, so they hold as long as the outline shows the same
        // rows when the drop comes.
        const long row = item && outlineView_ ? outlineView_->rowForItem(item) : kNotFound;
        if (row != kNotFound && row >= 0) rows.push_back(Value(int64_t(row)));
    }
    std::optional<Value::Data> data = keyedarchive::archive(rows);
    // The type has to be declared before data can be set for it.
    pasteboard.declareTypes({kDragType});
    if (data) pasteboard.setData(*data, kDragType);
    return true;
}

std::vector<Ref<KXMasterPreset>> ProjPresets::draggedPresets(ui::Pasteboard& pasteboard, const char* caller) {
    std::vector<Ref<KXMasterPreset>> out;
    auto* outline = dynamic_cast<RowDragOutlineView*>(outlineView_.get());
    std::optional<std::vector<long>> indexes = outline ? outline->draggedRows(pasteboard, caller) : std::nullopt;
    // An empty result stands for a pasteboard without usable rows, and both callers refuse the
    // drop on it. The caller's name is there for the log.
    if (!indexes) return out;
    for (long row : *indexes)
        if (auto preset = std::dynamic_pointer_cast<KXMasterPreset>(outlineView_->itemAtRow(row)))
            out.push_back(preset);
    // A preset inside another dragged one moves with it.
    std::vector<Ref<KXMasterPreset>> tops;
    // Dragging A together with its sub-preset B gives just A. Moving both would pull B out of A
    // and put it beside it.
    for (const Ref<KXMasterPreset>& p : out) {
        bool inside = false;
        for (const Ref<KXMasterPreset>& other : out)
            if (other != p && other->containsPreset(p)) inside = true;
        if (!inside) tops.push_back(p);
    }
    return tops;
}

bool ProjPresets::validateDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item) {
    std::vector<Ref<KXMasterPreset>> dragged =
        draggedPresets(pasteboard, "-[ProjPresets outlineView:validateDrop:proposedItem:proposedChildIndex:]");
    if (dragged.empty()) return false;
    auto target = std::dynamic_pointer_cast<KXMasterPreset>(item);
    // The top level lies inside no preset, so it takes any of them.
    if (!target) return true;
    // A preset put inside itself or its own sub-presets would cut that branch off from the tree
    // and close it into a ring.
    for (const Ref<KXMasterPreset>& p : dragged)
        if (p->containsPreset(target)) return false;
    return true;
}

bool ProjPresets::acceptDrop(ui::Pasteboard& pasteboard, const Ref<Object>& item, long childIndex) {
    const char* caller = "-[ProjPresets outlineView:acceptDrop:item:childIndex:]";
    std::vector<Ref<KXMasterPreset>> dragged = draggedPresets(pasteboard, caller);
    if (dragged.empty()) {
        KXLog("\t\terr: nothing to drag after all? %s", caller);
        return false;
    }
    auto target = std::dynamic_pointer_cast<KXMasterPreset>(item);
    // The checks are done for all dragged presets before the first one is moved, so a refused drop
    // leaves the tree as it was.
    for (const Ref<KXMasterPreset>& p : dragged)
        if (target && p->containsPreset(target)) {
            KXLog("\t\terr: %s, refused a drop into a dragged preset", caller);
            return false;
        }
    const Ref<MutLockArray<KXMasterPreset>>& list = target ? target->subPresets() : presetArray_;
    long at = childIndex;
    // childIndex counts places before the move, and each dragged preset ahead of it in the same
    // list shifts the target down by one. In A B C D, A dropped at 3 gives 2; with A out the list
    // is B C D, and the result is B C A D.
    for (const Ref<KXMasterPreset>& p : dragged) {
        if (p->parentPreset() != target) continue;
        const long index = list->lockIndexOfIdenticalPtr(p);
        if (index != kNotFound && index < childIndex) --at;
    }
    // The -1 of a drop onto a preset becomes the front of its sub-presets.
    if (at < 0) at = 0;
    for (const Ref<KXMasterPreset>& p : dragged) {
        // All are taken out before any goes in, as the index was worked out for the list without
        // them. The parent is cleared second, because containerOf needs it.
        containerOf(p)->lockRemoveIdenticalPtr(p);
        p->setParentPreset(nullptr);
    }
    // Keeps the index within the list that is left after the removals.
    at = std::min(at, long(list->lockCount()));
    // Inserting from last to first at one index keeps their order: for X and Y, Y goes in first
    // and X then lands in front of it.
    for (auto it = dragged.rbegin(); it != dragged.rend(); ++it) {
        list->lockInsertObject(*it, at);
        (*it)->setParentPreset(target);
    }
    // Empties the pasteboard, so the row numbers, which no longer fit the list, cannot be dropped
    // a second time.
    pasteboard.declareTypes({});
    reloadOutline();
    // The selected rows may now show other presets, so no selection is kept.
    if (outlineView_) outlineView_->deselectAll();
    return true;
}
