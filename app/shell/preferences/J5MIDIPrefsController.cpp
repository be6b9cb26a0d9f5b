/*
 * Connects the MIDI settings pane to the MIDI manager, the user defaults and two tables. One table
 * belongs to a separate object that learns and deletes dedicated sources; for the other, listing
 * the inputs, this controller is itself the data source and asks the manager on each call.
 * makePane must run before awakeFromNib, which loads the stored state into the controls it
 * created. The button handlers then write each change back to the defaults.
 */
#include "app/shell/preferences/J5MIDIPrefsController.h"

#include "app/control/ground/ControlNotifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

Ref<J5MIDIPrefsController> J5MIDIPrefsController::make(Ref<J5MIDIManager> manager, Ref<OSCAddressSpace> space) {
    return makeObject<J5MIDIPrefsController>(std::move(manager), std::move(space));
}

Ref<ui::View> J5MIDIPrefsController::makePane() {
    auto pane = ui::View::initWithFrame(gfx::Rect(0, 0, 560, 480));
    auto self = selfRef<J5MIDIPrefsController>();
    // Created before its table view, which takes it as the data source; the view is then handed
    // back to it.
    dedicated = DedicatedSourcesTable::make(space_, "MIDI", KXMIDIDetectNotification, false,
                                            DedicatedSourcesTable::managerOf(manager_, "Ded. MIDI 2"));
    dedicated->tableView = prefsupport::table(pane, gfx::Rect(10, 250, 540, 200), {"midiName", "publishedName"},
                                              std::static_pointer_cast<ui::TableViewDataSource>(dedicated));
    auto add = ui::Button::buttonWithTitle("+", ui::Action::bind(self, &J5MIDIPrefsController::createNewPressed));
    add->setFrame(gfx::Rect(10, 224, 30, 22));
    pane->addSubview(add);
    auto del = ui::Button::buttonWithTitle("-", ui::Action::bind(self, &J5MIDIPrefsController::deleteSelectedPressed));
    del->setFrame(gfx::Rect(44, 224, 30, 22));
    pane->addSubview(del);
    sourcesTableView = prefsupport::table(pane, gfx::Rect(10, 90, 300, 120), {"name", "enabled"},
                                          std::static_pointer_cast<ui::TableViewDataSource>(self));
    defaultClockSourceButton = KXPopUpButton::initWithFrame(gfx::Rect(320, 180, 220, 24));
    defaultClockSourceButton->setAction(ui::Action::bind(self, &J5MIDIPrefsController::defaultClockSourceButtonUsed));
    defaultClockSourceButton->setPreventClickInspect(true);
    pane->addSubview(defaultClockSourceButton);
    auto toggle = [&](const char* title, gfx::Rect frame, void (J5MIDIPrefsController::*used)(Object*)) {
        auto b = KXButton::initWithCoder(
            frame, Value(Value::Dictionary{
                       {"title", Value(title)}, {"title2", Value(title)}, {"buttonType", Value(int64_t(1))}}));
        b->setAction(ui::Action::bind(self, used));
        b->setPreventClickInspect(true);  // settings, not items to inspect
        pane->addSubview(b);
        return b;
    };
    fourteenBitButton =
        toggle("14-bit controllers", gfx::Rect(320, 150, 220, 22), &J5MIDIPrefsController::fourteenBitButtonUsed);
    useNaturalNoteNamesButton =
        toggle("Show note names", gfx::Rect(320, 124, 220, 22), &J5MIDIPrefsController::useNaturalNoteNamesButtonUsed);
    // The matrix is held by this controller and keeps the closure, so a strong reference here
    // would form a cycle and neither would be freed.
    WeakRef<J5MIDIPrefsController> weak = self;
    toggleOrValMatrix = RadioMatrix::make({"Toggle", "Follow value"}, [weak](RadioMatrix* m) {
        if (auto s = weak.lock()) s->toggleOrValMatrixUsed(m);
    });
    toggleOrValMatrix->view()->setFrameOrigin(gfx::Point(10, 20));
    pane->addSubview(toggleOrValMatrix->view());
    return pane;
}

// The order matters: the manager loads its dedicated sources before the table data is prepared, so
// the stored ones are there to be listed.
void J5MIDIPrefsController::awakeFromNib() {
    if (manager_) manager_->loadDedicatedFromDefaults();
    WeakRef<J5MIDIPrefsController> weak = selfRef<J5MIDIPrefsController>();
    setupToken_ = NotificationCenter::defaultCenter().addObserver(JEXO5MIDISetupChangedNotification, nullptr,
                                                                  [weak](const Notification&) {
                                                                      // The table is reloaded on the main thread,
                                                                      // whichever thread reports the new setup.
                                                                      dispatch::asyncMainOrNow([weak] {
                                                                          if (auto s = weak.lock())
                                                                              if (s->sourcesTableView)
                                                                                  s->sourcesTableView->reloadData();
                                                                      });
                                                                  });
    dedicated->prepTableData();
    dedicated->tableView->reloadData();
    UserDefaults& d = UserDefaults::standard();
    // Note names are on unless the user turned them off. The missing flag is written as 1 first,
    // so the read below and any later reader find the same value.
    if (d.objectForKey("KXMIDIUseNaturalNoteNamesFlag").isNull()) {
        d.setObject("KXMIDIUseNaturalNoteNamesFlag", Value(int64_t(1)));
        d.synchronize();
    }
    useNaturalNoteNamesButton->setBoolValueAndOutput(d.integerForKey("KXMIDIUseNaturalNoteNamesFlag") != 0, false);
    updateDefaultClockMenu();
    // Brings the shared flag to the stored setting; from then on fourteenBitButtonUsed changes
    // both together.
    KXMIDIFourteenBitCCs = d.boolForKey("fourteenBitMIDI");
    fourteenBitButton->setBoolValueAndOutput(KXMIDIFourteenBitCCs, false);
    const int64_t mode = d.integerForKey("BoolRxrDefMIDITriggerMode");
    // Just a stored 1 selects the second row. Any other number shows the first, and nothing is
    // written back.
    toggleOrValMatrix->selectRow(mode == 1 ? 1 : 0);
}

// Learning is stopped first, while the table object is still in working order, and the base class
// comes last.
void J5MIDIPrefsController::prepareToBeDeleted() {
    stopDetecting();
    NotificationCenter::defaultCenter().removeObserver(setupToken_);
    if (dedicated) dedicated->prepareToBeDeleted();
    PrefsPane::prepareToBeDeleted();
}

// The table object exists only once makePane has run, so a call before that does nothing.
void J5MIDIPrefsController::stopDetecting() {
    if (dedicated) dedicated->stopDetecting();
}

// Refills the clock menu from the manager's sources and stores the title that ends up selected. If
// the stored source is gone, the first one takes its place in the defaults too: with B stored and
// A and C present, A is selected and stored.
void J5MIDIPrefsController::updateDefaultClockMenu() {
    UserDefaults& d = UserDefaults::standard();
    std::string wanted = d.stringForKey("defaultMIDIClockSrc");
    // The title shown must be read before the items are removed, or there would be nothing to
    // carry over.
    if (wanted.empty()) wanted = defaultClockSourceButton->titleOfSelectedItem();
    defaultClockSourceButton->removeAllItems();
    if (manager_)
        for (const auto& source : manager_->sourceArray())
            defaultClockSourceButton->addItemWithTitle(KXPopUpButton::Title(source.name));
    // With no sources at all the method leaves before the store, so the stored name survives until
    // a source appears.
    if (defaultClockSourceButton->menuItemCount() == 0) return;
    const int64_t index = defaultClockSourceButton->indexOfItemWithTitle(wanted);
    defaultClockSourceButton->selectItemAtIndex(index < 0 ? 0 : int32_t(index), false);
    prefsupport::store("defaultMIDIClockSrc", Value(defaultClockSourceButton->titleOfSelectedItem()));
}

void J5MIDIPrefsController::createNewPressed(Object*) { dedicated->startLearning(); }

void J5MIDIPrefsController::deleteSelectedPressed(Object*) {
    dedicated->deleteRow(dedicated->tableView->selectedRow());
}

// The flag is stored before the notification goes out, so observers that read the defaults get the
// new value.
void J5MIDIPrefsController::useNaturalNoteNamesButtonUsed(Object*) {
    const bool on = useNaturalNoteNamesButton->boolValue();
    UserDefaults::standard().setObject("KXMIDIUseNaturalNoteNamesFlag", Value(int64_t(on ? 1 : 0)));
    UserDefaults::standard().synchronize();
    NotificationCenter::defaultCenter().post(KXMIDIUseNaturalNoteNamesFlagChangedNotification, selfRef<Object>());
}

void J5MIDIPrefsController::defaultClockSourceButtonUsed(Object*) {
    // Without a selection there is no title to store, and the earlier choice is kept.
    if (defaultClockSourceButton->indexOfSelectedItem() < 0) return;
    prefsupport::store("defaultMIDIClockSrc", Value(defaultClockSourceButton->titleOfSelectedItem()));
}

void J5MIDIPrefsController::fourteenBitButtonUsed(Object*) {
    KXMIDIFourteenBitCCs = fourteenBitButton->boolValue();
    UserDefaults::standard().setObject("fourteenBitMIDI", Value(KXMIDIFourteenBitCCs.load()));
    UserDefaults::standard().synchronize();
}

void J5MIDIPrefsController::toggleOrValMatrixUsed(Object*) {
    // Stores the row number, 0 for toggle and 1 for follow value, the same numbering awakeFromNib
    // reads.
    prefsupport::store("BoolRxrDefMIDITriggerMode", Value(int64_t(toggleOrValMatrix->selectedRow())));
}

long J5MIDIPrefsController::numberOfRowsInTableView(ui::TableView*) {
    return manager_ ? long(manager_->sourceArray().size()) : 0;
}

// The row is checked against a fresh source list, because sources can vanish between the row count
// and this call; such a row gets an empty value. Columns other than "enabled" show the full name,
// which is also the key for the enabled state.
Value J5MIDIPrefsController::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    if (!manager_ || !column) return {};
    auto sources = manager_->sourceArray();
    if (row < 0 || row >= long(sources.size())) return {};
    const auto& s = sources[size_t(row)];
    if (column->identifier() == "enabled") return Value(int64_t(manager_->sourceEnabled(s.fullName) ? 1 : 0));
    return Value(s.fullName);
}

// Only the "enabled" column can be edited, and only the value 1 switches a source on. The states
// are saved at once, and the reload shows what the manager now holds.
void J5MIDIPrefsController::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    if (!manager_ || !column || column->identifier() != "enabled") return;
    auto sources = manager_->sourceArray();
    if (row < 0 || row >= long(sources.size())) return;
    manager_->setSourceEnabled(sources[size_t(row)].fullName, value.toInt() == 1);
    manager_->saveSourceEnableStatesToDefaults();
    sourcesTableView->reloadData();
}
