#pragma once
// What a composition host keeps for a text or image source: the text-file element (the text and
// its stepper, titled "Text Input") and the element that picks the style composition among the
// asset library's text or image sources, each made on first need and kept until dropped or
// closed. The library lies above the hosts, so the picking element comes from a maker the shell
// installs; the host sees it as an element box, its delegate, its choice and its quiet
// selections. Any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/elements/base/ElementBox.h"
#include "app/elements/file/FileElement.h"

// The source chosen in a picking element.
struct CompositionStyleChoice {
    int64_t type = 0;                       // 13 a Vuo source, 2 a composition-scene one
    std::optional<std::string> resource{};  // its composition's path
    Value snapshot{};                       // its stored panel values (a dictionary or null)
    bool missing = false;
    std::string title{};  // its entry's title
    bool direct = false;  // an entry that stands for no source ("<Direct Playback>")
};

// A picking element as the asset library makes it: the element, what keeps its delegate, the
// chosen source (nullopt when nothing is chosen; `direct` for an entry without a source) and the
// quiet selections (no `used`).
struct CompositionStyleElementParts {
    Ref<ElementBox> element;
    Ref<Object> delegate;
    std::function<std::optional<CompositionStyleChoice>()> chosen;
    std::function<void(const std::string& title)> selectQuietly;
    // The source the kind's user default names, else the kind's first one.
    std::function<void()> selectDefault;
};

class CompositionSourceElements {
public:
    Ref<FileElement> fileElement() const;
    // Makes the file element when missing (nothing once closed), the delegate told of its use.
    Ref<FileElement> createFileElement(const Ref<Object>& delegate);
    // Lets go of the file element (the caller ends it).
    Ref<FileElement> takeFileElement();

    Ref<ElementBox> element() const;
    CompositionStyleElementParts parts() const;
    // Makes the picking element when missing (nothing once closed or when the maker makes none),
    // keyed and titled, showing the default source.
    Ref<ElementBox> createElement(const std::function<CompositionStyleElementParts()>& make, const std::string& key,
                                  const std::string& title);

    // {elementKey: the picking element's snapshot, "txtFile": the file element's} for the
    // elements that exist and give one (the file element only withFile); null when empty.
    Value createSnapshot(const std::string& elementKey, bool withFile) const;
    // The item description of both elements, also of those made later.
    void setUIItemDescription(const std::string& description);
    // Ends both elements; nothing is made afterwards.
    void close();

private:
    std::optional<std::string> description() const;

    mutable std::mutex lock_;
    bool closed_ = false;
    Ref<FileElement> file_;
    CompositionStyleElementParts parts_;
    std::optional<std::string> description_;
};
