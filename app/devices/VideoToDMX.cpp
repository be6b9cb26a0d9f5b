/*
 * Turns the frames of a video tap into DMX values for the dedicated outputs of the DMX manager. A
 * thread loop calls threadProc, which copies the cropped part of a frame into a small grid,
 * converts its colours if asked, reads the pixels back to the CPU and hands them to writeGrid. The
 * settings and the grid size are shared with that thread under localLock_ and the outgoing tap
 * under tapLock_, while gone_ marks that deletion has begun. The options inspector shows the
 * settings of one plugin and sends the user's choices back through setSetting and setPortIndex.
 */
#include "app/devices/VideoToDMX.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/devices/TypedInteger.h"
#include "app/effects/builtin/PBOGLCPUStreamer.h"
#include "app/elements/inspectors/InspectorPages.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/elements/rectangle/RectangleElementView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/PopUpModelTapPopUp.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "kits/glkit/SwizzleNode.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    VideoToDMX, "KXPlugin", [] { return VideoToDMX::make(); },
    (ClassRegistry::Kind{std::nullopt, 150, PluginKind{{{150, "Video To DMX"}}}}))

namespace {
// createSnapshot pairs these names with its values by position, so both lists must keep the same
// order and length. loadSnapshot looks the values up by name.
constexpr const char* kIntKeys[] = {"portIndex",     "startChannel", "pixelsPerUniverse", "readStartCorner",
                                    "readDirection", "readWrapMode", "colorMode",         "pixelPadding"};

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<VideoToDMX>(owner);
    if (!plugin) return {};
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 250));
    content->addSubview(KXPopUpButton::initShowing(gfx::Rect(4, 222, 200, 22), plugin->tapPopUp()));
    Ref<ButtonUIObjectControl> blackOut = ButtonUIObjectControl::initWithFrame(gfx::Rect(210, 220, 86, 26));
    plugin->blackOutButton()->addView(blackOut->viewLink());
    content->addSubview(blackOut);
    rectangleviews::Views crop = rectangleviews::makeRectangleView(gfx::Rect(4, 36, 292, 180), plugin->cropElement());
    content->addSubview(crop.box);
    Ref<ui::TextField> label = ui::TextField::labelWithString("Grid:");
    label->setFrame(gfx::Rect(4, 8, 40, 20));
    content->addSubview(label);
    // The fields' actions hold the plugin weakly, so a field that outlives it neither keeps it
    // alive nor calls into it.
    WeakRef<VideoToDMX> weak = plugin;
    const auto field = [&](double x) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, 6, 50, 22));
        f->setEditable(true);
        f->setAction(ui::Action([weak](Object*) {
            if (auto p = weak.lock()) p->resFieldUsed();
        }));
        content->addSubview(f);
        return f;
    };
    Ref<ui::TextField> width = field(48);
    Ref<ui::TextField> height = field(104);
    // Besides storing the fields, this writes the current grid size into them.
    plugin->setViews(width, height);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VideoToDMX, buildPanel)

VideoToDMX::VideoToDMX()
    : rTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      tapPopUp_(PopUpButtonUIObject::make()),
      crop_(RectangleElement::make()),
      blackOut_(ButtonUIObject::make()) {
    blackOut_->setButtonType(ButtonUIObject::kToggle);
    blackOut_->setTitle("Blackout");
    blackOut_->setTitle2("Blackout");
    crop_->setTitle("Crop Video Src");
    // A starting size only; threadProc replaces it with the size of the frames that arrive.
    crop_->setSize({640, 480});
}

// Does the part of the setup that needs a reference to the finished object, such as the crop
// delegate, the options and the thread's weak reference, which the constructor cannot hand out.
Ref<VideoToDMX> VideoToDMX::make() {
    auto plugin = makePanel<VideoToDMX>();
    plugin->inspectButtonVisibility_ = true;
    plugin->rTap_->setPopUpButtonMode(0);
    // The receiver keeps the tap menu filled and takes the choice; its snapshot holds the pop-up's.
    plugin->tapAdapter_ = PopUpModelTapPopUp::initWithModel(plugin->tapPopUp_);
    plugin->rTap_->setPopUpButton(plugin->tapAdapter_);
    plugin->rTap_->_updatePopUpButtonNow();
    plugin->crop_->setDelegate(plugin);
    plugin->options_ = VideoToDMXOptions::make(plugin);
    // Both nodes get the same set-up apart from their mode. The mode of swizzle_ is fixed below,
    // and threadProc picks that of colorSwizzle_ when a colour mode needs it.
    for (Ref<SwizzleNode>* node : {&plugin->swizzle_, &plugin->colorSwizzle_}) {
        *node = SwizzleNode::make();
        (*node)->setCopyToIOSurface(false);
        (*node)->setCopyAndResize(true);
        (*node)->setCopySize(plugin->copySize());
    }
    // This platform's buffers are RGBA already: the crop-and-resize copies without a swap, so the
    // read-back bytes of a pixel come as R, G, B, A.
    plugin->swizzle_->setSwizzleMode(SwizzleNode::kRGBAtoRGBA);
    plugin->stream_ = PBOGLCPUStreamer::initWithDepth(1);
    plugin->nameFromBase("Video To DMX");
    plugin->pushSizeToFields();
    // The interval of 1/44 second is about 22.7 ms. The loop starts last, so that the first tick
    // finds the taps, nodes and stream in place, and it holds the plugin weakly so as not to keep
    // it alive.
    plugin->thread_ = KXThreadLoop::initWithTimeInterval(1.0 / 44.0, WeakRef<VideoToDMX>(plugin),
                                                         [](VideoToDMX& p) { p.threadProc(); });
    plugin->thread_->start();
    return plugin;
}

void VideoToDMX::setViews(const Ref<ui::TextField>& width, const Ref<ui::TextField>& height) {
    widthField_ = width;
    heightField_ = height;
    pushSizeToFields();
}

void VideoToDMX::prepareToBeDeleted() {
    // The exchange lets one call through; a second one returns at once, even from another thread.
    if (gone_.exchange(true)) return;
    // No tick may run once the nodes and taps below start to go.
    if (thread_) thread_->stopAndWaitUntilDone();
    // The inspector is shared by all plugins, so it has to let go of these options before the
    // plugin is torn down.
    if (options_ && options_->inspected()) VideoToDMXOptionsInspector::shared()->uninspectThisObject(options_);
    // The receiver drops the pop-up before either of them is torn down.
    rTap_->setPopUpButton(nullptr);
    rTap_->prepareToBeDeleted();
    tapPopUp_->prepareToBeDeleted();
    // The tap is taken out under the lock but torn down after its release, so its teardown does
    // not run with tapLock_ held. From then on sTap() returns null.
    Ref<KXTapSend> tap;
    {
        std::lock_guard lk(tapLock_);
        tap.swap(sTap_);
    }
    if (tap) tap->prepareToBeDeleted();
    crop_->prepareToBeDeleted();
    blackOut_->prepareToBeDeleted();
    for (const Ref<SwizzleNode>& node : {swizzle_, colorSwizzle_})
        if (node) node->prepareToBeDeleted();
    if (stream_) stream_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

void VideoToDMX::setPluginName(const std::string& name) {
    KXPlugin::setPluginName(name);
    // Read back from the base class, so that the tap carries the name the plugin really has.
    const std::string now = pluginName();
    std::lock_guard lk(tapLock_);
    // An existing tap is renamed. Otherwise one is made, provided the name is not empty and no
    // other tap bears it; after a clash the plugin has no tap, and the next rename tries again.
    if (sTap_)
        sTap_->setName(now);
    else if (!now.empty() && !KXTapSend::findTapNamed(now))
        sTap_ = KXTapSend::initWithNamePluginPtr(now, selfRef<Object>());
}

Ref<KXTapSend> VideoToDMX::sTap() const {
    std::lock_guard lk(tapLock_);
    return sTap_;
}

void VideoToDMX::setInspected(bool inspected) {
    const bool was = this->inspected();
    KXPlugin::setInspected(inspected);
    // Only a real change is passed on to the options inspector, and nothing is passed on before
    // make has created the options.
    if (was == this->inspected() || !options_) return;
    if (this->inspected())
        VideoToDMXOptionsInspector::shared()->inspectThisObject(options_);
    else
        VideoToDMXOptionsInspector::shared()->uninspectThisObject(options_);
}

videotodmx::Settings VideoToDMX::settings() const {
    // The caller gets a copy taken under the lock, so it never sees a setting half changed by
    // another thread.
    std::lock_guard lk(localLock_);
    return settings_;
}

// Stores one setting by its snapshot name and returns false for an unknown key. "portIndex" is
// unknown here too, because it is kept in output_ and goes through setPortIndex.
bool VideoToDMX::setSetting(const std::string& key, int64_t v) {
    std::lock_guard lk(localLock_);
    videotodmx::Settings& s = settings_;
    if (key == "readStartCorner") return videotodmx::setReadStartCorner(s, v);
    // Out-of-range values are folded rather than refused, and differently for the two keys: 5
    // becomes 1 as a read direction but 0 as a wrap mode.
    if (key == "readDirection") return (s.readDirection = v == 0 ? 0 : 1), true;
    if (key == "readWrapMode") return (s.readWrapMode = v == 1 ? 1 : 0), true;
    if (key == "colorMode") return videotodmx::setColorMode(s, v);
    if (key == "pixelPadding") return videotodmx::setPixelPadding(s, v);
    if (key == "pixelsPerUniverse") return videotodmx::setPixelsPerUniverse(s, v);
    if (key == "startChannel") return videotodmx::setStartChannel(s, v);
    return false;
}

bool VideoToDMX::setPortIndex(int64_t index) {
    // Only negative values are refused. An index past the present outputs is stored, and writeGrid
    // skips the tick if it resolves to no port.
    if (index < 0) {
        KXLog("\t\terr: portIndex %lld refused", static_cast<long long>(index));
        return false;
    }
    output_.setIndex(index);
    return true;
}

gfx::Size VideoToDMX::copySize() const {
    std::lock_guard lk(localLock_);
    return copySize_;
}

void VideoToDMX::setCopySize(double width, double height) {
    {
        // The lock is confined to this block because pushSizeToFields takes localLock_ again
        // through copySize.
        std::lock_guard lk(localLock_);
        copySize_ = gfx::Size(videotodmx::boundedGridSide(width), videotodmx::boundedGridSide(height));
    }
    pushSizeToFields();
}

void VideoToDMX::pushSizeToFields() {
    const gfx::Size size = copySize();
    // The fields are missing until the panel is built; make already calls this before then.
    if (widthField_) widthField_->setIntValue(int(size.width));
    if (heightField_) heightField_->setIntValue(int(size.height));
}

void VideoToDMX::resFieldUsed() {
    if (!widthField_ || !heightField_) return;
    const auto w = typedInteger(widthField_->stringValue());
    const auto h = typedInteger(heightField_->stringValue());
    const gfx::Size old = copySize();
    // Each side stands alone: with a grid of 16 by 9, "abc" as width and "12" as height ask for 16
    // by 12. setCopySize then writes the resulting size back, which also replaces the text that
    // was not a number.
    setCopySize(w ? double(*w) : old.width, h ? double(*h) : old.height);
}

// Nothing to do on a change of the crop, because threadProc reads the rectangle anew on each tick.
void VideoToDMX::rectangleElementUsed(RectangleElement*) {}

// Runs one tick on the loop's thread. It returns false as soon as a step has nothing to work with,
// in which case nothing is written to the ports; the loop's callback ignores the result.
bool VideoToDMX::threadProc() {
    if (gone_ || !rTap_ || !swizzle_ || !colorSwizzle_ || !stream_) return false;
    if (!rTap_->sender()) return false;
    Ref<KXBuffer> frame = rTap_->allocAndSafelyGetBufferCopy();
    if (!frame) return false;
    const gfx::Rect src = frame->srcRect();
    // The crop element follows the size of the incoming video, so that its rectangle refers to the
    // frame being cropped.
    if (crop_->size() != src.size) {
        crop_->setSize(src.size);
        crop_->bang();
    }
    // Only the frame's source rectangle changes here; the cropping itself happens when a swizzle
    // node copies that part into the grid.
    frame->setSrcRect(frame->srcRectCroppedWith(crop_->rect(), true));
    // Size and colour mode are read once, so both nodes work with the same grid even if the user
    // changes it during the tick.
    const gfx::Size size = copySize();
    const int64_t colorMode = settings().colorMode;
    swizzle_->setCopySize(size);
    Ref<KXBuffer> grid = swizzle_->allocBufferBySwizzlingThisBuffer(frame);
    if (!grid) return false;
    // The outgoing tap gets the RGBA grid, before any conversion, so its picture keeps normal
    // colours in the HSV and CMYK modes.
    if (Ref<KXTapSend> tap = sTap()) tap->setBuffer(grid);
    // Mode 2 is HSV and mode 3 is CMYK, as in the inspector's menu; modes 0 and 1 go on with the
    // RGBA grid.
    if (colorMode == 2 || colorMode == 3) {
        colorSwizzle_->setCopySize(size);
        const int64_t mode = colorMode == 2 ? SwizzleNode::kRGBtoHSV : SwizzleNode::kRGBAtoCMYK;
        if (colorSwizzle_->swizzleMode() != mode) colorSwizzle_->setSwizzleMode(mode);
        // Converts from the cropped frame, not from the grid made above, and takes the grid's
        // place for the read-back.
        grid = colorSwizzle_->allocBufferBySwizzlingThisBuffer(frame);
        if (!grid) return false;
    }
    stream_->setNextTexBufferForStream(grid);
    Ref<KXBuffer> cpu = stream_->copyAndGetCPUBufferForStream();
    if (!cpu || !cpu->pixels()) return false;
    // The dimensions come from the buffer that was read back, not from the size asked for, so that
    // they match the pixels passed on.
    const gfx::Rect read = cpu->srcRect();
    return writeGrid(static_cast<const uint8_t*>(cpu->pixels()), int(read.width()), int(read.height()));
}

bool VideoToDMX::writeGrid(const uint8_t* pixels, int width, int height) {
    if (gone_) return false;
    Ref<J5DMXManager> manager = J5DMXManager::mainManager();
    if (!manager) return false;
    const auto outputs = manager->dedicatedOutputs();
    Ref<J5DMXPort> first = output_.resolve(outputs);
    if (!first) return false;
    // Takes the chosen port and those after it: if the second of four outputs is chosen, ports
    // holds the second, third and fourth. Earlier outputs are not touched.
    const auto at = std::find(outputs.begin(), outputs.end(), first);
    const std::vector<Ref<J5DMXPort>> ports(at, outputs.end());
    // A blackout does not skip the tick; the flag goes to writeFrame along with the pixels.
    const bool blackout = blackOut_->intValue() == 1;
    videotodmx::writeFrame(pixels, width, height, settings(), blackout, ports);
    return true;
}

void VideoToDMX::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    // Once deletion has begun the child elements may already be torn down, so they are not given
    // the description.
    if (gone_.load()) return;
    tapPopUp_->setUIItemDescription(description + " -> Video Source");
    blackOut_->setUIItemDescription(description);
    crop_->setUIItemDescription(description);
}

Value VideoToDMX::createSnapshot() {
    if (gone_) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The base class may have nothing to save, but the entries below need a dictionary to go into.
    if (snap.isNull()) snap = Value::dictionary();
    if (Value v = rTap_->createSnapshot(); !v.isNull()) snap.set("rTap", std::move(v));
    if (Value v = crop_->createSnapshot(); !v.isNull()) snap.set("crop", std::move(v));
    const gfx::Size size = copySize();
    // Written as text such as "{16, 9}"; the sscanf pattern in loadSnapshot has to match this
    // form.
    snap.set("size", Value("{" + std::to_string(int(size.width)) + ", " + std::to_string(int(size.height)) + "}"));
    if (Value v = blackOut_->createSnapshot(); !v.isNull()) snap.set("blackOutButton", std::move(v));
    const videotodmx::Settings s = settings();
    // Same order as kIntKeys: the entry at index 1 is the start channel in both.
    const int64_t values[] = {portIndex(),     s.startChannel, s.pixelsPerUniverse, s.readStartCorner,
                              s.readDirection, s.readWrapMode, s.colorMode,         s.pixelPadding};
    for (size_t i = 0; i < std::size(kIntKeys); ++i) snap.set(kIntKeys[i], Value(values[i]));
    return snap;
}

void VideoToDMX::loadSnapshot(const Value& snap) {
    if (gone_ || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // Without restored content only the base class's part of the snapshot is loaded.
    if (!restoreContent()) return;
    if (snap["rTap"].isDictionary()) rTap_->loadSnapshot(snap["rTap"]);
    if (snap["crop"].isDictionary()) crop_->loadSnapshot(snap["crop"]);
    if (snap["size"].isString()) {
        double w = 0, h = 0;
        // Both numbers have to be read; otherwise the present size stays.
        if (std::sscanf(snap["size"].asString().c_str(), "{%lf, %lf}", &w, &h) == 2) setCopySize(w, h);
    }
    if (snap["blackOutButton"].isDictionary()) blackOut_->loadSnapshotAndOutput(snap["blackOutButton"], false);
    for (const char* key : kIntKeys) {
        const Value& v = snap[key];
        // A missing or non-numeric entry keeps the present setting. NaN and infinity are skipped
        // because they have no integer value to convert to.
        if (!v.isNumber() || !std::isfinite(v.toDouble())) continue;
        // Limited before the cast, since converting a double outside the range of int64_t is
        // undefined. A stored 1e12 becomes 1000000000, and the setter then applies its own rules.
        const int64_t n = int64_t(std::clamp(v.toDouble(), -1e9, 1e9));
        if (std::string(key) == "portIndex")
            setPortIndex(n);
        else
            setSetting(key, n);
    }
    // The shared inspector may be showing this plugin, whose settings have just changed underneath
    // it.
    VideoToDMXOptionsInspector::shared()->setNeedsRefresh(true);
}

// ---- inspector

Ref<VideoToDMXOptionsInspector> VideoToDMXOptionsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<VideoToDMXOptionsInspector>([] {
        Ref<VideoToDMXOptionsInspector> i = makeObject<VideoToDMXOptionsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Video to DMX Inspector");
        // The views have to exist before awakeFromNib and before the observer below, because
        // updatePortsMenu uses the port pop-up directly.
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        WeakRef<VideoToDMXOptionsInspector> weak = i;
        i->setupToken_ = NotificationCenter::defaultCenter().addObserver(KXDMXSetupChangedNotification, nullptr,
                                                                         [weak](const Notification&) {
                                                                             // The notification may come from another thread,
                                                                             // while the menu belongs to the main one. Both
                                                                             // lambdas hold the inspector weakly, as the
                                                                             // inspector itself keeps the observer's token.
                                                                             dispatch::asyncMainOrNow([weak] {
                                                                                 if (auto self = weak.lock())
                                                                                     self->updatePortsMenu();
                                                                             });
                                                                         });
        return i;
    }());
    return *instance;
}

void VideoToDMXOptionsInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 260, 278));
    WeakRef<VideoToDMXOptionsInspector> weak = selfRef<VideoToDMXOptionsInspector>();
    double y = 248;
    // Adds a label, returns the y of its row and moves y on by 28 for the next one. The first call
    // returns 248 and leaves 220.
    const auto row = [&](const char* title) {
        Ref<ui::TextField> label = ui::TextField::labelWithString(title);
        label->setFrame(gfx::Rect(4, y + 2, 115, 20));
        pane->addSubview(label);
        y -= 28;
        return y + 28;
    };
    const Ref<VideoToDMXOptionsInspector> self = selfRef<VideoToDMXOptionsInspector>();
    const auto popUp = [&](const char* title, const char* key, std::vector<std::string> items) {
        const double at = row(title);
        Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(120, at, 130, 24));
        p->addItemsWithTitles(items);
        p->selectItemAtIndex(0, false);
        p->setPreventClickInspect(true);
        // The index of the chosen item is the value that gets stored, so the titles below have to
        // follow the numbering of the settings: "Columns" is item 1 and read direction 1.
        inspectorpages::applyChoiceOnMain(
            p, self, [key](VideoToDMXOptionsInspector& i, long index) { i.settingChosen(key, index); });
        pane->addSubview(p);
        return p;
    };
    const auto field = [&](const char* title) {
        const double at = row(title);
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(120, at, 70, 22));
        f->setEditable(true);
        // The three number fields share this handler, which tells them apart by the sender.
        f->setAction(ui::Action([weak](Object* sender) {
            if (auto i = weak.lock()) i->textFieldUsed(dynamic_cast<ui::TextField*>(sender));
        }));
        pane->addSubview(f);
        return f;
    };
    readStartButton = popUp("Read Start:", "readStartCorner", {"Top Left", "Top Right", "Bottom Left", "Bottom Right"});
    readDirectionButton = popUp("Read Direction:", "readDirection", {"Rows", "Columns"});
    readWrapModeButton = popUp("Wrap Mode:", "readWrapMode", {"Same Direction", "Alternate"});
    colorSpaceButton = popUp("Color Mode:", "colorMode", {"Grey", "RGB", "HSV", "CMYK"});
    // The port pop-up takes the row under its label: its message is longer than a column.
    startPortButton = popUp("Start Port:", "portIndex", {});
    // Five labelled rows have brought y from 248 to 108. The pop-up takes that row, and the next
    // line moves the first number field to 80.
    startPortButton->setFrame(gfx::Rect(8, y, 244, 24));
    y -= 28;
    startChannelField = field("Start Channel:");
    pixelsPerUniverseField = field("Pixels / Universe:");
    pixelPaddingField = field("Pixel Padding:");
    pane->setObject(selfRef<VideoToDMXOptionsInspector>());
    setObjectView(pane);
    updatePortsMenu();
    setUIItemDescription(uiItemDescription());
}

void VideoToDMXOptionsInspector::setUIItemDescription(const std::string& description) {
    SingleObjectInspector<VideoToDMXOptions>::setUIItemDescription(description);
    const std::string d = uiItemDescription();
    // Pop-ups that do not exist yet are passed over, so a description may arrive early; buildViews
    // applies it again once they are there.
    for (const auto& [popUp, text] :
         {std::pair{readStartButton, " -> Read Start"}, std::pair{readDirectionButton, " -> Read Direction"},
          std::pair{readWrapModeButton, " -> Wrap Mode"}, std::pair{startPortButton, " -> Start Port"},
          std::pair{colorSpaceButton, " -> Color Mode"}})
        if (popUp && popUp->popUpButtonUIObject()) popUp->popUpButtonUIObject()->setUIItemDescription(d + text);
}

Ref<VideoToDMX> VideoToDMXOptionsInspector::plugin() const {
    Ref<VideoToDMXOptions> o = inspectedObject();
    // Null both when nothing is inspected and when the options no longer have a plugin, so callers
    // need only one test.
    return o ? o->plugin() : nullptr;
}

void VideoToDMXOptionsInspector::updatePortsMenu() {
    Ref<J5DMXManager> manager = J5DMXManager::mainManager();
    const auto outputs = manager ? manager->dedicatedOutputs() : std::vector<Ref<J5DMXPort>>{};
    std::vector<std::string> titles;
    for (const Ref<J5DMXPort>& port : outputs)
        titles.push_back("ARTNET - " + std::to_string(port->subNet()) + " - " + std::to_string(port->universe()));
    // The message is an ordinary menu item at index 0; settingChosen keeps it from being stored as
    // a port.
    if (outputs.empty()) titles.push_back("No DMX Outputs available!");
    // Refilled only when the ports changed: its items keep their receivers.
    if (startPortButton->allItemNames() != titles) {
        startPortButton->removeAllItems();
        startPortButton->addItemsWithTitles(titles);
    }
    // Selected again even when the titles are unchanged, because another plugin may now be
    // inspected.
    if (Ref<VideoToDMX> p = plugin()) startPortButton->selectItemAtIndex(int32_t(p->portIndex()), false);
}

bool VideoToDMXOptionsInspector::refresh() {
    if (deleted()) return false;
    // The base class's answer is what gets returned; the values filled in below do not affect it.
    const bool result = InspectorObject::refresh();
    Ref<VideoToDMX> p = plugin();
    if (!p) return result;
    title_ = "(" + p->pluginName() + ")";
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    const videotodmx::Settings s = p->settings();
    readStartButton->selectItemAtIndex(int32_t(s.readStartCorner), false);
    readDirectionButton->selectItemAtIndex(int32_t(s.readDirection), false);
    readWrapModeButton->selectItemAtIndex(int32_t(s.readWrapMode), false);
    colorSpaceButton->selectItemAtIndex(int32_t(s.colorMode), false);
    // Brings the menu up to date with the present outputs and selects the plugin's port in it.
    updatePortsMenu();
    startChannelField->setIntValue(s.startChannel);
    pixelsPerUniverseField->setIntValue(s.pixelsPerUniverse);
    pixelPaddingField->setIntValue(s.pixelPadding);
    return result;
}

void VideoToDMXOptionsInspector::settingChosen(const char* key, long at) {
    Ref<VideoToDMX> p = plugin();
    // A negative index means that no item was chosen.
    if (!p || deleted() || at < 0) return;
    if (std::string_view(key) != "portIndex")
        p->setSetting(key, at);
    else if (J5DMXManager::mainManager() && size_t(at) < J5DMXManager::mainManager()->dedicatedOutputs().size())
        p->setPortIndex(at);
}

void VideoToDMXOptionsInspector::textFieldUsed(ui::TextField* sender) {
    Ref<VideoToDMX> p = plugin();
    if (!p || !sender || deleted()) return;
    // A text that is not a number changes no setting.
    if (auto v = typedInteger(sender->stringValue())) {
        if (sender == startChannelField.get()) p->setSetting("startChannel", *v);
        if (sender == pixelsPerUniverseField.get()) p->setSetting("pixelsPerUniverse", *v);
        if (sender == pixelPaddingField.get()) p->setSetting("pixelPadding", *v);
    }
    // Runs whether or not the text was accepted, so the field goes back to the value in force
    // after a refused or adjusted entry.
    setNeedsRefresh(true);
    refresh();
}
