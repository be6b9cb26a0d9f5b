#pragma once
// The element boxes that pick a text source (TXTSrcElement) or an image source (IMGSrcElement,
// its first entry "<Direct Playback>": the image shown unchanged) from the text and image source
// library. Each holds one pop-up model, kept filled by its button controller, and keeps the
// choice in its snapshot ("PUB", the pop-up's). A choice of a composition-scene source shows
// the caution arrow while the warning mode asks for it. The delegate reads the chosen asset as
// the represented object of the selected item and is told on the thread that chose. Nothing
// once deleted.

#include <optional>
#include <string>

#include "app/assets/AssetRefTXTIMG.h"
#include "app/assets/SourceButtonController.h"
#include "app/elements/base/ElementBox.h"
#include "app/elements/base/ElementBoxView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"

class TXTSrcElement;
class IMGSrcElement;

class TXTSrcElementDelegate {
public:
    virtual ~TXTSrcElementDelegate() = default;
    virtual void txtSrcElementUsed(TXTSrcElement* element) = 0;
};

class IMGSrcElementDelegate {
public:
    virtual ~IMGSrcElementDelegate() = default;
    virtual void imgSrcElementUsed(IMGSrcElement* element) = 0;
};

class SourceElement : public ElementBox {
public:
    static constexpr const char* kCautionImage = "caution";
    // Lets the hosts below the asset library place these elements: the panels' view of a source
    // element (createView) and the Vuo holder's text-source element (called by the shell).
    static void installHostSeams();

    void prepareToBeDeleted() override;
    // The pop-up's action: the arrow, then bang.
    void popUpButtonUsed(Object* sender);
    // With nothing chosen the first entry is chosen quietly; then the arrow and the delegate.
    void bang();
    // A load's stored choice (an element snapshot; an empty one keeps the choice) taken without
    // output, then one bang, so that the host loads the chosen source once. Nothing for an
    // element that is no source element.
    static void loadStoredChoice(const Ref<ElementBox>& element, const Value& stored);
    // Chooses the entry of that title; with output the delegate is told, without it only the
    // arrow follows.
    void pubSelectSourceNamed(const std::string& name, bool output);
    void _updateCIQCWarningVisibility();
    void selectDefaultSource() {}
    // The chosen source; nullptr for none or "<Direct Playback>".
    Ref<AssetRefTXTIMG> selectedAsset() const;

    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }
    const Ref<SourceButtonController>& controller() const { return controller_; }

    // The base's keys and "PUB"; null once deleted.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override { loadSnapshot(snap, true); }
    void loadSnapshot(const Value& snap, bool output);
    // "<description> -> TXT Src UI '<key>'" or "... -> Img. Source UI '<key>'".
    void setUIItemDescription(const std::string& description) override;

    // The element placed on a panel: its box with the pop-up's control filling the content view
    // and following its size; a press on the control inspects nothing. Main thread; nullptr once
    // deleted.
    Ref<ElementBoxView> createView(const gfx::Rect& frame);
    // The control of a view this element made; nullptr for another view.
    static Ref<PopUpButtonUIObjectControl> popUpControlIn(const ElementBoxView& view);

protected:
    SourceElement(const char* descriptionInfix, int32_t initialIndex)
        : descriptionInfix_(descriptionInfix), initialIndex_(initialIndex) {}
    void generalInit(const Ref<SourceButtonController>& controller);
    virtual void tellDelegate() = 0;

private:
    const char* const descriptionInfix_;
    const int32_t initialIndex_;
    Ref<PopUpButtonUIObject> popUpButton_;
    Ref<SourceButtonController> controller_;
};

class TXTSrcElement : public SourceElement {
    friend struct ::ObjectFactory;

public:
    // Shows the first text source.
    static Ref<TXTSrcElement> make();
    // Keeps the delegate (weakly) only when it is a TXTSrcElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;

protected:
    TXTSrcElement() : SourceElement(" -> TXT Src UI '", 0) {}
    void tellDelegate() override;
};

class IMGSrcElement : public SourceElement {
    friend struct ::ObjectFactory;

public:
    // Shows the first image source, or nothing chosen when there is none.
    static Ref<IMGSrcElement> make();
    // Keeps the delegate (weakly) only when it is an IMGSrcElementDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    // An image-style name of an older project as an element snapshot {"PUB": ...}; null for
    // no name.
    static Value _convertB7MenuItemName(const std::optional<std::string>& name);

protected:
    IMGSrcElement() : SourceElement(" -> Img. Source UI '", 1) {}
    void tellDelegate() override;
};
