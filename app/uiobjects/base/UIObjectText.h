#pragma once
// A drawable string of an item model with its text attributes ({"NSColor": colour marker,
// "NSFont": font marker}, the keyed-archive markers). The model sets it from whatever thread
// changes the value; the controls and GL views read it while they draw and turn it into
// their own label objects. Guarded by its own lock.

#include <mutex>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class UIObjectText : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<UIObjectText> initWithString(const std::string& text) { return makeObject<UIObjectText>(text); }

    std::string string() const {
        std::lock_guard lk(lock_);
        return text_;
    }
    void setString(const std::string& text) {
        std::lock_guard lk(lock_);
        text_ = text;
    }
    Value fontAttributes() const {
        std::lock_guard lk(lock_);
        return attribs_;
    }
    void setFontAttributes(const Value& attribs) {
        std::lock_guard lk(lock_);
        attribs_ = attribs;
    }

protected:
    explicit UIObjectText(std::string text) : text_(std::move(text)) {}

private:
    mutable std::mutex lock_;
    std::string text_;
    Value attribs_;
};
