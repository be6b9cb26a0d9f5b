#pragma once
// The text a text-source composition draws: a text file's contents taken one line at a time.
// The current line is what the composition's text-file input receives; the back and forward
// buttons step through the non-empty lines and wrap at either end.

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class VuoTextFileElement : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<VuoTextFileElement> createForKey(const std::string& key);

    std::string key() const;
    void setKey(const std::string& key);
    // Replaces the text and shows its first line.
    void setContentsFromString(const std::string& text);
    // False (logged) when the file cannot be read.
    bool loadFile(const std::string& path);
    std::string fileString() const;
    // The line shown; empty without text.
    std::string currentString() const;
    size_t currentIndex() const;
    size_t lineCount() const;
    void parseBackButton();
    void parseFwdButton();

protected:
    VuoTextFileElement() = default;

private:
    mutable std::mutex lock_;
    std::string key_;
    std::string text_;
    std::vector<std::string> lines_;
    size_t index_ = 0;
};
