#pragma once
// The "MIDI" section: dedicated MIDI sources, which sources are enabled, the default MIDI
// clock source, 14-bit controllers, note names and the default trigger mode of boolean
// receivers that learn a MIDI source. The awake step restores the dedicated sources and the
// 14-bit setting at every launch.

#include "app/devices/J5MIDIManager.h"
#include "app/shell/preferences/DedicatedSourcesTable.h"
#include "app/shell/preferences/PrefsPane.h"
#include "app/shell/preferences/PrefsSupport.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"

inline constexpr const char* KXMIDIUseNaturalNoteNamesFlagChangedNotification =
    "KXMIDIUseNaturalNoteNamesFlagChangedNotification";

class J5MIDIPrefsController : public PrefsPane, public ui::TableViewDataSource {
    friend struct ::ObjectFactory;

public:
    static Ref<J5MIDIPrefsController> make(Ref<J5MIDIManager> manager, Ref<OSCAddressSpace> space);
    void awakeFromNib() override;
    void stopDetecting() override;
    void prepareToBeDeleted() override;

    void createNewPressed(Object* sender);
    void deleteSelectedPressed(Object* sender);
    void useNaturalNoteNamesButtonUsed(Object* sender);
    void defaultClockSourceButtonUsed(Object* sender);
    void fourteenBitButtonUsed(Object* sender);
    void toggleOrValMatrixUsed(Object* sender);
    void updateDefaultClockMenu();

    // The source table ("name", "enabled").
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void setObjectValue(ui::TableView* table, ui::TableColumn* column, long row, const Value& value) override;

    Ref<DedicatedSourcesTable> dedicated;
    Ref<ui::TableView> sourcesTableView;
    Ref<KXPopUpButton> defaultClockSourceButton;
    Ref<KXButton> fourteenBitButton, useNaturalNoteNamesButton;
    Ref<RadioMatrix> toggleOrValMatrix;

protected:
    J5MIDIPrefsController(Ref<J5MIDIManager> manager, Ref<OSCAddressSpace> space)
        : manager_(std::move(manager)), space_(std::move(space)) {}
    Ref<ui::View> makePane() override;

private:
    Ref<J5MIDIManager> manager_;
    Ref<OSCAddressSpace> space_;
    NotificationToken setupToken_;
};
