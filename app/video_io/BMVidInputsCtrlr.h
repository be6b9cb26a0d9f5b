#pragma once
// The capture-card list of the "Vid In" section: one input per card input the kit announces
// (made and dropped on the main thread), in a table of name, running switch and the kit's
// status. Starting a row detects the mode on cards that can. Selecting a row shows the input's
// tab in its inspector and its picture in the shared preview. While the list lives, the
// canvas's render upkeep has the smoothing inputs publish their newest frame.

#include "app/video_io/VidInputsListCtrlr.h"
#include "platform/blackmagic/KXBlackmagicKit.h"

class BMVidInputsCtrlr : public VidInputsListCtrlr {
    friend struct ::ObjectFactory;

public:
    static Ref<BMVidInputsCtrlr> make();
    static void fetchNewFrames();

    void inputAdded(const Ref<KXBMInput>& input);
    void inputRemoved(const KXBMInput* input);
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void willDisplayCell(ui::TableView* table, ui::TableColumn* column, long row, ui::CellAppearance& cell) override;
    void tableViewSelectionDidChange(ui::TableView* table) override;
    void prepareToBeDeleted() override;

protected:
    BMVidInputsCtrlr() : VidInputsListCtrlr(LiveInputKind::Blackmagic) {}

private:
    std::vector<NotificationToken> kitTokens_;
};
