#pragma once
// What the button-grid and slider-grid inspectors share: one grid at a time, its key in the
// title, the title switch (the grid's titles) and the echo switch over its cell receivers.
// Main thread.

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/elements/inspectors/ItemInspector.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/uiobjects/slider/SliderInspectorHook.h"

template <class Grid>
class GridInspector : public ItemInspector<Grid> {
    using Base = ItemInspector<Grid>;

public:
    // The refresh of both: the switches and the title, then the page when the tables changed.
    bool refresh() override {
        if (this->deleted()) return false;
        const bool result = Base::refresh();
        auto g = this->item();
        if (!g) return result;
        Base::showEchoState(echoItemsButton, Base::echoState(*g));
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(this->objectView()))
            view->setRightJustifiedStringTitle("(" + g->key() + ")");
        if (titleButton) titleButton->setState(g->titleFlag() ? ui::ControlState::On : ui::ControlState::Off);
        if (this->tablesNeedRefresh_.load()) this->tabViewElementChanged();
        return result;
    }
    void uiItemUsed(Object* sender) {
        auto g = this->item();
        if (this->deleted() || !g || !titleButton || sender != titleButton.get()) return;
        g->setTitleFlag(titleButton->state() == ui::ControlState::On);
    }
    // Nothing for a grid without receivers; mixed counts as on.
    void echoItemsButtonUsed(Object*) {
        auto g = this->item();
        if (this->deleted() || !g || !echoItemsButton || g->receiverArray()->lockCount() == 0) return;
        Base::setEcho(*g, echoItemsButton->state() != ui::ControlState::Off);
    }

    Ref<ui::Button> titleButton, echoItemsButton;

protected:
    using Base::Base;
    // The one inspector of the grid class I, made and registered once.
    template <class I>
    static Ref<I> installOnce() {
        static Ref<I> instance = [] {
            auto i = InspectorObject::makeElement<I>();
            InspectorChainManager::registerInspectorObject(i);
            Grid::inspectorInstance().set(std::make_shared<TablesInspectorSlotHook<I, SliderInspectorHook>>(i));
            return i;
        }();
        return instance;
    }
};
