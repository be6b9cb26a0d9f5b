#pragma once
// "Movie Recorder Inspector": edits one recorder's options (still type, codec, quality and
// alpha by what the codec allows, frame-rate throttle, size, audio, what happens to a finished
// file, workspace presets, the custom folder). One instance, a workspace inspector, shown while
// a recorder is inspected. Main thread; the options are read and written through their locked
// accessors.

#include <optional>
#include <string>

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/plugins/recorder/VideoCaptureOptions.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

class KXButton;
class KXPopUpButton;

class VideoCaptureOptionsInspector : public InspectorObject {
public:
    static const Ref<VideoCaptureOptionsInspector>& instance();
    static Ref<VideoCaptureOptionsInspector> make();
    // Only one options object is shown: a second replaces the first.
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    bool refresh() override;
    // After the base: the pop-ups take "-> Img File Type", "-> Video Codec", "-> Quality" and
    // "-> Audio Codec" of the description, the folder button the description itself.
    void setUIItemDescription(const std::string& description) override;
    Ref<VideoCaptureOptions> inspectedOptions() const;
    // The header text, "(<recorder's name>)".
    std::string headerText() const { return headerText_; }

    // Item actions.
    void videoItemUsed(Object* sender);
    void fpsItemUsed(Object* sender);
    void resItemUsed(Object* sender);
    void audioItemUsed(Object* sender);
    void pageItemUsed(Object* sender);
    void otherItemUsed(Object* sender);
    void customExportItemUsed(Object* sender);
    // The item pop-ups' choices, by item index, and the folder button (main thread).
    void imgFileTypeChosen(long index);
    void codecChosen(long index);
    void qualityChosen(long index);
    void audioFormatChosen(long index);
    void customExportChooseButtonUsed(Object*);

    static bool codecAllowsQuality(const std::optional<std::string>& codec);
    static bool codecAllowsAlpha(const std::optional<std::string>& codec);
    // A number typed in the user's way ("29.97" or "29,97"); nullopt when it does not parse whole.
    static std::optional<double> parseNumber(const std::string& text);

    // Outlets, set by the interface.
    // Item controls: the inspector's own, not inspected on a click (the options' snapshot keeps
    // the values they choose).
    Ref<KXPopUpButton> imgFileTypePUB, codecPUB, qualityPUB, audioCodecPUB;
    Ref<KXButton> customExportChooseButton;
    Ref<ui::Button> alphaToggle, fpsToggle, resToggle, audioToggle, addToPageToggle, addEmptyToggle, addQuantizedToggle,
        ignoreWorkspacePresetsToggle, customExportDirToggle;
    Ref<ui::TextField> fpsField, widthField, heightField, customExportDirField;

protected:
    VideoCaptureOptionsInspector();
    friend struct ::ObjectFactory;

private:
    void updateCodecSpecificAttribs(VideoCaptureOptions& o);
    std::string headerText_;
};
