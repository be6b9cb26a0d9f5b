#pragma once
// The pop-up cell that lists a data source's possible values; the cue list shows it in the
// value column of cues in list mode and reads the chosen index back from it.

#include <mutex>
#include <optional>
#include <string>

#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/menus/KXMenuRep.h"

class CueValuePopUpCell : public Object {
public:
    static Ref<CueValuePopUpCell> initTextCell(const std::string& title, bool pullsDown);

    std::string title() const { return title_; }
    bool pullsDown() const { return pullsDown_; }
    Ref<KXMenuRep> menu() const;
    void setMenu(const Ref<KXMenuRep>& menu);
    // The text attributes every item of the menu is shown with.
    std::optional<TextAttribs> itemTextAttribs() const;
    void setItemTextAttribs(const std::optional<TextAttribs>& attribs);

protected:
    CueValuePopUpCell(std::string title, bool pullsDown) : title_(std::move(title)), pullsDown_(pullsDown) {}
    friend struct ::ObjectFactory;

private:
    const std::string title_;
    const bool pullsDown_;
    mutable std::mutex lock_;
    Ref<KXMenuRep> menu_;
    std::optional<TextAttribs> itemTextAttribs_;
};
