// The LFO's window content: the curve editor over a bar of the tracks pop-up, the record button,
// the add, duplicate and remove buttons and the record duration, with the transport along the bottom (placed by the
// plug-in once it has made it) and the preset strip along the top (placed with its list); and the
// pane of the "LFO Inspector".

#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/lfo/LFOInspector.h"
#include "app/plugins/lfo/LFOPlugin.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// The bar's bottom edge; y grows upward, so the transport fits below it and the curve editor
// starts 28 above it.
constexpr double kBarY = 100;

// Builds the window content for an LFOPlugin and gives back an empty list for any other owner. The
// actions capture the plug-in weakly, so a control that outlives it does nothing instead of
// keeping it alive.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<LFOPlugin>(owner);
    if (!plugin) return {};
    WeakRef<LFOPlugin> weak = plugin;
    const gfx::Rect frame(0, 0, 520, 384);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // With the 384-high frame the editor starts at 128 and is 384 - 128 - 24 = 232 high, so it
    // ends at 360 and leaves 24 for the preset strip.
    auto view =
        KXWaveformGLView::initWithFrame(gfx::Rect(0, kBarY + 28, frame.width(), frame.height() - kBarY - 28 - 24));
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->addSubview(view);

    // The tracks pop-up shows the plug-in's own model (whose action the plug-in set).
    Ref<KXPopUpButton> tracks = KXPopUpButton::initWithFrame(gfx::Rect(4, kBarY, 150, 22));
    // The control's own model goes first, so that the plug-in's model is the one it is linked to.
    tracks->deleteLocalPopUpButtonUIObject();
    plugin->tracksMenu()->addView(tracks->viewLink());
    content->addSubview(tracks);

    auto record = KXButton::initWithFrame(gfx::Rect(158, kBarY, 60, 22));
    record->setButtonType(KXButton::kToggle);
    record->setTitle("Record");
    record->setTitle2("Recording");
    record->setPreventClickInspect(true);
    // The new toggle state is read from the sender: nonzero means recording is on, zero means off.
    record->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<KXButton*>(sender);
        if (auto p = weak.lock(); p && b) p->recordButtonUsed(b->intValue() != 0);
    }));
    content->addSubview(record);

    double x = 222;
    // The lambdas capture nothing, so they convert to plain function pointers; the plug-in is
    // passed in at click time, once the weak reference has been locked.
    for (auto [title, work] : std::initializer_list<std::pair<const char*, void (*)(LFOPlugin&)>>{
             {"+", [](LFOPlugin& p) { p.addWaveformWithType(0, ""); }},
             {"Dup", [](LFOPlugin& p) { p.duplicateSelectedWaveform(); }},
             {"-", [](LFOPlugin& p) { p.removeSelectedWaveform(); }}}) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action([weak, work](Object*) {
                                                 if (auto p = weak.lock()) work(*p);
                                             }));
        // Titles longer than one character get the wide button. x therefore runs 222, 254, 302 and
        // ends at 334, which puts the duration label at 338.
        const double w = std::string(title).size() > 1 ? 44 : 28;
        b->setFrame(gfx::Rect(x, kBarY, w, 22));
        content->addSubview(b);
        x += w + 4;
    }
    // Starts empty; the plug-in fills in the text once it has been given the label through
    // setDurationLabel below.
    auto duration = ui::TextField::labelWithString("");
    duration->setFrame(gfx::Rect(x + 4, kBarY + 2, 70, 18));
    content->addSubview(duration);
    // The editor's right-click menu: "Add Track" offers the named shapes (each item's tag is its
    // curve type and its title the new track's name).
    auto menu = ui::Menu::initWithTitle();
    auto shapes = ui::Menu::initWithTitle("Add Track");
    // The numbers are the curve types handed to addWaveformWithType, so they must stay in step
    // with what it accepts. The "+" button passes 0 too, the type listed here as Bezier, but with
    // an empty title.
    for (auto [title, type] : std::initializer_list<std::pair<const char*, long>>{
             {"Bezier", 0}, {"Ramp", 2}, {"Sine", 3}, {"Cosine", 4}, {"Square", 5}, {"Triangle", 6}, {"Random", 7}}) {
        shapes
            ->addItemWithTitle(title, ui::Action([weak](Object* sender) {
                                   auto* item = dynamic_cast<ui::MenuItem*>(sender);
                                   if (auto p = weak.lock(); p && item)
                                       p->addWaveformWithType(item->tag(), item->title());
                               }))
            ->setTag(type);
    }
    // This has to stay the first item: the plug-in, as menu delegate, keeps the first one
    // available and offers the others only while one of its tracks is inspected.
    menu->addItemWithTitle("Add Track")->setSubmenu(shapes);
    for (auto [title, work] : std::initializer_list<std::pair<const char*, void (*)(LFOPlugin&)>>{
             {"Duplicate Track", [](LFOPlugin& p) { p.duplicateSelectedWaveform(); }},
             {"Remove Track", [](LFOPlugin& p) { p.removeSelectedWaveform(); }}})
        menu->addItemWithTitle(title, ui::Action([weak, work](Object*) {
                                   if (auto p = weak.lock()) work(*p);
                               }));
    menu->setDelegate(plugin);
    view->setWaveformContextualMenu(menu);
    plugin->setContentView(content);
    plugin->setDefaultViewSize(frame.size);
    plugin->setMinViewSize(gfx::Size{320, 240});
    // The plug-in holds the editor, the record button and the duration label only weakly, so they
    // last as long as the content's view tree does. A control taken out of that tree is gone for
    // the plug-in as well.
    plugin->setOutlets(view, record);
    plugin->setDurationLabel(duration);
    return {content};
}

// Adds a fixed 90-wide caption. At x = 8 it ends at 98, just short of the text fields at 100.
void label(const Ref<ui::View>& in, const std::string& text, double x, double y) {
    auto l = ui::TextField::labelWithString(text);
    l->setFrame(gfx::Rect(x, y, 90, 18));
    in->addSubview(l);
}

// Builds the inspector's pane and stores the controls in the inspector's own members, through
// which its code reaches them later. An owner of another class gets an empty list.
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    using I = LFOSettingsControllerInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    constexpr double kWidth = 284;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 300));
    // The pane is stacked from the top: the table covers 100 to 292, the buttons 72 to 94, and the
    // three fields fill 4 to 70 in steps of 22.
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 100, kWidth - 16, 192));
    scroll->setHasVerticalScroller(true);
    auto table = KXNSTableView::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 192));
    // Rows travel under the same drag type as the payload of dragSnapshotsForRows, which is what
    // lets a track be dropped back into a list.
    table->setRowDrags(tableviews::rowDragsTo(inspector, {LFOPlugin::kDragType}));
    // The widths add up to 80 + 34 + 34 + 30 + 90 = 268, exactly the table's width of 284 - 16;
    // widening one column means narrowing another.
    for (auto [id, title, width, editable] : std::initializer_list<std::tuple<const char*, const char*, double, bool>>{
             {"name", "Track", 80, true},
             {"active", "Show", 34, true},
             {"locked", "Lock", 34, true},
             {"recordActive", "Rec", 30, true},
             {"recordSrc", "Record Source", 90, true}}) {
        auto c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(editable);
        table->addTableColumn(c);
    }
    scroll->setDocumentView(table);
    pane->addSubview(scroll);
    table->setDataSource(inspector);
    table->setDelegate(inspector);
    inspector->waveformTableView = table;
    WeakRef<I> weakInspector = inspector;
    // The identifier "recordSrc" must match the column added above. The lookup holds the inspector
    // weakly, since the inspector is handed this column and a strong capture could tie the two
    // into a cycle.
    inspector->setRecordSourceColumn(
        ReceiverSourceColumn::make(table,
                                   [weakInspector](long row) -> Ref<KXNodeReceiver> {
                                       // Resolved anew on each call, because the inspected plug-in
                                       // and its tracks can change. If the inspector, the plug-in
                                       // or the track is missing, the row has no receiver.
                                       auto i = weakInspector.lock();
                                       auto p = i ? i->inspectedPlugin() : nullptr;
                                       auto t = p ? p->waveformsArray()->lockObjectAtIndex(row) : nullptr;
                                       return t ? t->recordNode() : nullptr;
                                   },
                                   {"recordSrc", true, "-[LFOSettingsControllerInspector oscNodeChosen:]"}));

    // Makes a button in the row under the table but does not add it to the pane; the loop below
    // does that once all three controls exist.
    auto button = [&](const char* title, double x, void (I::*used)(Object*)) {
        Ref<KXButton> b = KXButton::initWithFrame(gfx::Rect(x, 72, 28, 22));
        b->setButtonType(KXButton::kMomentary);
        b->setTitle(title);
        b->setTitle2(title);
        // The action changes the track list, which is done on the main thread.
        b->setTriggerOnMain(true);
        b->setPreventClickInspect(true);
        b->setAction(ui::Action::bind(inspector, used));
        return b;
    };
    inspector->addButton = button("+", 8, &I::addWaveformButtonUsed);
    inspector->addButton->setUIItemDescription("LFO Inspector -> Add Track");
    inspector->removeButton = button("-", 40, &I::removeSelectedWaveformButtonUsed);
    inspector->removeButton->setUIItemDescription("LFO Inspector -> Remove Track");
    inspector->clocksPopUpButton = KXPopUpButton::initWithFrame(gfx::Rect(150, 72, 126, 22));
    inspector->clocksPopUpButton->setPreventClickInspect(true);
    // Each control is converted to a plain view reference because the braced list needs one common
    // element type.
    for (const auto& v : {Ref<ui::View>(inspector->addButton), Ref<ui::View>(inspector->removeButton),
                          Ref<ui::View>(inspector->clocksPopUpButton)})
        pane->addSubview(v);
    // Makes a captioned, editable field and returns it for the caller to store. The three fields
    // share one action, displayTextFieldUsed.
    auto field = [&](const char* name, double y) {
        label(pane, name, 8, y + 2);
        auto f = ui::TextField::initWithFrame(gfx::Rect(100, y, 60, 22));
        f->setEditable(true);
        f->setAction(ui::Action::bind(inspector, &I::displayTextFieldUsed));
        pane->addSubview(f);
        return f;
    };
    inspector->divisionsTextField = field("Divisions", 48);
    inspector->subdivisionsTextField = field("Subdivisions", 26);
    inspector->rowsTextField = field("Rows", 4);
    // The link is made in both directions: the pane knows the object it shows, and the inspector
    // knows its pane.
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return {pane};
}
}  // namespace

// Each builder is registered for the class it casts its owner to, so the class named here and the
// cast inside the builder must change together.
JEXO_REGISTER_INTERFACE(LFOPlugin, buildPanel)
JEXO_REGISTER_INTERFACE(LFOSettingsControllerInspector, buildInspector)
