/*
 * Turns the screen an input grabs into a pop-up of sizes and rates, and a choice in that pop-up
 * into a format on the input. The list lives twice, as titles in the pop-up and as values in
 * items_, both in the same order, so a selected index leads straight to its rate and scale.
 * Filling the list only shows a format; formatPUBUsed() is where one is applied, reached from the
 * control's action and from screensChanged().
 */
#include "app/video_io/DisplayInputController.h"

#include <algorithm>
#include <cmath>

#include "app/video_io/DisplayInput.h"
#include "kits/glkit/FPSCalculator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(DisplayInputInspector)

namespace {
// The comma expression discards the call's result and yields true, so the registration runs while
// static objects are initialised. Only the getter's address is stored here; the inspector itself
// is not asked for yet.
const bool registered =
    (LiveInputTab::registerKindInspector(LiveInputKind::Display, &DisplayInputInspector::sharedInspector), true);
}  // namespace

Ref<DisplayInputController> DisplayInputController::initWithDisplayInput(const Ref<DisplayInput>& input) {
    (void)registered;
    if (!input) return nullptr;
    Ref<DisplayInputController> tab = makePanel<DisplayInputController>(input);
    // The panel has to be built before this call, because updateFormatPUB() returns at once while
    // formatPUB is null.
    tab->updateFormatPUB();
    return tab;
}

DisplayInputController::~DisplayInputController() { releaseOnMain(formatPUB); }

DisplayInputController::DisplayInputController(const Ref<DisplayInput>& input)
    : LiveInputTab(input, "Unknown Display Input") {}

Ref<DisplayInput> DisplayInputController::displayInput() const {
    // Null once the input is gone, since videoInput() locks a weak reference. Callers here test
    // the result before use.
    return std::dynamic_pointer_cast<DisplayInput>(videoInput());
}

std::vector<DisplayInputController::FormatItem> DisplayInputController::formatItems(double width, double height,
                                                                                    double backing, double rate) {
    std::vector<FormatItem> items;
    // The comparisons are negated so that NaN, for which each of them is false, is refused along
    // with zero and negative values.
    if (!(backing >= 1) || !(width > 0) || !(height > 0)) return items;
    if (!std::isfinite(rate) || rate <= 0) rate = 60;
    const double pw = width * backing, ph = height * backing;
    double s = 1;
    // The loop counts the backing factor down by one while the scale halves. A 1440 x 900 screen
    // with factor 2 gives 2880 x 1800 at scale 1, then 1440 x 900 at scale 0.5. Factor 2.5 also
    // gives two sizes (c = 2.5, 1.5), and the cap of 8 limits the list to 16 items.
    for (double c = std::min(backing, 8.0); c >= 1; c -= 1, s /= 2) {
        const double fps = FPSCalculator::nearestCommonFPSForFPS(rate);
        // The half rate is snapped as well, so both rates offered are common ones.
        for (double r : {fps, FPSCalculator::nearestCommonFPSForFPS(fps * 0.5)}) {
            char title[96];
            // The casts cut fractions off: 1365 pixels at scale 0.5 read as 682. The title is also
            // the key by which screensChanged() finds an item again.
            std::snprintf(title, sizeof title, "%d x %d (%0.2f fps)", int(pw * s), int(ph * s), r);
            items.push_back({title, r, s});
        }
    }
    return items;
}

void DisplayInputController::updateFormatPUB() { updateFormatPUB(DisplayInput::screens()); }

void DisplayInputController::updateFormatPUB(const std::vector<gl::ScreenInfo>& screens) {
    Ref<DisplayInput> input = displayInput();
    if (deleted() || !input || !formatPUB) return;
    // Pop-up, items_ and shown_ are emptied together before the search, so a screen that has gone
    // leaves an empty list and not stale entries whose index could still be applied.
    formatPUB->removeAllItems();
    items_.clear();
    shown_.reset();
    const auto screen = std::find_if(screens.begin(), screens.end(),
                                     [&](const gl::ScreenInfo& s) { return s.displayID == input->displayID(); });
    // A match proves the list is not empty, which makes front() below valid. The y flip in
    // numbers: with a main screen 1080 high, a screen at y 180 and 900 high gets 1080 - 180 - 900
    // = 0, so the two tops are level.
    if (screen == screens.end()) return;
    // As the grab places it: the X root's y runs down from the main screen's top.
    shown_ = {screen->x, screens.front().height - screen->y - screen->height, screen->width, screen->height,
              screen->refreshRate};
    // X screens are measured in pixels: a backing factor of 1.
    items_ = formatItems(screen->width, screen->height, 1, screen->refreshRate);
    for (const FormatItem& item : items_) formatPUB->addItemWithTitle(item.title);
    // The input's own format is shown, not applied: building the tab changes nothing.
    for (const FormatItem& item : items_)
        if (item.fps == input->fps() && item.scale == input->scale()) {
            // The match above is exact on both doubles, so an input whose rate or scale is not
            // among the offered values selects nothing here.
            formatPUB->selectItemWithTitle(item.title, false);
            break;
        }
}

void DisplayInputController::formatPUBUsed() {
    Ref<DisplayInput> input = displayInput();
    const int32_t i = formatPUB ? formatPUB->selectedItemIndex() : -1;
    // Covers no pop-up and no selection (both -1) as well as an index beyond items_.
    if (deleted() || !input || i < 0 || size_t(i) >= items_.size()) return;
    input->setFormat(items_[size_t(i)].fps, items_[size_t(i)].scale);
}

void DisplayInputController::screensChanged(const std::vector<gl::ScreenInfo>& screens) {
    if (deleted() || !formatPUB) return;
    // Title and rectangle are read before the rebuild, which overwrites both.
    const std::string title = formatPUB->titleOfSelectedItem();
    const auto before = shown_;
    updateFormatPUB(screens);
    // With the input's screen gone there is nothing to apply, and the input keeps its format. When
    // the screen returns, shown_ goes from empty to set, so the comparison below applies a format
    // again.
    if (items_.empty()) return;
    // Titles carry size and rate, so going from 1920 x 1080 to 2560 x 1440 loses the old title and
    // selects the first item. A screen that merely moved keeps its title, and only shown_ reveals
    // the change.
    const bool kept = formatPUB->indexOfItemWithTitle(title) >= 0;
    if (kept)
        formatPUB->selectItemWithTitle(title, false);
    else
        formatPUB->selectItemAtIndex(0, false);
    if (!kept || shown_ != before) formatPUBUsed();  // a running input starts again on the screen as it is now
}

void DisplayInputController::setUIItemDescription(const std::string& description) {
    if (formatPUB) formatPUB->setUIItemDescription(description + " -> Resolution");
}

Value DisplayInputController::createSnapshot() {
    Value snap = Value::dictionary();
    // A null snapshot is left out, so the key is present only when there is something to restore.
    if (formatPUB)
        if (Value v = formatPUB->createSnapshot(); !v.isNull()) snap.set("formatPUB", std::move(v));
    return snap;
}

void DisplayInputController::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (formatPUB && !snap["formatPUB"].isNull()) formatPUB->loadSnapshot(snap["formatPUB"]);
    refresh();
}

void DisplayInputController::prepareToBeDeleted() {
    if (deleted()) return;
    LiveInputTab::prepareToBeDeleted();
    if (formatPUB) formatPUB->prepareToBeDeleted();
}

namespace {
std::vector<Ref<Object>> buildDisplayTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<DisplayInputController>(owner);
    if (!tab) return {};
    constexpr double kWidth = 320, kHeight = 36;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    Ref<ui::TextField> label = ui::TextField::labelWithString("Format");
    label->setFrame(gfx::Rect(4, 8, 76, 20));
    content->addSubview(label);
    tab->formatPUB = KXPopUpButton::initWithFrame(gfx::Rect(84, 6, kWidth - 88, 24));
    tab->formatPUB->setPreventClickInspect(true);
    // The action reaches the tab through a weak reference and on the main thread, so a choice
    // still queued when the tab goes away does nothing.
    tab->formatPUB->setAction(LiveInputTab::mainThreadAction(tab, &DisplayInputController::formatPUBUsed));
    tab->formatPUB->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    content->addSubview(tab->formatPUB);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(DisplayInputController, buildDisplayTab)
