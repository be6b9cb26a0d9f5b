#pragma once
// A reader of comma-separated text that reports to a delegate: the start and end of the
// document, of each line, each field with its index, each comment line (first character '#')
// and an error. Fields may be enclosed in double quotes, inside which delimiters, line ends and
// doubled quotes ("" for one ") are text; with sanitising on the enclosing quotes are removed
// and doubled quotes collapsed. Lines end with LF, CR or CR LF; a leading UTF-8 byte order
// mark is skipped. Reading is synchronous; an unterminated quote or text that is not UTF-8
// ends it with an error.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

class CSVParserDelegate {
public:
    virtual ~CSVParserDelegate() = default;
    virtual void parserDidBeginDocument() {}
    virtual void parserDidEndDocument() {}
    virtual void parserDidBeginLine(size_t lineNumber) {}
    virtual void parserDidReadField(const std::string& field, size_t index) {}
    virtual void parserDidEndLine(size_t lineNumber) {}
    virtual void parserDidReadComment(const std::string& comment) {}
    // Reading stops after an error.
    virtual void parserDidFailWithError(const std::string& error) {}
    // Answer true to stop reading (no further callbacks but the end of the document).
    virtual bool parserShouldStop() { return false; }
};

class CSVParser : public Object {
    friend struct ::ObjectFactory;

public:
    // Files above this size are refused.
    static constexpr size_t kMaxFileSize = 8 * 1024 * 1024;

    // nullptr when the file cannot be read (missing, not a regular file, too large).
    static Ref<CSVParser> initWithContentsOfCSVFile(const std::string& path, char delimiter);
    static Ref<CSVParser> initWithString(std::string text, char delimiter);

    void setDelegate(CSVParserDelegate* delegate) { delegate_ = delegate; }
    void setRecognizesComments(bool flag) { recognizesComments_ = flag; }
    void setSanitizesFields(bool flag) { sanitizesFields_ = flag; }

    // Reads the whole text through the delegate; false after an error.
    bool parse();

protected:
    CSVParser(std::string text, char delimiter) : text_(std::move(text)), delimiter_(delimiter) {}

private:
    std::string text_;
    char delimiter_;
    CSVParserDelegate* delegate_ = nullptr;  // the caller keeps it alive during parse()
    bool recognizesComments_ = false;
    bool sanitizesFields_ = false;
};
