/*
 * Hosts a canvas of controls with local presets and publishes the controls that were used or
 * edited, in a pass over a copied list of live surfaces. The surface's name is the root of its
 * address nodes and of its query path, so renaming, teardown and the query switch each send a
 * notice through a hook. Loading a snapshot raises snapRestoring_, which holds publishing off
 * until items and nodes are in place again.
 */
#include "app/plugins/controlsurface/ControlSurface.h"

#include "app/control/ground/PublishPass.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/controlsurface/ControlSurfaceViewInspector.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

JEXO_REGISTER_KIND(
    ControlSurface, "KXPlugin", [] { return ControlSurface::make(); },
    (ClassRegistry::Kind{std::nullopt, 90, PluginKind{{{90, "Control Surface"}}}}))

namespace {
// The canvas's key among the preset targets: make adds it and teardown removes it, so both must
// use the same one.
constexpr const char* kPresetTarget = "ctlSfcView";
using Notice = ControlSurface::OSCQueryNotice;

const Ref<MutNRLockArray<ControlSurface>>& surfaceList() {
    static const auto* list = weakregistry::make<ControlSurface>();
    return *list;
}
}  // namespace

Hook<void(const ControlSurface::OSCQueryNotice&)> ControlSurface::oscQueryNotice("ControlSurface::oscQueryNotice");
Hook<Ref<OSCAddressSpace>()> ControlSurface::oscQueryAddressSpace("ControlSurface::oscQueryAddressSpace");
Hook<void(const Ref<OSCMessage>&)> ControlSurface::oscQueryStream("ControlSurface::oscQueryStream");

// Built from the current name, so a rename has to put the old path together itself. A surface
// named "Control Surface 1" gives "/OSCQUERY/Control Surface 1".
std::string ControlSurface::oscQueryPath() const { return "/OSCQUERY/" + pluginName(); }

// Runs once, and in this order: the list and the queue exist before the hook is installed that
// lets a publish pass start.
void ControlSurface::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        surfaceList();
        publishpass::createControlSurfaceDSQueue();
        publishpass::controlSurfaces.install([] { ControlSurface::publishCallbackForAll(); });
    });
}

ControlSurface::ControlSurface() {
    // The panel is built from these, so they exist before it.
    canvas_ = ControlSurfaceView::make();
    canvas_->setPads(10, 10, 10, 10);
    canvas_->setShowInspectInstructions(true);
    canvas_->setGridMode(true);
    presets_ = LocalPresetUIObject::make();
}

Ref<ControlSurface> ControlSurface::make() {
    classInit();
    auto surface = makePanel<ControlSurface>();
    // Done here and not in the constructor, where no owning reference to the surface exists yet to
    // hand over.
    surface->canvas_->setControlSurface(surface);
    // From here on a publish pass can find the surface, so its canvas is linked before this.
    surfaceList()->lockAddObject(surface);
    surface->inspectButtonVisibility_ = true;
    // Named while the switch is still off: a new surface announces nothing.
    surface->nameFromBase("Control Surface");
    surface->oscQueryEnabled_.store(true);
    surface->presets_->setTriggerOnMain(true);
    surface->presets_->setPresetTypeString("CS");
    surface->presets_->addPresetTarget(surface->canvas_, kPresetTarget);
    surface->pushUIItemDescriptionToItems(surface->uiItemDescription());
    return surface;
}

void ControlSurface::prepareToBeDeleted() {
    if (deleted()) return;
    // Out of the list before anything is torn down, so a pass that starts later does not pick it
    // up.
    weakregistry::leave(surfaceList(), this);
    canvas_->prepareToBeDeleted();
    if (presets_) {
        presets_->removePresetTargetForKey(kPresetTarget);
        presets_->prepareToBeDeleted();
    }
    // With an empty name the path would be just "/", the root of the address space, so an unnamed
    // surface clears no node. The notice goes out even with the query switch off and carries the
    // switch's state.
    if (const std::string name = pluginName(); !name.empty()) {
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/" + name);
        oscQueryNotice({Notice::Kind::Removed, oscQueryPath(), {}, oscQueryEnabled_.load()});
    }
    KXPlugin::prepareToBeDeleted();
}

std::vector<Ref<ControlSurface>> ControlSurface::liveSurfaces() {
    std::vector<Ref<ControlSurface>> out;
    surfaceList()->lockForEach([&](const Ref<ControlSurface>& s) { out.push_back(s); });
    return out;
}

void ControlSurface::publishCallbackForAll() {
    // Called outside the list's lock.
    std::vector<Ref<ControlSurface>> surfaces = liveSurfaces();
    try {
        // An exception ends this round for the surfaces after the one that threw; they get their
        // turn at the next pass, and the release below still runs.
        for (const Ref<ControlSurface>& s : surfaces) s->publishCallback();
    } catch (...) {
        KXLog("\t\terr in %s, caught exception %s", "+[ControlSurface publishCallback]", caught::what().c_str());
    }
    // One deleted meanwhile is held by this pass alone; its views go on the main thread.
    threadeddraw::releaseAfterPass(surfaces);
}

size_t ControlSurface::publishCallback() {
    // Returns before the marks are taken, so a pass during a restore leaves them with the canvas.
    if (deleted() || snapRestoring_.load()) return 0;
    // Text fields keep their edits apart from the other items' marks.
    const std::map<std::string, CIValue> used = canvas_->takeTriggeredItems();
    const std::map<std::string, std::string> edited = canvas_->takeTriggeredStrings();
    for (const auto& [key, value] : used) canvas_->publish(key);
    size_t count = used.size();
    // A key in both maps is published once: used {a, b} and edited {b, c} publish a, b and c, and
    // the result is 3.
    for (const auto& [key, text] : edited)
        if (!used.count(key)) {
            canvas_->publish(key);
            ++count;
        }
    return count;
}

void ControlSurface::setPluginName(const std::string& name) {
    // Only a real change moves the nodes; an empty name is refused and keeps them.
    if (name.empty() || name == pluginName()) {
        KXPlugin::setPluginName(name);
        return;
    }
    // Read before the move, since the notice needs both paths: "A" renamed to "B" sends
    // "/OSCQUERY/A" and "/OSCQUERY/B". A first naming has no old path and sends none. The name is
    // compared again afterwards because the move decides what it ends up as.
    const std::string old = pluginName();
    setPluginNameMovingNodes(name);
    if (!old.empty() && pluginName() != old && oscQueryEnabled_.load())
        oscQueryNotice({Notice::Kind::Renamed, "/OSCQUERY/" + old, oscQueryPath()});
    canvas_->syncQueryNodes(false);
    canvas_->syncAllCellNodes();
}

void ControlSurface::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (deleted()) return;
    // The canvas's own pane and the user interface inspector, together.
    if (inspected) {
        ControlSurfaceViewInspector::shared()->inspectThisObject(canvas_);
        UIBuilder::inspectThisObject(canvas_);
        // The options lie far down the workspace inspector: brought into view once its chain
        // holds them.
        dispatch::async(dispatch::main(), [weak = weakSelf<ControlSurface>()] {
            // By the time this block runs the surface may be gone, deleted or no longer inspected,
            // and then nothing is scrolled.
            Ref<ControlSurface> self = weak.lock();
            if (!self || self->deleted() || !self->inspected()) return;
            Ref<InspectorObject> options = ControlSurfaceViewInspector::shared();
            // Refreshed first, so that the pane asked for next reflects the current canvas.
            if (options->needsRefresh()) options->refresh();
            if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(options->objectView());
                pane && pane->window())
                InspectorChainManager::bringPaneIntoView(*pane);
        });
    } else {
        ControlSurfaceViewInspector::shared()->uninspectThisObject(canvas_);
        UIBuilder::uninspectThisObject(canvas_);
    }
}

void ControlSurface::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (presets_) presets_->setUIItemDescription(description + " -> Local Presets");
    if (canvas_) canvas_->setUIItemDescription(description);
}

void ControlSurface::setOSCQueryEnableState(bool on) {
    if (deleted() || on == oscQueryEnabled_.load()) return;
    // Captured under the old switch state and loaded back under the new one, so the items are set
    // up again for the new state with their contents kept. The early return above spares an
    // unchanged switch this round trip and a repeated notice.
    const Value state = canvas_->createLocalPresetSnapshot();
    oscQueryEnabled_.store(on);
    oscQueryNotice({on ? Notice::Kind::Added : Notice::Kind::Removed, oscQueryPath(), {}});
    canvas_->loadLocalPresetSnapshot(state);
}

Value ControlSurface::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    snap.set("oscq", Value(oscQueryEnabled_.load()));
    snap.set("state", canvas_->createLocalPresetSnapshot());
    if (presets_) snap.set("lclPrsts", presets_->createSnapshot());
    return snap;
}

void ControlSurface::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // Raised before the first change to the canvas, so half-restored items are not published.
    snapRestoring_.store(true);
    // Cleared first; a stored canvas replaces the items itself, keeping the nodes of the keys
    // it brings back (a rename by the base moves them with the surface's tree).
    if (snap["RestContent"].toBool(false) && !snap["state"].isDictionary())
        canvas_->loadLocalPresetSnapshot(Value::dictionary());
    KXPlugin::loadSnapshot(snap);
    if (restoreContent()) {
        // A snapshot without "oscq" counts as on. The value is stored directly, not through
        // setOSCQueryEnableState, which would send a notice and reload the canvas; it is set
        // before the canvas loads so that the items come up under the right state.
        oscQueryEnabled_.store(snap.has("oscq") ? snap["oscq"].toBool(true) : true);
        if (snap["lclPrsts"].isDictionary() && presets_) presets_->loadSnapshotAndOutput(snap["lclPrsts"], false);
        // Loaded after the presets, so the saved canvas has the last word over anything their load
        // changed.
        if (snap["state"].isDictionary()) canvas_->loadLocalPresetSnapshot(snap["state"]);
    }
    // Runs even when the content was not restored, as the base may have changed the name. The flag
    // drops only after it, so publishing resumes with the query nodes in step.
    canvas_->syncQueryNodes(false);
    snapRestoring_.store(false);
}
