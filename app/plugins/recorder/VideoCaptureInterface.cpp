// The movie recorder's window content: the tap menu, the record toggle, the still button, the
// audio input, the quantise toggle with its trigger, the page finished files join, and the
// status line.

#include "app/audio/KXAudioManager.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/recorder/VideoCapture.h"
#include "app/plugins/recorder/VideoCaptureStatusView.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<VideoCapture>(owner);
    if (!plugin) return {};
    WeakRef<VideoCapture> weak = plugin;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 394, 92));

    auto taps = ui::PopUpButton::initWithFrame(gfx::Rect(4, 36, 160, 24));
    taps->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->tapReceiver()->setName(b->titleOfSelectedItem());
    }));
    content->addSubview(taps);

    auto record = KXButton::initWithFrame(gfx::Rect(168, 36, 60, 24));
    record->setButtonType(KXButton::kToggle);
    record->setTitle("Rec");
    record->setTitle2("Stop");
    record->setTriggerOnMain(true);
    record->setPreventClickInspect(true);
    record->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<KXButton*>(sender);
        if (auto p = weak.lock(); p && b) p->recButtonUsed(b->intValue() != 0);
    }));
    content->addSubview(record);

    auto still = ui::Button::buttonWithTitle("Still", ui::Action([weak](Object*) {
                                                 if (auto p = weak.lock()) p->imgCapButtonUsed();
                                             }));
    still->setFrame(gfx::Rect(232, 36, 60, 24));
    content->addSubview(still);

    auto quantize = KXButton::initWithFrame(gfx::Rect(360, 36, 30, 24));
    quantize->setButtonType(KXButton::kToggle);
    quantize->setTitle("Q");
    quantize->setTitle2("Q");
    quantize->setTriggerOnMain(true);
    quantize->setPreventClickInspect(true);
    quantize->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<KXButton*>(sender);
        if (auto p = weak.lock(); p && b) p->quantizeButtonUsed(b->intValue() != 0);
    }));
    content->addSubview(quantize);

    auto audio = ui::PopUpButton::initWithFrame(gfx::Rect(296, 36, 60, 24));
    audio->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->setAudioSourceName(b->titleOfSelectedItem());
    }));
    content->addSubview(audio);

    // The page menu's items stand for the pages' paths.
    auto pages = ui::PopUpButton::initWithFrame(gfx::Rect(4, 64, 160, 24));
    auto pagePaths = std::make_shared<std::vector<std::string>>();
    pages->setAction(ui::Action([weak, pagePaths](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) {
            const auto i = b->indexOfSelectedItem();
            if (i >= 0 && size_t(i) < pagePaths->size()) p->setPagePath((*pagePaths)[size_t(i)]);
        }
    }));
    content->addSubview(pages);

    // Shown while quantising: a press fires the trigger as a downbeat does.
    auto trigger = ui::Button::buttonWithTitle("Trigger", ui::Action([weak](Object*) {
                                                   if (auto p = weak.lock())
                                                       p->quantTrigger()->setBoolValueAndOutput(true, true);
                                               }));
    trigger->setFrame(gfx::Rect(168, 64, 60, 24));
    trigger->setHidden(true);
    content->addSubview(trigger);

    auto status = VideoCaptureStatusView::initWithFrame(gfx::Rect(4, 4, 386, 24));
    status->setAutoresizingMask(ui::kViewWidthSizable);
    content->addSubview(status);
    plugin->setStatusView(status);

    WeakRef<ui::PopUpButton> wt = taps;
    WeakRef<KXButton> wr = record;
    WeakRef<ui::PopUpButton> wa = audio;
    WeakRef<ui::PopUpButton> wp = pages;
    WeakRef<ui::Button> wq = trigger;
    auto refresh = [weak, wt, wr, wa, wp, wq, pagePaths] {
        auto p = weak.lock();
        auto t = wt.lock();
        auto r = wr.lock();
        auto a = wa.lock();
        auto pg = wp.lock();
        auto q = wq.lock();
        if (!p || !t || !r || !a || !pg || !q) return;
        std::vector<std::string> titles, paths;
        if (Ref<KXPageController> list = KXPageController::defaultController())
            for (const Ref<KXFile>& f : list->contents())
                if (std::dynamic_pointer_cast<KXMediaPage>(f) && !f->isDeleted()) {
                    titles.push_back(f->fileName());
                    paths.push_back(f->filePath());
                }
        if (pg->itemTitles() != titles || *pagePaths != paths) {
            pg->removeAllItems();
            for (const auto& n : titles) pg->addItemWithTitle(n);
            *pagePaths = paths;
        }
        const Ref<KXMediaPage> target = p->targetPage();
        const auto at = target ? std::find(paths.begin(), paths.end(), target->filePath()) : paths.end();
        if (at != paths.end()) pg->selectItemAtIndex(long(at - paths.begin()));
        q->setHidden(!p->quantizing());
        std::vector<std::string> inputs;
        for (const auto& d : KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy())
            inputs.push_back(d->deviceName());
        if (a->itemTitles() != inputs) {
            a->removeAllItems();
            for (const auto& n : inputs) a->addItemWithTitle(n);
        }
        if (auto chosen = p->audioSourceName()) a->selectItemWithTitle(*chosen);
        a->setEnabled(p->options()->audio() && p->recordToggleEnabled() && !p->exporter());
        const std::vector<std::string> names =
            KXTapSend::tapNamesMatchingType(kKXTapMaskAll).value_or(std::vector<std::string>{});
        if (t->itemTitles() != names) {
            t->removeAllItems();
            for (const auto& n : names) t->addItemWithTitle(n);
        }
        const auto chosen = p->tapReceiver()->desiredName();
        if (chosen) t->selectItemWithTitle(*chosen);
        r->setIntValueAndOutput(p->recordToggleOn() ? 1 : 0, false);
        r->setEnabled(p->recordToggleEnabled());
    };
    refresh();
    plugin->setPanelRefresh(refresh);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VideoCapture, buildPanel)
