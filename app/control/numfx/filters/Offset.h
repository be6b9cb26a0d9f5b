#pragma once
// v' = v + o, o read in the slider's display range.

#include "app/control/numfx/core/NumFXObject.h"

class Offset : public NumFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<Offset> make() { return makeFilter<Offset>(); }
    static std::string fxName() { return "Offset"; }
    static std::string objectDescription();
    void awakeFromNib() override;

protected:
    Offset();
    std::optional<double> process(NumFXPassedPtrProtocol& holder, double v) override;
};
