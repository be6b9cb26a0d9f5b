#pragma once
// The tab of a display input: one format pop-up of capture sizes and rates, "<w> x <h> (<fps>
// fps)". For each whole step of the screen's backing factor the size halves; each size is
// offered at the screen's rate (snapped to the nearest common rate; 60 when the screen tells
// none) and at half of it. Choosing one restarts a running input in it; so does a change of its
// screen, which rebuilds the list and keeps the chosen title (else takes the first). Snapshot:
// {"formatPUB": the pop-up's snapshot}. Main thread.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/video_io/LiveInputTab.h"
#include "platform/gl/Screens.h"

class DisplayInput;

JEXO_LIVE_INPUT_TAB_INSPECTOR(DisplayInputInspector)

class DisplayInputController : public LiveInputTab {
public:
    struct FormatItem {
        std::string title;
        double fps = 0, scale = 1;
        bool operator==(const FormatItem&) const = default;
    };
    static Ref<DisplayInputController> initWithDisplayInput(const Ref<DisplayInput>& input);
    Ref<InspectorObject> inspectorInstance() const override { return DisplayInputInspector::sharedInspector(); }
    Ref<DisplayInput> displayInput() const;

    // The items for a screen of that size in points, backing factor and refresh rate (none for
    // a factor below 1).
    static std::vector<FormatItem> formatItems(double width, double height, double backing, double rate);
    const std::vector<FormatItem>& items() const { return items_; }
    // The list of the input's screen among these (DisplayInput::screens() without them); the
    // input's own format is shown, not applied.
    void updateFormatPUB();
    void updateFormatPUB(const std::vector<gl::ScreenInfo>& screens);
    void formatPUBUsed();
    // The screens as they are now (ProjVideoInputs tells each tab): the list is rebuilt, and a
    // running input restarts when its screen moved, changed size or rate, or the title fell back.
    void screensChanged(const std::vector<gl::ScreenInfo>& screens);

    void setUIItemDescription(const std::string& description) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;

    Ref<KXPopUpButton> formatPUB;  // outlet

protected:
    ~DisplayInputController() override;
    explicit DisplayInputController(const Ref<DisplayInput>& input);
    friend struct ::ObjectFactory;

private:
    std::vector<FormatItem> items_;
    // The listed screen's grab rectangle in X root coordinates and its rate.
    std::optional<std::array<double, 5>> shown_;
};
