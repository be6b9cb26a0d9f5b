#pragma once
// The Wii remote's battery indicator: a field from red through yellow to green with the level as
// "NN%" (val 0 to 1). Main thread.

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class ColorChangePanel : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<ColorChangePanel> initWithFrame(const gfx::Rect& frame);
    double val() const { return val_; }
    void setVal(double v);
    // The base colour, the overlay (with its alpha) and the text drawRect paints for a value.
    struct Look {
        ui::Color base, overlay;
        std::string text;
    };
    static Look lookForValue(double v);
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    bool isOpaque() const override { return true; }

protected:
    explicit ColorChangePanel(const gfx::Rect& frame) : ui::View(frame) {}

private:
    double val_ = 0;
};
