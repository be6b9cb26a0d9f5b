/*
 * Lists in one constexpr table the points where lower code calls up into higher code, and answers
 * for a given row whether something is installed there. A row is an aggregate of text and two
 * enums, plus a probe where the seam is a slot. It goes to installed(), which looks a hook up by
 * name and asks a slot through its probe. The table installs nothing and keeps no state: the
 * answer is read from the hook or slot at the moment of the call. The probes need the slots'
 * readers, so including this header brings in headers from platform up to app/shell.
 */
#pragma once
// Every seam by which a lower layer reaches a higher one, in one table: the lower layer owns
// and calls it, the higher layer installs it, at the shell's start-up unless the entry says
// otherwise. A function seam is a public static `Hook<>` member of its owner's class, or a
// hook in its owner's namespace (platform/foundation/Hook.h), named as its row is; the
// installer calls `.install()`, the owner calls the hook. An object seam is a slot holding one
// shared object or value, with a probe that tells whether it holds one.
//
// The application shell (app/shell AppController::installSeams and the classes it starts)
// installs the seams whose providers exist, in one place. Its start-up test checks every row
// not installed by "nobody" after the start-up, and every row spanning the shell's life after
// its tear-down; the seams test checks that every hook made is listed. A new seam: declare the
// hook (or the slot and its reader), add its row here.

#include <array>
#include <string>
#include <string_view>

#include "app/control/cues/CueValueDataSource.h"
#include "app/control/ground/EchoOutputs.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/NodeLinkDelegate.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/control/top/ControlTick.h"
#include "app/foundation/ground/AppServices.h"
#include "app/render/services/CanvasRenderProtocol.h"
#include "app/render/services/RenderContext.h"
#include "app/shell/application/TheApplication.h"
#include "kits/glkit/text/KXGLDynamicTextLabel.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"

namespace seams {

// Selects the branch installed() takes for a row. A Hook row is answered by name through
// hooks::isInstalled and needs no probe; a Slot row is answered by its probe, and its name is not
// looked up. The wrong kind compiles and gives a wrong answer: a hook listed as Slot without a
// probe reads as not installed, whatever the hook holds. installed() tests for Hook alone, so a
// third enumerator would be handled as a slot until it gets a branch of its own.
enum class Kind { Hook, Slot };
// How long an installed seam stays installed: for the process, or from the shell's start-up
// to its tear-down.
enum class Span { Process, Shell };

// An aggregate without a constructor: the rows fill it by position, so the field order is part of
// the table's meaning. Three neighbouring fields, owner, installedBy and becomes, share one type,
// and swapping two of them in a row still compiles. A new field belongs at the end with a default,
// as span and holds have, so that the shorter rows stay valid. The text fields are views that own
// nothing; they stay valid because the rows pass string literals, which live as long as the
// program.
struct Seam {
    // For a hook this is the lookup key, so it must match the hook's own name to the letter, with
    // its class or namespace in front, as in "DragTabReceiver::factory" or
    // "dispatch::mainQueueWaker". The compiler does not tie this text to the hook's declaration:
    // renaming a hook means changing its row as well. For a slot the name is a label that
    // installed() does not read: "EchoOutputs::setShared" is answered by a probe that calls
    // EchoOutputs::shared().
    std::string_view name;  // the hook's name, or the slot's setter
    // Must agree with holds: a Slot row brings a probe, a Hook row leaves it null. The type does
    // not enforce the pairing. A probe given to a Hook row would go unused, because installed()
    // returns the name lookup's answer before it gets to the probe.
    Kind kind;
    // Written as a folder path such as "app/control" or "platform/ui", for the reader; installed()
    // does not use it. Go by this field, and not by the group heading above a row, to learn which
    // layer a seam belongs to: "ClockDS::linkFactory" stands under the app/players heading but
    // belongs to app/plugins, and "KXNSTabView::tabButtonMaker" stands under app/render but
    // belongs to app/foundation.
    std::string_view owner;        // the layer that declares and calls it
    // Free text except for the value "nobody", which has a meaning: the start-up test described
    // above leaves those rows out. Keep that exact word for a seam without a provider, and replace
    // it once a provider is installed at start-up, since the row is then expected to answer true.
    // A seam that is empty in normal running and filled by tests is also written as "nobody", with
    // "stays: tests only" in the next field, as "MediaPlayerIMG::willDecode" shows.
    std::string_view installedBy;  // who installs it today ("nobody": no one yet)
    // "stays" means that today's installer is the final one. Some rows add a remark after the
    // word, as in "stays: tests only" or "stays (the shell calls devices::startUp)", so code
    // reading this field should look at how the text begins and not compare the whole of it. Other
    // text names a later installer: "appservices::setHlmColor" is installed by the shell today and
    // goes to the preferences, while "KXAVFFile::defaultOutputSampleRate" has nobody today and
    // waits for the audio device layer.
    std::string_view becomes;      // who installs it once that layer exists
    // Left out, it means Process: "alertpanel::presenter" stops after its fifth value and gets the
    // default, while "ui::Application::eventFilter" adds Span::Shell as its sixth. Shell is a
    // promise about both ends: the seam is installed after the start-up and empty again after the
    // tear-down, which is when the test looks at these rows a second time. A provider that is
    // taken out at tear-down must therefore say Span::Shell here, and one marked Shell must have a
    // matching removal.
    Span span = Span::Process;
    // A plain function pointer, so a probe is a lambda without captures, and its return type must
    // be exactly bool; that is why the probes compare with nullptr instead of returning the
    // pointer. It comes after span, so a slot row has to write its span out even when it is the
    // default. A probe for non-null shows that something is held, not whose it is: the one for
    // NodeLinkDelegate is true before and after AppController replaces the delegate. The probes
    // for setHlmColor and setWindowLock compare values instead, so two equal values count as held,
    // two false ones included.
    bool (*holds)() = nullptr;  // a slot's probe: whether it holds its object
};

// Whether the seam is installed: a hook asks its hook, a slot its probe.
inline bool installed(const Seam& seam) {
    // The copy is spelled out because a string_view does not convert to std::string by itself; the
    // temporary lives until the call has returned. A Hook row ends here, so its holds field has no
    // influence on the answer. The lookup goes by text alone, which is why the hook rows need no
    // header of the class that owns the hook, unlike the slot rows, whose probes name real
    // functions.
    if (seam.kind == Kind::Hook) return hooks::isInstalled(std::string(seam.name));
    // The pointer is tested first because calling through a null function pointer is undefined; &&
    // stops there, so a slot row without a probe reads as not installed. Nothing is remembered
    // between calls: the probe runs each time, and the same row can answer false before the
    // start-up, true after it and, for a Shell row such as "SenderOutputs::setShared", false again
    // after the tear-down. Ask at the moment the answer is needed instead of keeping an earlier
    // one.
    return seam.holds && seam.holds();
}

// The element type and the length are both deduced from the rows, so adding one changes no count,
// but each entry has to be written as Seam{...} for the deduction to work. Being inline, the table
// is one object shared by the sources that include it; being constexpr, it is built by the
// compiler and can be read during static initialization. Only the probes' addresses are stored
// then, and no probe runs until installed() calls it. The order of the rows does not affect
// installed(); the headings just group them for reading.
inline constexpr std::array kSeams{
    // platform
    Seam{"dispatch::mainQueueWaker", Kind::Hook, "platform/foundation", "platform/ui Application", "stays"},
    Seam{"alertpanel::presenter", Kind::Hook, "platform/basics", "platform/ui Application", "stays"},
    Seam{"fileviewer::revealing", Kind::Hook, "platform/foundation", "nobody", "stays: tests only"},
    Seam{"ui::Application::eventFilter", Kind::Hook, "platform/ui", "the shell (TheApplication)", "stays", Span::Shell},
    Seam{"KXBufferPool::setGlobalKXBufferPool", Kind::Slot, "platform/bufferpool", "app/render Canvas", "stays",
         Span::Process, [] { return KXBufferPool::globalKXBufferPool() != nullptr; }},
    Seam{"KXBufferCopier::setGlobalKXBufferCopier", Kind::Slot, "platform/bufferpool", "app/render Canvas", "stays",
         Span::Process, [] { return KXBufferCopier::globalKXBufferCopier() != nullptr; }},
    // kits
    Seam{"setTextLabelBufferPool", Kind::Slot, "kits/glkit", "app/render Canvas", "stays", Span::Process,
         [] { return textLabelBufferPool() != nullptr; }},
    // app/foundation
    Seam{"appservices::hardwareLearnFlag", Kind::Hook, "app/foundation", "the shell (app/control hardwarelearn)",
         "stays", Span::Shell},
    Seam{"appservices::setHlmColor", Kind::Slot, "app/foundation", "the shell (TheApplication)", "the preferences",
         Span::Process, [] { return appservices::hlmColor() == TheApplication::hlmColor(); }},
    Seam{"appservices::setWindowLock", Kind::Slot, "app/foundation", "the shell (\"windowLock\", Lock Windows)",
         "stays", Span::Process,
         [] { return appservices::windowLock() == UserDefaults::standard().boolForKey("windowLock"); }},
    Seam{"appservices::uninspectLowLevelUIItems", Kind::Hook, "app/foundation",
         "the shell (app/uiobjects lowlevelinspection, app/render quad vertices)", "stays", Span::Shell},
    Seam{"appservices::uninspectLowLevelUIItemsExceptClass", Kind::Hook, "app/foundation",
         "the shell (app/uiobjects lowlevelinspection, app/render quad vertices)", "stays", Span::Shell},
    Seam{"appservices::keyPressed", Kind::Hook, "app/foundation", "the shell (app/uiobjects KXUIObjectControl)",
         "stays", Span::Shell},
    Seam{"appservices::restoringPreset", Kind::Hook, "app/foundation",
         "app/project ProjPresets (made by the workspace inspector)", "stays"},
    Seam{"appservices::menuBarFrame", Kind::Hook, "app/foundation", "the shell (the main window's menu bar)", "stays",
         Span::Shell},
    Seam{"DragTabReceiver::factory", Kind::Hook, "app/foundation", "the shell (app/control BoolTabReceiver)", "stays"},
    Seam{"KXNSTableView::rowDragStarting", Kind::Hook, "app/foundation", "nobody", "stays: tests only"},
    Seam{"DragTabWindow::selectedControllerInspector", Kind::Hook, "app/foundation",
         "the shell (WorkspaceInspector and its Layers and Plugins tabs)", "stays", Span::Shell},
    // app/control
    Seam{"publishpass::controlSurfaces", Kind::Hook, "app/control",
         "the shell (app/plugins ControlSurface::installServices)", "stays"},
    Seam{"publishpass::oscQueryClients", Kind::Hook, "app/control", "nobody", "the OSCQuery client"},
    Seam{"BuiltInDS::displayBounds", Kind::Hook, "app/control", "the shell (platform/ui Screen)", "stays", Span::Shell},
    Seam{"InspectorItemPopUp::maker", Kind::Hook, "app/control", "app/uiviews (KXPopUpButton, at load)", "stays"},
    Seam{"BuiltInDS::mouseLocation", Kind::Hook, "app/control", "the shell (platform/ui Event)", "stays", Span::Shell},
    Seam{"WorkspaceDSView::uninspectEverything", Kind::Hook, "app/control", "the shell (TheApplication)", "stays",
         Span::Shell},
    Seam{"KXNodeReceiver::dmxDetectStarter", Kind::Hook, "app/control", "devices::startUp (app/devices)",
         "stays (the shell calls devices::startUp)", Span::Shell},
    Seam{"oscqueryservers::finder", Kind::Hook, "app/control", "the remote server list (app/oscquery)", "stays"},
    Seam{"valrefitems::classifier", Kind::Hook, "app/control", "the remote server list (app/oscquery)", "stays"},
    Seam{"EchoOutputs::setShared", Kind::Slot, "app/control", "devices::startUp (app/devices)",
         "stays (the shell calls devices::startUp)", Span::Shell, [] { return EchoOutputs::shared() != nullptr; }},
    Seam{"SenderOutputs::setShared", Kind::Slot, "app/control", "devices::startUp (app/devices; tests: loopback)",
         "stays (the shell calls devices::startUp)", Span::Shell, [] { return SenderOutputs::shared() != nullptr; }},
    Seam{"ReceiverInspectorSlot::set", Kind::Slot, "app/control", "controlinspectors::install (the shell)", "stays",
         Span::Process,
         [] {
             // One row answers for six slots, each of which has to hold an inspector. With five
             // filled and the one of NumFXChain empty the result is false, the same as with none
             // filled, so a false answer does not tell which one is empty. The chain stops at the
             // first null; to find the gap, ask the six one by one. Another class that gets such a
             // slot needs its own term here, or the row would answer true while that slot is still
             // empty. The && turns the pointers into the bool that the probe's type requires.
             return FloatNodeReceiver::inspectorInstance().get() && BoolNodeReceiver::inspectorInstance().get() &&
                    StringNodeReceiver::inspectorInstance().get() && ColorNodeReceiver::inspectorInstance().get() &&
                    NumFXChain::inspectorInstance().get() && CueValueDataSource::inspectorSlot().get();
         }},
    Seam{"NumFXObject::sliderModelMaker", Kind::Hook, "app/control",
         "the shell (app/uiviews NumFXObjectView::install, app/uiobjects numfxitems::install)", "stays"},
    Seam{"NumFXObject::enableButtonMaker", Kind::Hook, "app/control",
         "the shell (app/uiviews NumFXObjectView::install, app/uiobjects numfxitems::install)", "stays"},
    Seam{"controltick::lfoPass", Kind::Hook, "app/control", "the shell (app/plugins LFOPlugin)", "stays"},
    Seam{"controltick::ssPass", Kind::Hook, "app/control", "the shell (app/plugins StepSequencer)", "stays"},
    Seam{"controltick::dataLooperPass", Kind::Hook, "app/control",
         "DataLooper::installServices (app/plugins; the shell and the looper's class set-up call it)", "stays"},
    Seam{"NodeLinkDelegate::installIfNeeded", Kind::Slot, "app/control",
         "the receivers' class set-up; the shell's AppController replaces it", "stays", Span::Process,
         [] { return OSCAddressSpace::mainAddressSpace()->delegate() != nullptr; }},
    // app/uiobjects
    Seam{"KXUIObjectControl::leaveMainScreenFullscreen", Kind::Hook, "app/uiobjects",
         "the shell (app/outputs CanvasWindowGLView)", "stays", Span::Shell},
    Seam{"SliderUIObjectControl::contextualCommands", Kind::Hook, "app/uiobjects",
         "the shell (app/elements SliderInspector::install)", "stays", Span::Shell},
    Seam{"SliderUIObjectControl::numFXAssetMenu", Kind::Hook, "app/uiobjects",
         "the shell (app/assets AssetMgrNumFX::createMenuForAssets)", "stays", Span::Shell},
    Seam{"ButtonUIObjectControl::contextualCommands", Kind::Hook, "app/uiobjects",
         "the shell (app/elements ButtonInspector::install)", "stays", Span::Shell},
    Seam{"KXUIObjectControl::learnFollowUp", Kind::Hook, "app/uiobjects",
         "the shell (app/elements iteminspectors::installLearnFollowUp)", "stays", Span::Shell},
    // app/uiviews
    Seam{"DataSourceDragOut::starting", Kind::Hook, "app/uiviews", "nobody", "stays: tests only"},
    // app/elements
    Seam{"ClockElement::clockMenu", Kind::Hook, "app/elements", "the shell (app/plugins ClockPlugin::installServices)",
         "stays"},
    // app/effects
    Seam{"UIBuilder::dmxReceiverMaker", Kind::Hook, "app/effects", "devices::startUp (app/devices)",
         "stays (the shell calls devices::startUp)", Span::Shell},
    Seam{"vidfxservices::makeCompositor", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"vidfxservices::makeTapInput", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"vidfxservices::makeTapOutput", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"QCUtils::userFolder", Kind::Hook, "app/effects", "the shell (TheApplication::customUserPath)", "stays"},
    Seam{"KXVuoCompilingProgress::fullscreenHidesModal", Kind::Hook, "app/effects",
         "the shell (RenderContext::willFullscreenHideAModal)", "stays"},
    Seam{"VidFXChainManager::resourceLocator", Kind::Hook, "app/effects",
         "the shell (app/assets AssetMgrVidFX::relocatedResource)", "stays"},
    Seam{"UIBuilderView::sourceElementView", Kind::Hook, "app/effects",
         "the shell (app/assets SourceElement::installHostSeams)", "stays"},
    Seam{"VuoCompHolder::txtSrcElementMaker", Kind::Hook, "app/effects",
         "the shell (app/assets SourceElement::installHostSeams)", "stays"},
    Seam{"QCCompHolder::sourceElementMaker", Kind::Hook, "app/effects",
         "the shell (app/assets SourceElement::installHostSeams)", "stays"},
    Seam{"QCCompHolder::fileAttributesChanged", Kind::Hook, "app/effects", "the shell (app/filebrowser FileInspector)",
         "stays"},
    Seam{"VidFXObjectView::compModeMenuFiller", Kind::Hook, "app/effects",
         "the shell (app/assets CompModeButtonController::installEffectViewSeam)", "stays"},
    // app/render
    Seam{"canvasrender::setMainRenderer", Kind::Slot, "app/render", "app/render Canvas", "stays", Span::Process,
         [] { return canvasrender::mainRenderer() != nullptr; }},
    Seam{"RenderContext::setCurrent", Kind::Slot, "app/render", "app/render Canvas", "stays", Span::Process,
         [] { return RenderContext::current() != nullptr; }},
    Seam{"CanvasWindowPtr::windowLoader", Kind::Hook, "app/render", "app/outputs (CanvasWindow, at load)", "stays"},
    Seam{"KXNSTabView::tabButtonMaker", Kind::Hook, "app/foundation", "app/uiviews (KXButton, at load)", "stays"},
    Seam{"layerservices::fileItemFor", Kind::Hook, "app/render", "the shell (app/library KXFile)", "stays"},
    Seam{"renderservices::controlTick", Kind::Hook, "app/render", "the shell (app/plugins clock pass)", "stays",
         Span::Shell},
    Seam{"renderservices::windowInputs", Kind::Hook, "app/render",
         "app/video_io ProjVideoInputs (made by the workspace inspector)", "stays", Span::Shell},
    Seam{"renderservices::spriteDrawPass", Kind::Hook, "app/render", "the shell (app/foundation sprite views)", "stays",
         Span::Shell},
    Seam{"renderservices::captureInputsToTaps", Kind::Hook, "app/render",
         "app/video_io ProjVideoInputs (made by the workspace inspector)", "stays", Span::Shell},
    Seam{"renderservices::blackmagicInputs", Kind::Hook, "app/render",
         "app/video_io BMVidInputsCtrlr (made by the workspace inspector)", "stays", Span::Shell},
    Seam{"renderservices::compositionPlugins", Kind::Hook, "app/render",
         "the shell (app/plugins composition plug-ins and video buffers)", "stays", Span::Shell},
    Seam{"renderservices::inspectorRender", Kind::Hook, "app/render",
         "the shell (app/foundation InspectorChainManager)", "stays", Span::Shell},
    Seam{"renderservices::gl4Housekeeping", Kind::Hook, "app/render", "app/render Canvas (the ISF back end's)",
         "stays"},
    Seam{"renderservices::forceDisplayRefresh", Kind::Hook, "app/render", "app/outputs ProjCanvas::mainInstance",
         "stays"},
    Seam{"LayerGroupController::groupEditorMaker", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"LayerGroupController::sublayerViewMaker", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"CompositeeController::quadEditorViewLoader", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"Compositor::quadUIDrawer", Kind::Hook, "app/render", "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"CompositeeQuadVertex::receivedValueWindow", Kind::Hook, "app/render", "nobody", "stays: tests only"},
    Seam{"CompositeeQuadVertexInspector::paneShower", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"renderservices::presetFadingOpacityModifier", Kind::Hook, "app/render",
         "app/project ProjPresets (made by the workspace inspector)", "stays"},
    Seam{"LayerFXController::presentVidFXAssets", Kind::Hook, "app/render",
         "the shell (WorkspaceInspector::makeVisibleAndPresentVidFX)", "stays", Span::Shell},
    Seam{"LayerFXController::openProjectPath", Kind::Hook, "app/render",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    // app/assets
    Seam{"AssetManagerView::uninspectOtherSections", Kind::Hook, "app/assets", "the shell (TheApplication)", "stays",
         Span::Shell},
    Seam{"AssetMgrCompModes::folderWatcher", Kind::Hook, "app/assets", "the shell (KXKQueueCenter)", "stays",
         Span::Shell},
    Seam{"AssetMgrVidFX::folderWatcher", Kind::Hook, "app/assets", "the shell (KXKQueueCenter)", "stays", Span::Shell},
    Seam{"AssetMgrTXTIMG::folderWatcher", Kind::Hook, "app/assets", "the shell (KXKQueueCenter)", "stays", Span::Shell},
    Seam{"AssetRefCompMode::inspectorMaker", Kind::Hook, "app/assets",
         "the shell (app/players AssetRefCompModeInspector::installAsInspector)", "stays"},
    Seam{"AssetPreviewSource::maker", Kind::Hook, "app/assets",
         "the shell (app/players FilePlayerPreviewSource::installAsMaker)", "stays"},
    Seam{"LayerSrcController::filePlayerMaker", Kind::Hook, "app/render",
         "FilePlayer::installLayerPlayerMaker (app/players), called by the shell's start-up", "stays"},
    // app/video_io
    Seam{"ProjVideoInputs::windowGrabPass", Kind::Hook, "app/video_io", "nobody", "stays: tests only"},
    Seam{"ProjVideoInputs::windowRescanPeriod", Kind::Hook, "app/video_io", "nobody", "stays: tests only"},
    Seam{"CaptureInput::fileDidWrite", Kind::Hook, "app/video_io",
         "the shell (app/library KXPageController: the chosen or the first media page)", "stays", Span::Shell},
    Seam{"CaptureInputController::mediaPageNames", Kind::Hook, "app/video_io",
         "the shell (app/library KXPageController: the pages' names)", "stays", Span::Shell},
    Seam{"VidInputsListCtrlr::uninspectOtherSections", Kind::Hook, "app/video_io", "the shell (TheApplication)",
         "stays", Span::Shell},
    Seam{"VideoCapture::recordingClock", Kind::Hook, "app/plugins", "nobody", "stays: tests only"},
    Seam{"VideoCapture::readbackWillRun", Kind::Hook, "app/plugins", "nobody", "stays: tests only"},
    // app/library
    Seam{"KXAVFFile::playerHolderFactory", Kind::Hook, "app/library",
         "PreloadedMovieHolder::installAsPreloadedHolderFactory (app/players), called by the shell's start-up",
         "stays"},
    Seam{"KXAVFFile::defaultOutputSampleRate", Kind::Hook, "app/library", "nobody", "the audio device layer"},
    Seam{"KXFile::fileInspectorMaker", Kind::Hook, "app/library", "the shell (app/filebrowser FileInspector)", "stays"},
    // app/players
    Seam{"ClockPluginMeasureDial::dragStarting", Kind::Hook, "app/plugins", "nobody", "stays: tests only"},
    Seam{"ClockDS::linkFactory", Kind::Hook, "app/plugins", "the shell (app/devices ALinkShim)", "stays"},
    Seam{"ClockDS::midiSourceFullName", Kind::Hook, "app/plugins", "the shell (app/devices J5MIDIManager)", "stays"},
    Seam{"ClockSettingsInspector::midiSources", Kind::Hook, "app/plugins", "the shell (app/devices J5MIDIManager)",
         "stays"},
    Seam{"TimeCodeClockReceiver::timecodePlugins", Kind::Hook, "app/plugins",
         "the shell (app/plugins TimecodePlugin::installServices)", "stays"},
    Seam{"TimecodePluginReceiver::mtcFrameRate", Kind::Hook, "app/plugins", "the shell (app/devices J5MIDIManager)",
         "stays"},
    Seam{"controltick::cueListPass", Kind::Hook, "app/control", "the shell (app/plugins CuesPlugin)", "stays"},
    Seam{"CuesPlugin::showLibraryItems", Kind::Hook, "app/plugins", "the shell (WorkspaceInspector, ProjFiles)",
         "stays"},
    Seam{"KXNSCuesOutlineView::dataSourceDragStarting", Kind::Hook, "app/plugins", "nobody", "stays: tests only"},
    Seam{"MediaPlayerIMG::willDecode", Kind::Hook, "app/players", "nobody", "stays: tests only"},
    Seam{"FilePlayer::statusReadWindow", Kind::Hook, "app/players", "nobody", "stays: tests only"},
    Seam{"AssetMgrCompModes::scanWillRead", Kind::Hook, "app/assets", "nobody", "stays: tests only"},
    Seam{"AssetMgrTXTIMG::scanWillRead", Kind::Hook, "app/assets", "nobody", "stays: tests only"},
    Seam{"MovieQuantizer::clockNamed", Kind::Hook, "app/players", "the shell (app/plugins ClockPlugin)", "stays"},
    Seam{"MovieQuantizer::clockNames", Kind::Hook, "app/players", "the shell (app/plugins ClockPlugin)", "stays"},
    Seam{"MediaPlayerAVF::chaptersEditedInPreview", Kind::Hook, "app/players",
         "the shell (app/filebrowser FileInspector)", "stays"},
    Seam{"MediaPlayerReceiver::inspectTapOrigin", Kind::Hook, "app/players", "the shell (WorkspaceInspector)", "stays"},
    Seam{"MediaPlayerReceiver::tapOwnerName", Kind::Hook, "app/players", "the shell (app/plugins KXPlugin)",
         "stays (the video inputs add their names)"},
    // app/plugins
    Seam{"ControlSurface::oscQueryNotice", Kind::Hook, "app/plugins",
         "the shell (app/oscquery installControlSurfaceNotices)", "stays"},
    Seam{"ControlSurface::oscQueryAddressSpace", Kind::Hook, "app/plugins",
         "the shell (app/oscquery installControlSurfaceNotices)", "stays"},
    Seam{"ControlSurface::oscQueryStream", Kind::Hook, "app/plugins",
         "the shell (app/oscquery installControlSurfaceNotices)", "stays"},
    // app/project
    Seam{"TemplateFileManager::lockScreenActive", Kind::Hook, "app/project",
         "the shell (LockScreenController::isLockScreenActive)", "stays", Span::Shell},
    Seam{"TemplateFileManager::userFolder", Kind::Hook, "app/project", "the shell (TheApplication::customUserPath)",
         "stays", Span::Shell},
    Seam{"ProjPresets::lockScreenActive", Kind::Hook, "app/project", "the shell (LockScreenController)", "stays"},
    Seam{"ProjPresets::uninspectOtherSections", Kind::Hook, "app/project", "the shell (TheApplication)", "stays",
         Span::Shell},
    Seam{"ProjectFileManager::loadingWindowOpening", Kind::Hook, "app/project",
         "the shell (app/filebrowser FileLoadingWindow)", "stays", Span::Shell},
    Seam{"ProjectFileManager::loadingWindowClosing", Kind::Hook, "app/project",
         "the shell (app/filebrowser FileLoadingWindow)", "stays", Span::Shell},
    Seam{"MediaBrowser::lockScreenActive", Kind::Hook, "app/plugins", "the shell (LockScreenController)", "stays"},
    Seam{"MediaBrowser::inspectingFiles", Kind::Hook, "app/plugins",
         "the shell (WorkspaceInspector, app/filebrowser ProjFiles)", "stays"},
    Seam{"MediaBrowser::openingFileBrowser", Kind::Hook, "app/plugins", "the shell (app/filebrowser FileBrowser)",
         "stays"},
    Seam{"FileBrowserTableViewController::lockScreenActive", Kind::Hook, "app/filebrowser",
         "the shell (LockScreenController)", "stays"},
    // app/shell
    Seam{"ShellProviders::openProject", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::openProjectAsNew", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::newProject", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::appendFilesToFirstPage", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/plugins MediaBrowser)", "stays"},
    Seam{"ShellProviders::openProjectPanel", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::saveProject", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::saveProjectAs", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::revertProject", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::showPreferences", Kind::Hook, "app/shell",
         "the shell (AppController::startUp, then J5PrefsController::installShared)", "stays", Span::Shell},
    Seam{"ShellProviders::recentProjects", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
    Seam{"ShellProviders::projectHasUnsavedChanges", Kind::Hook, "app/shell",
         "the shell (shell::installProviders: app/project ProjectFileManager)", "stays"},
};

}  // namespace seams
