/*
 * Splits a text into its non-blank lines and keeps an index to the current one. Text arrives
 * through setContentsFromString, directly or from loadFile, and the two buttons only move the
 * index. One mutex guards the key, text, lines and index, and the getters return copies.
 */
#include "app/effects/vuo/VuoTextFileElement.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Log.h"

Ref<VuoTextFileElement> VuoTextFileElement::createForKey(const std::string& key) {
    Ref<VuoTextFileElement> e = makeObject<VuoTextFileElement>();
    e->key_ = key;
    return e;
}

std::string VuoTextFileElement::key() const {
    std::lock_guard lock(lock_);
    return key_;
}

void VuoTextFileElement::setKey(const std::string& key) {
    std::lock_guard lock(lock_);
    key_ = key;
}

void VuoTextFileElement::setContentsFromString(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Handles Windows line ends: "a\r\n \r\nb" leaves the two lines "a" and "b". Indentation
        // of a kept line is preserved.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    // Splitting is done before locking; the lines and index then change together, so the index
    // never points past a shorter new list.
    std::lock_guard lock(lock_);
    text_ = text;
    lines_ = std::move(lines);
    index_ = 0;
}

bool VuoTextFileElement::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Inserting a buffer that yields no characters sets the fail bit, so an empty file also
    // returns false. The text held before stays in place.
    if (!in || !(text << in.rdbuf())) {
        KXLog("\t\terr: couldn't read text file %s, %s", path.c_str(), "-[FileElement loadFile:]");
        return false;
    }
    setContentsFromString(text.str());
    return true;
}

std::string VuoTextFileElement::fileString() const {
    std::lock_guard lock(lock_);
    return text_;
}

std::string VuoTextFileElement::currentString() const {
    std::lock_guard lock(lock_);
    return lines_.empty() ? std::string() : lines_[index_];
}

size_t VuoTextFileElement::currentIndex() const {
    std::lock_guard lock(lock_);
    return index_;
}

size_t VuoTextFileElement::lineCount() const {
    std::lock_guard lock(lock_);
    return lines_.size();
}

void VuoTextFileElement::parseBackButton() {
    std::lock_guard lock(lock_);
    // Zero is tested first because size_t cannot go negative: with three lines, index 0 steps to
    // 2.
    if (!lines_.empty()) index_ = index_ == 0 ? lines_.size() - 1 : index_ - 1;
}

void VuoTextFileElement::parseFwdButton() {
    std::lock_guard lock(lock_);
    // With three lines, index 2 steps to 0. The empty test also prevents a modulo by zero.
    if (!lines_.empty()) index_ = (index_ + 1) % lines_.size();
}
