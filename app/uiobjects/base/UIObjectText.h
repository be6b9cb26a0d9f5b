#pragma once
// A drawable string of an item model with its text attributes ({"NSColor": colour marker,
// "NSFont": font marker}, the keyed-archive markers). The model sets it from whatever thread
// changes the value; the controls and GL views read it while they draw and turn it into
// their own label objects. Guarded by its own lock.
//
// A text that follows a value often changed and seldom drawn takes a source instead: the model
// calls invalidate() on each change (one atomic add) and the string is made again from the
// source only when someone reads it after a change.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class UIObjectText : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<UIObjectText> initWithString(const std::string& text) { return makeObject<UIObjectText>(text); }

    // The source (set once, before the text is shared) must be safe to call from any thread
    // and must not use this text; answering nullopt keeps the last string.
    static Ref<UIObjectText> initWithSource(std::function<std::optional<std::string>()> source) {
        auto t = makeObject<UIObjectText>(std::string());
        t->source_ = std::move(source);
        return t;
    }
    void invalidate() { generation_.fetch_add(1, std::memory_order_release); }

    std::string string() const {
        if (!source_) {
            std::lock_guard lk(lock_);
            return text_;
        }
        const uint64_t g = generation_.load(std::memory_order_acquire);
        {
            std::lock_guard lk(lock_);
            if (g == madeGeneration_) return text_;
        }
        std::optional<std::string> made = source_();  // outside the lock: the source takes its own
        std::lock_guard lk(lock_);
        // A reader that started later may have stored a newer string already.
        if (made && g > madeGeneration_) {
            text_ = std::move(*made);
            madeGeneration_ = g;
        }
        return text_;
    }
    void setString(const std::string& text) {
        std::lock_guard lk(lock_);
        text_ = text;
        madeGeneration_ = generation_.load(std::memory_order_acquire);
    }
    Value fontAttributes() const { return *sharedFontAttributes(); }
    // The attributes without a copy: a set once handed out never changes (a new one replaces
    // it), so a drawer may keep what it worked out from it for as long as it holds it.
    std::shared_ptr<const Value> sharedFontAttributes() const {
        std::lock_guard lk(lock_);
        return attribs_;
    }
    // One attribute ("NSFont", "NSColor"), without copying the others.
    Value fontAttribute(const std::string& key) const { return (*sharedFontAttributes())[key]; }
    void setFontAttributes(const Value& attribs) { setSharedFontAttributes(std::make_shared<const Value>(attribs)); }
    // A set that never changes, shared with its owner and other texts (no copy).
    void setSharedFontAttributes(std::shared_ptr<const Value> attribs) {
        if (!attribs) attribs = std::make_shared<const Value>();
        std::lock_guard lk(lock_);
        attribs_.swap(attribs);
    }

protected:
    explicit UIObjectText(std::string text) : text_(std::move(text)) {}

private:
    mutable std::mutex lock_;
    mutable std::string text_;
    std::shared_ptr<const Value> attribs_ = std::make_shared<const Value>();
    std::function<std::optional<std::string>()> source_;
    std::atomic<uint64_t> generation_{1};
    mutable uint64_t madeGeneration_ = 0;
};
