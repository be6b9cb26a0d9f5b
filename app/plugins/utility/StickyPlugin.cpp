/*
 * Builds the sticky note's panel, applies the shared theme to it, and saves and restores its text.
 * A process-wide colour family holds the theme; its notification makes each live note read the
 * dictionary again. The text view itself holds the text and the editable state, so snapshots and
 * the inspector read both from there. A single shared inspector follows whichever note is
 * inspected, reaching it through the note's options part. Most methods return early once the note
 * is deleted or while it has no text view.
 */
#include "app/plugins/utility/StickyPlugin.h"

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/base/PluginKind.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

JEXO_REGISTER_KIND(
    StickyPlugin, "KXPlugin", [] { return StickyPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 110, PluginKind{{{110, "Sticky"}}}}))

namespace {
// The theme's values and the manager that edits them; the manager is built over this same
// dictionary, which updateTheme() reads.
struct StickyFamily {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

StickyFamily& family() {
    // Lives for the process, like the other colour families.
    static StickyFamily* f = [] {
        auto* fam = new StickyFamily;
        fam->dict = colorfamily::makeFamilyDict(StickyPlugin::defaultStickyColors(), "stickyColorDict");
        ThemeColorManager::Layout layout;
        layout.interfaceName = "StickyColorManager";
        // This must stay the name that make() observes, or notes would miss theme changes.
        layout.familyNotification = KXRedrawStickyNotification;
        // The paths name the entries that defaultStickyColors() fills and updateTheme() reads; a
        // key renamed in one place has to change in all three.
        layout.wells = {{"textColor", {"textAttribs", "NSColor"}, ""}, {"textBgColor", {"textAttribs", "BGColor"}, ""}};
        layout.fonts = {{"textFont", "textFontSize", "textFontSizeLabel", {"textAttribs"}, ""}};
        layout.wellTitles = {{"textColor", "Text"}, {"textBgColor", "Background"}};
        fam->manager = ThemeColorManager::initWithLayout(std::move(layout), fam->dict);
        return fam;
    }();
    return *f;
}

// What the note's text view shows as attributes: its font and its text colour.
Value attributesOf(const ui::TextView& view) {
    // One font and one colour stand for the whole text. The background is not stored, so a
    // restored note keeps the theme's. loadSnapshot() reads these same two keys.
    return Value::dictionary(
        {{"NSFont", keyedarchive::fontValue(view.font())}, {"NSColor", keyedarchive::colorValue(view.textColor())}});
}

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    // An owner of another kind gets no views.
    auto sticky = std::dynamic_pointer_cast<StickyPlugin>(owner);
    if (!sticky) return {};
    const gfx::Rect frame(0, 0, 260, 200);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    auto scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    auto text = ui::TextView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    text->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setDocumentView(text);
    content->addSubview(scroll);
    // Handing over the outlets also makes the note editable and paints it in the theme, so both
    // views must exist by now.
    sticky->setViews(scroll, text);
    sticky->setContentView(content);
    return {content};
}

std::vector<Ref<Object>> buildColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

// The second name registered here has to match the interfaceName set in family(), through which
// the colour editor is found.
JEXO_REGISTER_INTERFACE(StickyPlugin, buildPanel)
JEXO_REGISTER_INTERFACE(StickyColorManager, buildColorEditor)

// ---- theme

Value StickyPlugin::defaultStickyColors() {
    Value text = colorfamily::textAttribs(ui::Color::deviceRGB(0, 0, 0, 1), "Bitstream Vera Sans", 10);
    text.set("BGColor", keyedarchive::colorValue(ui::Color::deviceRGB(0.552941, 0.552941, 0.552941, 1)));
    return Value::dictionary({{"textAttribs", text}});
}

Ref<ColorDict> StickyPlugin::_stickyColorDict() { return family().dict; }
Ref<ThemeColorManager> StickyPlugin::_stickyColorManager() { return family().manager; }

void StickyPlugin::updateTheme() {
    // The theme can change before the outlets are connected or after teardown; there is nothing to
    // paint then.
    if (deleted() || !textView_) return;
    const Value attribs = _stickyColorDict()->valueAt({"textAttribs"});
    // Each entry is applied by itself: one that is missing or does not decode leaves the view's
    // present value. A font or colour restored from a snapshot gives way to the theme at the next
    // call.
    if (auto bg = keyedarchive::colorFromValue(attribs["BGColor"])) textView_->setBackgroundColor(*bg);
    if (auto color = keyedarchive::colorFromValue(attribs["NSColor"])) textView_->setTextColor(*color);
    if (auto font = keyedarchive::fontFromValue(attribs["NSFont"])) textView_->setFont(*font);
}

// ---- plug-in

Ref<StickyPlugin> StickyPlugin::make() {
    auto sticky = makePanel<StickyPlugin>();
    sticky->inspectButtonVisibility_ = true;
    sticky->nameFromBase("Sticky");
    // The part refers back to the note weakly, so the note can own it without a cycle.
    sticky->options_ = StickyPluginOptions::make(sticky);
    // The observer is stored in the note, so a strong capture would keep the note alive through
    // its own member.
    WeakRef<StickyPlugin> weak = sticky;
    sticky->themeObserver_ = NotificationCenter::defaultCenter().addObserver(KXRedrawStickyNotification, nullptr,
                                                                             [weak](const Notification&) {
                                                                                 // The text view belongs to the main thread, so the
                                                                                 // update is sent there. The note is locked inside
                                                                                 // the inner call because it may be gone by the time
                                                                                 // that runs.
                                                                                 dispatch::asyncMainOrNow([weak] {
                                                                                     if (auto s = weak.lock())
                                                                                         s->updateTheme();
                                                                                 });
                                                                             });
    // The observer hears later changes alone, so the present theme is applied once here.
    sticky->updateTheme();
    return sticky;
}

void StickyPlugin::setViews(const Ref<ui::ScrollView>& scroll, const Ref<ui::TextView>& text) {
    scrollView_ = scroll;
    textView_ = text;
    // Runs after both outlets are stored, since setEditable() does nothing without a text view and
    // skips the border without a scroll view.
    setEditable(true);
    updateTheme();
}

void StickyPlugin::prepareToBeDeleted() {
    if (deleted()) return;
    // The shared inspector outlives every note, so it has to let go of this one's options before
    // teardown.
    if (options_ && options_->inspected()) StickyPluginOptionsInspector::shared()->uninspectThisObject(options_);
    KXPlugin::prepareToBeDeleted();
    themeObserver_ = NotificationToken();
}

bool StickyPlugin::isEditable() const { return textView_ && textView_->isEditable(); }

void StickyPlugin::setEditable(bool editable) {
    // Without a text view borderType_ keeps its value too, so it never disagrees with a lock state
    // that was not applied.
    if (!textView_) return;
    textView_->setEditable(editable);
    borderType_.store(editable ? 2 : 0);
    if (scrollView_) scrollView_->setBorderVisible(editable);
}

void StickyPlugin::setInspected(bool inspected) {
    // Read before the base call, which may change it. Only a real change is passed on, so repeated
    // calls do not replace or refresh what the inspector shows.
    const bool was = this->inspected();
    KXPlugin::setInspected(inspected);
    if (was == inspected || !options_) return;
    if (inspected)
        StickyPluginOptionsInspector::shared()->inspectThisObject(options_);
    else
        StickyPluginOptionsInspector::shared()->uninspectThisObject(options_);
}

Value StickyPlugin::createSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    if (!textView_) {
        // The base plug-in's part of the snapshot is still returned, just without text or lock
        // state.
        KXLog("\t\terr: couldn't get string from textView, %s", "-[StickyPlugin createSnapshot]");
        return snap;
    }
    // Exactly one text key is written: "attrStr" when archiving works, else "string" without font
    // and colour.
    if (auto data =
            keyedarchive::archive(keyedarchive::attributedStringValue(textView_->string(), attributesOf(*textView_))))
        snap.set("attrStr", Value(*data));
    else
        snap.set("string", Value(textView_->string()));
    snap.set("isEditable", Value(textView_->isEditable()));
    return snap;
}

void StickyPlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // The base part is restored in either case; the text and lock state depend on this check.
    if (!restoreContent() || !textView_) return;
    // The stored text is outside input: only attributed text, fonts and colours are taken from
    // its archive; anything else falls back to the plain text.
    std::optional<Value> attributed;
    if (snap["attrStr"].isData()) {
        bool foreign = false;
        attributed = keyedarchive::unarchive(snap["attrStr"].asData(), &foreign);
        // All three tests must pass. An archive that decodes to a plain number, for instance, is
        // rejected by the last one, and loading goes on with "string".
        if (!attributed || foreign || !keyedarchive::isAttributedStringValue(*attributed)) {
            KXLog("\t\terr: %s attrStr holds no attributed text, using the plain text",
                  "-[StickyPlugin loadSnapshot:]");
            attributed.reset();
        }
    }
    if (attributed) {
        textView_->setString("");
        textView_->setString((*attributed)["$attrString"].asString());
        const Value& attributes = (*attributed)["$attributes"];
        // A missing font or colour leaves the one the theme has already set.
        if (auto font = keyedarchive::fontFromValue(attributes["NSFont"])) textView_->setFont(*font);
        if (auto color = keyedarchive::colorFromValue(attributes["NSColor"])) textView_->setTextColor(*color);
    } else if (snap["string"].isString()) {
        textView_->setString(snap["string"].asString());
    }
    // A snapshot without this key leaves the present lock state alone.
    if (snap.has("isEditable")) setEditable(snap["isEditable"].toBool(true));
    // The restored name and lock state may belong to the note on show, so its title and checkbox
    // are read again.
    StickyPluginOptionsInspector::shared()->setNeedsRefresh(true);
}

// ---- options and inspector

Ref<StickyPluginOptionsInspector> StickyPluginOptionsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<StickyPluginOptionsInspector>([] {
        // buildViews() takes a reference to the inspector itself, so it runs on the finished
        // object rather than in the constructor; registration comes last, once the pane exists.
        Ref<StickyPluginOptionsInspector> i = makeObject<StickyPluginOptionsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Sticky Inspector");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void StickyPluginOptionsInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 220, 40));
    // The inspector owns the button and the button owns this action, so a strong reference would
    // close a cycle.
    WeakRef<StickyPluginOptionsInspector> weak = selfRef<StickyPluginOptionsInspector>();
    editableButton_ = ui::Button::checkboxWithTitle("Editable", ui::Action([weak](Object*) {
                                                        if (auto i = weak.lock()) i->isEditableButtonUsed();
                                                    }));
    editableButton_->setFrame(gfx::Rect(8, 8, 120, 20));
    pane->addSubview(editableButton_);
    pane->setObject(selfRef<StickyPluginOptionsInspector>());
    setObjectView(pane);
}

bool StickyPluginOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<StickyPluginOptions> o = options();
    Ref<StickyPlugin> sticky = o ? o->plugin() : nullptr;
    // With no note shown, the title and checkbox keep their last values.
    if (!sticky) return result;
    // A note named "Sticky 2" is titled "(Sticky 2)".
    title_ = "(" + sticky->pluginName() + ")";
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    editableButton_->setState(sticky->isEditable() ? ui::ControlState::On : ui::ControlState::Off);
    return result;
}

void StickyPluginOptionsInspector::isEditableButtonUsed() {
    Ref<StickyPluginOptions> o = options();
    Ref<StickyPlugin> sticky = o ? o->plugin() : nullptr;
    // The checkbox's state is taken as the wanted one, and setEditable() then changes text view
    // and border together.
    if (sticky && !deleted()) sticky->setEditable(editableButton_->state() == ui::ControlState::On);
}
