/*
 * Keeps the process-wide list of buttons to render, built on first use and reached by joining and
 * leaving targets from then on.
 */
#include "app/uiobjects/button/ButtonRenderTarget.h"

#include "platform/basics/WeakRegistry.h"

const Ref<MutNRLockArray<ButtonRenderTarget>>& ButtonRenderTarget::renderList() {
    static const auto* list = weakregistry::make<ButtonRenderTarget>();
    return *list;
}

void ButtonRenderTarget::joinRenderList(const Ref<ButtonRenderTarget>& target) {
    if (!target) return;
    const auto& list = renderList();
    // The check and the add share one write lock, so two threads joining the same target cannot
    // both add it.
    list->writeLocked([&] {
        if (!list->containsIdenticalPtr(target.get())) list->addObject(target);
    });
}

void ButtonRenderTarget::leaveRenderList(const ButtonRenderTarget* target) {
    if (target) weakregistry::leave(renderList(), target);
}

bool ButtonRenderTarget::inRenderList(const ButtonRenderTarget* target) {
    return renderList()->lockContainsIdenticalPtr(target);
}
