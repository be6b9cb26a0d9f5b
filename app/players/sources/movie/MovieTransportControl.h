#pragma once
// One transport control of the movie player in its stored form: a slider, a toggle button or a
// pop-up whose state lives in the player. The snapshot is the control's own dictionary (a
// slider's normalised "val" with its envelope "minEnv"/"maxEnv", a button's "val", a pop-up's
// "selectedItemName"); keys it does not use (receivers, senders, presets) are kept from the last
// load and written back. Loading applies the values through the player's setters. Any thread.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/uiobjects/button/ButtonImageTiles.h"
#include "platform/foundation/Object.h"

class MovieTransportControl : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    // A slider's state in its display range: the value and the envelope.
    struct SliderState {
        double value = 0;
        double minEnv = 0, maxEnv = 1;
    };
    struct Range {
        double lo = 0, hi = 1;
    };
    struct SliderFns {
        std::function<Range()> range;
        std::function<SliderState()> get;
        std::function<void(const SliderState&)> set;
        double defaultValue = 0;
        bool hasEnvelope = false;  // only then is the envelope stored and loaded
    };
    struct ButtonFns {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    struct PopUpFns {
        std::function<std::vector<std::string>()> titles;
        std::function<long()> get;  // -1: nothing selected
        std::function<void(long)> set;
        long defaultIndex = 0;
    };

    static Ref<MovieTransportControl> slider(SliderFns fns);
    static Ref<MovieTransportControl> button(ButtonFns fns);
    static Ref<MovieTransportControl> popUp(PopUpFns fns);

    // At its default value with nothing else stored (a pop-up without items counts as default).
    bool defaultState();
    // The selected pop-up item's title, empty when none.
    std::string selectedTitle() const;
    Value createSnapshot() override;
    // Non-dictionaries are ignored; a dictionary without the control's keys keeps the value.
    void loadSnapshot(const Value& snap) override;
    // Back to the default value; the kept keys go.
    void resetToDefault();
    // A button's image tiles, which the player's view draws in place of its plain look.
    void useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize) {
        imageTiles_.useThisImageTileDict(dict, tileSize);
    }
    const ButtonImageTiles& imageTiles() const { return imageTiles_; }

protected:
    MovieTransportControl() = default;

private:
    enum class Kind { Slider, Button, PopUp };
    Value ownKeys();

    Kind kind_ = Kind::Button;
    SliderFns slider_;
    ButtonFns button_;
    PopUpFns popUp_;
    mutable std::mutex lock_;
    Value kept_ = Value::dictionary();
    ButtonImageTiles imageTiles_;
};
