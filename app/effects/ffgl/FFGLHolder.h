#pragma once
// Hosts one FFGL plug-in for a source (type 0) or an effect (type 1): the GL kit's plug-in
// object, a keyed parameter panel filled from the plug-in's description, and the render of one
// frame. Panel changes made on any thread are marked by the panel and handed to the plug-in in
// the next render, only those changed since the last one. An effect's first image input is fed
// with the frame's image and gets no control; other image inputs are tap inputs, which read the
// frame's image while they have no tap of their own.
//
// Text parameters have no control of the panel's kinds: the holder keeps their strings, marks a
// change the same way and saves them in the panel's snapshot next to the other items.
//
// Locks: renderLock_ is held for a whole render and around the plug-in's teardown;
// readonlyLock_ guards the description, the input port name and the texts. File changes do
// not take renderLock_: the plug-in object serialises its own calls.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/effects/coreimage/UIBuilder.h"
#include "kits/glkit/KXFrame.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/gl/Context.h"

class FFGLHolder : public Object {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t { kSource = 0, kEffect = 1 };
    // The image input an effect's frame goes to (the plug-in layer names image inputs so).
    static constexpr const char* kEffectInputImageKey = "inputImage";

    // nullptr (logged) without a context, below 1 x 1 or without a plug-in object. A path that
    // does not load leaves the holder without parameters; its renders leave frames unchanged.
    static Ref<FFGLHolder> initWithFile(const std::optional<std::string>& path, int64_t type,
                                        const Ref<gl::Context>& context, gfx::Size size);

    // Empties the panel, loads the plug-in and fills the panel with its defaults.
    void useFile(const std::string& path);
    void populateUIBuilder();
    // A new size restarts the plug-in: every item is sent again in the next render.
    void setSize(gfx::Size size);
    gfx::Size size() const;
    // Renders one frame and replaces its image; the image stays when the plug-in gives none.
    void applyFilterToFrame(KXFrame* frame);

    Value pluginAttribsDict() const;
    std::optional<std::string> fxInputImagePortName() const;
    std::string pluginPath() const;
    bool wants2DTex() const { return !plugin_ || !plugin_->isRemote(); }
    bool wantsIOSurface() const { return !plugin_ || plugin_->isRemote(); }
    void setUIItemDescription(const std::string& description);

    int64_t type() const { return type_.load(); }
    void setType(int64_t type) { type_.store(type); }
    const Ref<UIBuilder>& uiBuilder() const { return uiBuilder_; }
    bool renderToIOSurface() const { return renderToIOSurface_.load(); }
    void setRenderToIOSurface(bool flag) { renderToIOSurface_.store(flag); }

    // Text parameters. False for a key that is not a text parameter of the plug-in.
    bool setStringForKey(const std::string& text, const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key) const;
    // The panel's snapshot with the texts among its items; null when there is nothing.
    Value createPanelSnapshot();
    void loadPanelSnapshot(const Value& snap);

    void prepareToBeDeleted() override;
    ~FFGLHolder() override;

protected:
    FFGLHolder() = default;

private:
    void sendTriggeredItems(const Value& description);  // renderLock_ held
    void bangItems();
    void loadPlugin(const std::string& path);

    std::atomic<bool> deleted_{false};
    std::atomic<int64_t> type_{kEffect};
    std::atomic<bool> renderToIOSurface_{false};
    Ref<UIBuilder> uiBuilder_;
    Ref<FFGLPluginUniversal> plugin_;
    std::mutex renderLock_;
    mutable std::mutex readonlyLock_;
    // Replaced whole, never changed in place: a render takes the pointer, not a copy.
    std::shared_ptr<const Value> attribsDict_ = std::make_shared<const Value>();
    gfx::Size size_;
    std::optional<std::string> fxInputImagePortName_;
    std::map<std::string, std::string> texts_;
    std::set<std::string> changedTexts_;
};
