#pragma once
// What is wrong with the texts a shell window shows: a label, title or chosen entry wider
// than its frame (window-system controls and the item controls the application draws itself)
// or cut off by its superview, a label of several lines (a text field draws one), a slider
// still showing the name every new slider has, a control reaching out of its window or under
// its pane's title bar.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"

namespace shellxvfb {

inline bool insideAScrollView(const ui::View& view) {
    for (const ui::View* v = view.superview(); v; v = v->superview())
        if (dynamic_cast<const ui::ScrollView*>(v)) return true;
    return false;
}

// Appends "name: ..." for each fault of the window's shown texts and controls.
inline void auditWindow(ui::Window& window, const std::string& name, std::vector<std::string>& faults) {
    const Ref<ui::View>& content = window.contentView();
    if (!content) return;
    const gfx::Rect inside = content->bounds();
    const auto tooNarrow = [&](const std::string& text, double need, double room, const gfx::Rect& frame) {
        if (!text.empty() && text.find('\n') == std::string::npos && room + 0.5 < need)
            faults.push_back(name + ": \"" + text + "\" needs " + std::to_string(int(need)) + " px in " +
                             std::to_string(int(room)) + " of " + describe(frame));
    };
    std::function<void(const ui::View&)> walk = [&](const ui::View& view) {
        for (const Ref<ui::View>& sub : view.subviews()) {
            if (sub->isHiddenOrHasHiddenAncestor()) continue;
            const gfx::Rect frame = sub->frame();
            std::string text;
            if (auto* field = dynamic_cast<const ui::TextField*>(sub.get())) {
                // A text field draws one line, however tall its frame: a label's breaks are lost.
                if (!field->isEditable() && !field->isTurned()) {
                    text = field->stringValue();
                    if (text.find('\n') != std::string::npos)
                        faults.push_back(name + ": \"" + text.substr(0, text.find('\n')) +
                                         "...\" has several lines in a one-line label at " + describe(frame));
                    tooNarrow(text, field->fittingSize().width - (field->isBezeled() ? 8 : 2), frame.width(), frame);
                }
            } else if (auto* popUp = dynamic_cast<const ui::PopUpButton*>(sub.get())) {
                // The chosen item's title beside the arrow.
                text = popUp->titleOfSelectedItem();
                tooNarrow(text, popUp->font().widthOfString(text) + 24, frame.width(), frame);
            } else if (auto* button = dynamic_cast<const ui::Button*>(sub.get())) {
                text = button->title();
                // A check box or radio button needs its mark beside the title.
                const bool marked =
                    button->buttonType() == ui::ButtonType::Switch || button->buttonType() == ui::ButtonType::Radio;
                tooNarrow(text, marked ? button->fittingSize().width : button->font().widthOfString(text) + 4,
                          frame.width(), frame);
            } else if (auto* item = dynamic_cast<KXUIObjectControl*>(sub.get())) {
                // Laid out as a press would lay it out, so the texts are measured as the next
                // render draws them. A layout the item render loop has begun on its own thread
                // leaves no room (0) until it ends: that is waited for, it is not a clipped text.
                item->updateSpritesIfNeeded();
                const auto unlaid = [&] {
                    const auto shown = item->shownTexts();
                    return std::any_of(shown.begin(), shown.end(),
                                       [](const auto& t) { return !t.text.empty() && t.room <= 0; });
                };
                for (int wait = 0; wait < 500 && frame.width() > 0 && unlaid(); ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    item->updateSpritesIfNeeded();
                }
                for (const KXUIObjectControl::ShownText& shown : item->shownTexts()) {
                    tooNarrow(shown.text, shown.needed, shown.room, frame);
                    if (text.empty()) text = shown.text;
                }
                if (auto* slider = dynamic_cast<const SliderUIObjectControl*>(item);
                    slider && slider->slider() && slider->slider()->sliderName() == "Slider Name")
                    faults.push_back(name + ": a slider named \"Slider Name\" at " + describe(frame));
            }
            // A text its own superview cuts off (a row of tabs wider than its tab view).
            if (!text.empty() && frame.width() > 0 && !view.bounds().insetBy(-1, -1).containsRect(frame))
                faults.push_back(name + ": \"" + text + "\" at " + describe(frame) + " cut by its superview's " +
                                 describe(view.bounds()));
            // A pane's title bar draws over what lies under it.
            if (auto* pane = dynamic_cast<const ObjectChainObjectView*>(&view);
                pane && !pane->collapsedFlag() && dynamic_cast<const ui::Control*>(sub.get()) && frame.width() > 0) {
                const gfx::Rect b = pane->bounds();
                const gfx::Rect bar(b.x(), b.maxY() - pane->barHeight(), b.width(), pane->barHeight());
                if (frame.insetBy(0.5, 0.5).intersects(bar))
                    faults.push_back(name + ": \"" + text + "\" at " + describe(frame) +
                                     " under its pane's title bar " + describe(bar));
            }
            if (dynamic_cast<const ui::Control*>(sub.get()) && !insideAScrollView(*sub) && frame.width() > 0 &&
                frame.height() > 0) {
                const gfx::Rect inWindow = sub->convertRectToView(sub->bounds(), content.get());
                if (!inside.insetBy(-1, -1).containsRect(inWindow))
                    faults.push_back(name + ": a " + typeid(*sub).name() + " \"" + text + "\" at " +
                                     describe(inWindow) + " outside its window " + describe(inside));
            }
            walk(*sub);
        }
    };
    walk(*content);
}

}  // namespace shellxvfb
