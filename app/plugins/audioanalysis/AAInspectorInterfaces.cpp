// The panes of the audio analysis's two inspectors.

#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/audioanalysis/AAInspectors.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Both panes are this wide and the tables take their width from it: 284 - 16 leaves 268 for the
// filter list, 284 - 8 leaves 276 for the settings.
constexpr double kWidth = 284;

// The label is 90 wide, so one placed at x 8 ends at 98, just past the left edge of the pop-ups,
// which start at 96.
void label(const Ref<ui::View>& in, const std::string& text, double x, double y) {
    auto l = ui::TextField::labelWithString(text);
    l->setFrame(gfx::Rect(x, y, 90, 18));
    in->addSubview(l);
}

// Builds a table inside its own scroll view and answers the table, not the scroll view, so the
// caller can keep it and set its data source. The first string of each column is its identifier.
// The settings table's data source compares against those strings, so renaming one here means
// changing it there too.
Ref<ui::TableView> table(const Ref<ui::View>& in, const gfx::Rect& frame,
                         std::initializer_list<std::tuple<const char*, const char*, double, bool>> columns) {
    auto scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setHasVerticalScroller(true);
    auto t = ui::TableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    for (const auto& [id, title, width, editable] : columns) {
        auto c = ui::TableColumn::initWithIdentifier(id);
        c->setTitle(title);
        c->setWidth(width);
        c->setEditable(editable);
        t->addTableColumn(c);
    }
    scroll->setDocumentView(t);
    in->addSubview(scroll);
    return t;
}

// Links the two both ways: the pane learns which object it shows, and the inspector learns its
// pane, through which showTitle later sets the title. The pane is the one top-level object
// answered.
template <class I>
std::vector<Ref<Object>> finish(const Ref<I>& inspector, const Ref<InspectorObjectView>& pane) {
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return {pane};
}

// An owner of another type gets an empty list and no pane. The controls are stored in the
// inspector's own fields, since its refresh and its handlers work through those fields.
std::vector<Ref<Object>> buildOptions(const Ref<Object>& owner) {
    using I = AAOptionsControllerInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 300));
    // Each pop-up calls a member function of the inspector, so the handler reads the choice back
    // from the stored field and not from its argument.
    auto popUp = [&](double y, void (I::*h)(Object*)) {
        Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(96, y, 180, 22));
        p->setPreventClickInspect(true);
        p->setAction(ui::Action::bind(inspector, h));
        pane->addSubview(p);
        return p;
    };
    label(pane, "Input", 8, 272);
    inspector->inputsPopUpButton = popUp(270, &I::inputsMenuUsed);
    label(pane, "Play-thru", 8, 246);
    inspector->playThruPopUpButton = popUp(244, &I::outputsMenuUsed);
    label(pane, "Channel", 8, 220);
    inspector->channelSelectionPopUpButton = popUp(218, &I::channelMenuUsed);
    // Set again, although the text doesn't change: only now do the pop-ups exist to receive their
    // suffixed descriptions.
    inspector->setUIItemDescription(inspector->uiItemDescription());
    inspector->filtersTable = table(pane, gfx::Rect(8, 40, kWidth - 16, 170), {{"filterName", "Filters", 250, true}});
    inspector->filtersTable->setDataSource(inspector);
    inspector->filtersTable->setDelegate(inspector);
    double x = 8;
    for (auto [title, h] :
         std::initializer_list<std::pair<const char*, void (I::*)(Object*)>>{{"+", &I::addButtonUsed},
                                                                             {"-", &I::removeButtonUsed},
                                                                             {"Autospace", &I::autospaceButtonUsed},
                                                                             {"Reset", &I::resetToDefaultUsed}}) {
        // One-character titles get 30, the others 80, with a gap of 4. The four buttons start at
        // 8, 42, 76 and 160, and the last ends at 240, inside the pane's 284.
        const double w = std::string(title).size() > 1 ? 80 : 30;
        const gfx::Rect frame(x, 8, w, 24);
        x += w + 4;
        if (h == &I::addButtonUsed || h == &I::removeButtonUsed) {
            // The list's add and remove are item controls.
            (h == &I::addButtonUsed ? inspector->addButton : inspector->removeButton) =
                inspectorpages::itemButton(pane, title, ui::Action::bind(inspector, h), frame.x(), frame.y(), w);
            continue;
        }
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(inspector, h));
        b->setFrame(frame);
        pane->addSubview(b);
    }
    return finish(inspector, pane);
}

// Detect controls and settings table for one band filter. As above, the fields must be filled
// before the inspector is asked to describe or extend them.
std::vector<Ref<Object>> buildFilter(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<AABiquadDSInspector>(owner);
    if (!inspector) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 160));
    inspector->detectKindButton = KXPopUpButton::initWithFrame(gfx::Rect(4, 4, 150, 22));
    // The order matters: detectButtonUsed switches on the item's index, 0 for any input up to 5
    // for a button, so a title moved or inserted here needs the same change there.
    inspector->detectKindButton->addItemsWithTitles({"Any Input", "MIDI", "OSC", "DMX", "Key", "Button"});
    inspector->detectKindButton->selectItemAtIndex(0, false);
    inspector->detectKindButton->setPreventClickInspect(true);
    pane->addSubview(inspector->detectKindButton);
    inspector->detectButton = inspectorpages::itemButton(
        pane, "Detect", ui::Action::bind(inspector, &AABiquadDSInspector::detectButtonUsed), 160, 4, 80);
    inspector->setUIItemDescription(inspector->uiItemDescription());
    inspector->settingsTable = table(pane, gfx::Rect(4, 34, kWidth - 8, 122),
                                     {{"name", "Setting", 70, false},
                                      {"value", "Value", 60, true},
                                      {"path", "Source", 100, true},
                                      {"on", "On", 30, true}});
    inspector->settingsTable->setDataSource(inspector);
    inspector->settingsTable->setDelegate(inspector);
    // Comes after the table is stored, because it returns without doing anything when there is no
    // settings table, and it names the "path" column created just above.
    inspector->installSourceColumn();
    return finish(inspector, pane);
}
}  // namespace

JEXO_REGISTER_INTERFACE(AAOptionsControllerInspector, buildOptions)
JEXO_REGISTER_INTERFACE(AABiquadDSInspector, buildFilter)
