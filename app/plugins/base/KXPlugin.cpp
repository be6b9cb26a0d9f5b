/*
 * Keeps a plug-in's name, description, snapshot and inspection state, and passes changes on to the
 * window tab, the inspector and the address space. Names made from a base name or read from a
 * snapshot end in the virtual setPluginName, so a subclass's override sees them too; the base
 * version then sets the tab title and the description, which is pushed to the controls. The
 * strings sit behind two mutexes, held just for the copy and released before other code is called.
 */
#include "app/plugins/base/KXPlugin.h"

#include <strings.h>

#include "app/foundation/windows/DragTabReceiver.h"
#include "app/plugins/base/KXPluginInspector.h"
#include "app/plugins/base/ProjPlugins.h"
#include "kits/weakref/HoldR.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

// The factory answers nullptr: the class name is registered for its place under
// DragTabViewController, but a bare KXPlugin cannot be created through the registry.
JEXO_REGISTER_CLASS(KXPlugin, "DragTabViewController", []() -> Ref<KXPlugin> { return nullptr; })

namespace {
std::mutex& inspectorLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

Ref<InspectorObject> KXPlugin::sharedInspector() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* inspector = new Ref<InspectorObject>;
    // Check and creation happen under one lock, so two first callers cannot build two inspectors.
    // The mutex is not recursive: make and registerInspectorObject must not come back here on this
    // thread.
    std::lock_guard guard(inspectorLock());
    if (!*inspector) {
        *inspector = KXPluginInspector::make();
        InspectorChainManager::registerInspectorObject(*inspector);
    }
    return *inspector;
}

Ref<InspectorObject> KXPlugin::inspectorInstance() const { return sharedInspector(); }

void KXPlugin::prepareToBeDeleted() {
    if (deleted()) return;
    if (inspected()) sharedInspector()->uninspectThisObject(selfRef<Object>());
    DragTabViewController::prepareToBeDeleted();
}

// ---- names

void KXPlugin::setPluginName(const std::string& name) {
    if (name.empty()) {
        KXLog("\t\tERR %s bailing, passed name is '%s'", "-[KXPlugin setPluginName:]", name.c_str());
        return;
    }
    {
        // The lock ends with this block because setUIItemDescription leads into a virtual method,
        // and an override that reads pluginName() would deadlock on it.
        std::lock_guard guard(nameLock_);
        pluginName_ = name;
    }
    setControllerTabTitle(name);
    setUIItemDescription("Plugin '" + name + "'");
}

void KXPlugin::loadPath(const std::string&) {}

bool KXPlugin::setPluginNameMovingNodes(const std::string& name) {
    const std::string old = pluginName();
    // The qualified call runs the base version alone, so an override of setPluginName can use this
    // helper without calling itself forever.
    KXPlugin::setPluginName(name);
    const std::string now = pluginName();
    // A refused name leaves the old one, and with it the nodes, where they are.
    if (old.empty() || now == old) return false;
    // Renaming "Clock" to "Timer" moves "/Clock" to "/Timer"; a first naming has no old name and
    // has returned above.
    return OSCAddressSpace::mainAddressSpace()->renameAddress("/" + old, "/" + now);
}

void KXPlugin::nameFromBase(const std::string& baseName) {
    // Set first, since generateUniqueNameForPlugin receives just the plug-in and no base name.
    setBasePluginName(baseName);
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
}

std::string KXPlugin::pluginName() const {
    std::lock_guard guard(nameLock_);
    return pluginName_;
}

std::string KXPlugin::basePluginName() const {
    std::lock_guard guard(nameLock_);
    return basePluginName_;
}

void KXPlugin::setBasePluginName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    basePluginName_ = name;
}

int KXPlugin::pluginNameCompare(const KXPlugin* other) const {
    if (!other) return 1;
    // Each name is a copy whose lock is already released, so comparing a plug-in with itself
    // cannot deadlock. strcasecmp may answer any positive or negative number, hence the reduction
    // below; "clock" and "Clock" give 0.
    const int c = strcasecmp(pluginName().c_str(), other->pluginName().c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- description

std::string KXPlugin::uiItemDescription() const {
    if (deleted()) return {};
    std::lock_guard guard(uiItemDescriptionLock_);
    return uiItemDescription_;
}

void KXPlugin::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    {
        std::lock_guard guard(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    pushUIItemDescriptionToItems(description);
}

// Subclasses label their own controls after this.
void KXPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    if (Ref<DragTabReceiver> receiver = tabSpriteReceiver())
        receiver->setReceiverDescription(description + " -> Window Tab");
}

// ---- snapshot

Value KXPlugin::createSnapshot() {
    if (deleted()) return Value();
    Value snap = DragTabViewController::createSnapshot();
    const std::string name = pluginName();
    if (!name.empty()) snap.set("name", Value(name));
    snap.set("kind", Value(className()));
    return snap;
}

void KXPlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (inspected()) sharedInspector()->uninspectThisObject(selfRef<Object>());
    DragTabViewController::loadSnapshot(snap);
    if (!snap.has("name")) return;
    const std::string saved = snap["name"].toString();
    if (saved == pluginName()) return;
    // A stored name is held to the same rules as a typed one, so that a file cannot put the
    // plug-in's nodes onto another tree.
    if (!ProjPlugins::isAcceptablePluginName(saved)) {
        KXLog("\t\terr: %s refusing saved plugin name '%s'", "-[KXPlugin loadSnapshot:]", saved.c_str());
        return;
    }
    // The saved name wins: if another plug-in is already called "Clock", that one gets a new
    // unique name first, so that the name is free when this one takes it.
    auto holder = ProjPlugins::findPluginNamed(saved);
    if (holder && holder.get() != this) holder->setPluginName(ProjPlugins::generateUniqueNameForPlugin(holder));
    setPluginName(saved);
}

// ---- inspection and windows

void KXPlugin::setInspected(bool inspected) {
    inspected_.store(inspected);
    if (inspected || dragTabWindow()) return;
    // Neither inspected nor in a window, the content has no place to show. The block holds the
    // view and not the plug-in, which may be gone by the time it runs.
    if (auto content = contentView()) {
        dispatch::asyncMainOrNow([content] { content->removeFromSuperview(); });
    }
}

void KXPlugin::inspectThisObject(const Ref<KXPlugin>& plugin) {
    if (plugin) sharedInspector()->inspectThisObject(plugin);
}

void KXPlugin::inspectThisObjectToo(const Ref<KXPlugin>& plugin) {
    if (plugin) sharedInspector()->inspectThisObjectToo(plugin);
}

void KXPlugin::uninspectThisObject(const Ref<KXPlugin>& plugin) {
    if (plugin) sharedInspector()->uninspectThisObject(plugin);
}

void KXPlugin::uninspectAll() { sharedInspector()->uninspectAll(); }

Ref<KXPlugin> KXPlugin::firstInspectedObject() {
    // A plug-in with its own window is passed over, so the answer can be null while plug-ins are
    // inspected.
    auto inspector = std::dynamic_pointer_cast<KXPluginInspector>(sharedInspector());
    return inspector ? inspector->firstShownPlugin() : nullptr;
}

void KXPlugin::refreshInspectorIfInspected() {
    if (deleted() || !inspected()) return;
    sharedInspector()->setNeedsRefresh(true);
}

void KXPlugin::openInNewWindow() {
    if (dragTabWindow()) return;
    const gfx::Size size = defaultViewSize();
    // A 300 by 200 view asks for a 306 by 229 window frame.
    const double w = size.width + 6, h = size.height + 29;
    auto window = DragTabWindow::createWithFrame(DragTabWindow::cascadedFrame({w, h}));
    if (!window) return;
    auto self = selfRef<KXPlugin>();
    window->addController(self);
    window->selectController(self);
    window->orderFront();
}

void KXPlugin::selectMyWindowTab() {
    if (deleted()) return;
    if (auto window = dragTabWindow()) window->selectController(selfRef<KXPlugin>());
}

void KXPlugin::setNeedsFlashRedraw() {
    if (deleted()) return;
    if (auto window = dragTabWindow())
        if (auto content = window->dragTabContentView()) content->setNeedsFlashRedraw();
}

void KXPlugin::postCloseWindowCallback() {
    if (auto list = ProjPlugins::singleton()) list->tableViewSelectionDidChange();
    // Out of its window it is shown in the inspector, also when it was inspected all along
    // (then inspecting it again asks for no refresh).
    refreshInspectorIfInspected();
}
