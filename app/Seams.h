#pragma once
// Every seam by which a lower layer reaches a higher one, in one table: the lower layer owns
// and calls it, the higher layer installs it, at start-up unless the entry says otherwise.
// Function seams are `Hook`s (platform/foundation/Hook.h) under the names below; object seams
// are slots holding one shared object or value. The application shell's start-up
// (app/shell AppController::installSeams and the classes it starts) installs the seams whose
// providers exist, in one place. A new seam gets a row here (a test checks that every hook is
// listed).

#include <array>
#include <string_view>

namespace seams {

enum class Kind { Hook, Slot };

struct Seam {
    std::string_view name;  // the hook's name, or the slot's setter
    Kind kind;
    std::string_view owner;        // the layer that declares and calls it
    std::string_view installedBy;  // who installs it today
    std::string_view becomes;      // who installs it once that layer exists
};

inline constexpr std::array kSeams{
    // platform
    Seam{"dispatch::mainQueueWaker", Kind::Hook, "platform/foundation", "platform/ui Application", "stays"},
    Seam{"KXAlertPanel::presenter", Kind::Hook, "platform/basics", "platform/ui Application", "stays"},
    Seam{"ui::Application::eventFilter", Kind::Hook, "platform/ui", "the shell (TheApplication)", "stays"},
    Seam{"KXBufferPool::setGlobalKXBufferPool", Kind::Slot, "platform/bufferpool", "app/render Canvas", "stays"},
    Seam{"KXBufferCopier::setGlobalKXBufferCopier", Kind::Slot, "platform/bufferpool", "app/render Canvas", "stays"},
    // kits
    Seam{"setTextLabelBufferPool", Kind::Slot, "kits/glkit", "app/render Canvas", "stays"},
    // app/foundation
    Seam{"appservices::hardwareLearnFlag", Kind::Hook, "app/foundation", "the shell (app/control hardwarelearn)",
         "stays"},
    Seam{"appservices::setHlmColor", Kind::Slot, "app/foundation", "the shell (TheApplication)", "the preferences"},
    Seam{"appservices::setWindowLock", Kind::Slot, "app/foundation", "the shell (\"windowLock\", Lock Windows)",
         "stays"},
    Seam{"appservices::uninspectLowLevelUIItems", Kind::Hook, "app/foundation",
         "the shell (app/uiobjects lowlevelinspection, app/render quad vertices)", "stays"},
    Seam{"appservices::keyPressed", Kind::Hook, "app/foundation", "nobody", "the shell's key messages"},
    Seam{"appservices::restoringPreset", Kind::Hook, "app/foundation", "nobody", "the workspace presets"},
    Seam{"DragTabReceiver::factory", Kind::Hook, "app/foundation", "nobody", "the UI objects' receivers"},
    Seam{"DragTabWindow::inspectSelectedController", Kind::Hook, "app/foundation", "nobody",
         "the shell's workspace inspector"},
    // app/control
    Seam{"publishpass::controlSurfaces", Kind::Hook, "app/control", "nobody", "the control-surface plug-ins"},
    Seam{"publishpass::oscQueryClients", Kind::Hook, "app/control", "nobody", "the OSCQuery client"},
    Seam{"BuiltInDS::displayBounds", Kind::Hook, "app/control", "the shell (platform/ui Screen)", "stays"},
    Seam{"BuiltInDS::mouseLocation", Kind::Hook, "app/control", "nobody", "the shell's mouse tracking"},
    Seam{"KXNodeReceiver::dmxDetectStarter", Kind::Hook, "app/control", "devices::startUp (app/devices)",
         "stays (the shell calls devices::startUp)"},
    Seam{"oscqueryservers::finder", Kind::Hook, "app/control", "nobody", "the OSCQuery client"},
    Seam{"valrefitems::classifier", Kind::Hook, "app/control", "nobody", "the OSCQuery client"},
    Seam{"EchoOutputs::setShared", Kind::Slot, "app/control", "devices::startUp (app/devices)",
         "stays (the shell calls devices::startUp)"},
    Seam{"SenderOutputs::setShared", Kind::Slot, "app/control", "devices::startUp (app/devices; tests: loopback)",
         "stays (the shell calls devices::startUp)"},
    Seam{"ReceiverInspectorSlot::set", Kind::Slot, "app/control", "controlinspectors::install (the shell)", "stays"},
    Seam{"NodeLinkDelegate::installIfNeeded", Kind::Slot, "app/control",
         "the receivers' class set-up; the shell's AppController replaces it", "stays"},
    // app/effects
    Seam{"vidfxservices::makeCompositor", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"vidfxservices::makeTapInput", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"vidfxservices::makeTapOutput", Kind::Hook, "app/effects", "app/render LayerFXController (first one made)",
         "stays"},
    Seam{"QCUtils::userFolder", Kind::Hook, "app/effects", "the shell (TheApplication::customUserPath)", "stays"},
    Seam{"KXVuoCompilingProgress::fullscreenHidesModal", Kind::Hook, "app/effects",
         "the shell (RenderContext::willFullscreenHideAModal)", "stays"},
    // app/render
    Seam{"canvasrender::setMainRenderer", Kind::Slot, "app/render", "app/render Canvas", "stays"},
    Seam{"RenderContext::setCurrent", Kind::Slot, "app/render", "app/render Canvas", "stays"},
    Seam{"CanvasWindowPtr::windowLoader", Kind::Hook, "app/render", "app/outputs (CanvasWindow, at load)", "stays"},
    Seam{"layerservices::fileItemFor", Kind::Hook, "app/render", "the shell (app/library KXFile)", "stays"},
    Seam{"renderservices::ControlTick", Kind::Hook, "app/render", "the shell (app/plugins clock pass)", "stays"},
    Seam{"renderservices::WindowInputs", Kind::Hook, "app/render", "nobody", "the window-capture inputs"},
    Seam{"renderservices::SpriteDrawPass", Kind::Hook, "app/render", "the shell (app/foundation sprite views)",
         "stays"},
    Seam{"renderservices::CaptureInputsToTaps", Kind::Hook, "app/render", "nobody", "the capture inputs"},
    Seam{"renderservices::BlackmagicInputs", Kind::Hook, "app/render", "nobody", "the Blackmagic inputs"},
    Seam{"renderservices::CompositionPlugins", Kind::Hook, "app/render", "nobody", "the composition plug-ins"},
    Seam{"renderservices::InspectorRender", Kind::Hook, "app/render", "nobody", "the inspector chain"},
    Seam{"renderservices::GL4Housekeeping", Kind::Hook, "app/render", "nobody", "the ISF back end"},
    Seam{"renderservices::ForceDisplayRefresh", Kind::Hook, "app/render", "app/outputs ProjCanvas::mainInstance",
         "stays"},
    Seam{"LayerGroupController::groupEditorMaker", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"CompositeeController::quadEditorViewLoader", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"Compositor::quadUIDrawer", Kind::Hook, "app/render", "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"CompositeeQuadVertexInspector::paneShower", Kind::Hook, "app/render",
         "the shell (app/outputs quadediting::install)", "stays"},
    Seam{"renderservices::presetFadingOpacityModifier", Kind::Hook, "app/render", "nobody", "the workspace presets"},
    Seam{"LayerFXController::presentVidFXAssets", Kind::Hook, "app/render",
         "the shell (WorkspaceInspector::makeVisibleAndPresentVidFX)", "stays"},
    Seam{"LayerFXController::openProjectPath", Kind::Hook, "app/render", "nobody", "the project files"},
    // app/assets
    Seam{"AssetMgrCompModes::folderWatcher", Kind::Hook, "app/assets", "the shell (KXKQueueCenter)", "stays"},
    Seam{"LayerSrcController::filePlayerMaker", Kind::Hook, "app/render",
         "FilePlayer::installLayerPlayerMaker (app/players), called by the shell's start-up", "stays"},
    // app/library
    Seam{"KXAVFFile::playerHolderFactory", Kind::Hook, "app/library",
         "PreloadedMovieHolder::installAsPreloadedHolderFactory (app/players), called by the shell's start-up",
         "stays"},
    Seam{"KXAVFFile::defaultOutputSampleRate", Kind::Hook, "app/library", "nobody", "the audio device layer"},
    Seam{"KXFile::fileInspectorMaker", Kind::Hook, "app/library", "nobody",
         "the file inspector (app/plugins/mediabin)"},
    // app/players
    Seam{"MovieQuantizer::clockNamed", Kind::Hook, "app/players", "the shell (app/plugins ClockPlugin)", "stays"},
    Seam{"MovieQuantizer::clockNames", Kind::Hook, "app/players", "the shell (app/plugins ClockPlugin)", "stays"},
    Seam{"MediaPlayerReceiver::inspectTapOrigin", Kind::Hook, "app/players", "the shell (WorkspaceInspector)", "stays"},
    Seam{"MediaPlayerReceiver::tapOwnerName", Kind::Hook, "app/players", "the shell (app/plugins KXPlugin)",
         "stays (the video inputs add their names)"},
};

}  // namespace seams
