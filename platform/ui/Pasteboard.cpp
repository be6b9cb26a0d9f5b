/*
 * Stores typed data in ordered lists, one per pasteboard, and ties the general one to the system
 * clipboard through Qt's MIME data. dataForType, types and contents first replace the general list
 * with what the clipboard holds; setData pulls, changes one entry and pushes the whole list back.
 * String, property-list and file-path calls are conversions on top of setData and dataForType.
 * Named pasteboards are shared through a locked registry, and each one guards its own list with a
 * recursive lock, because locked methods call each other.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/foundation/PropertyList.h"
#include "platform/ui/private/PasteboardPrivate.h"
#include "platform/ui/private/QtBridge.h"

namespace ui {
using namespace detail;

namespace {
// Private format holding the sender's process id in decimal; pasteboardFromMimeData leaves it out,
// so it does not show up as a pasteboard type.
constexpr const char* kOriginFormat = "application/x-jexo5-drag-origin";

// Guards the registry map only; the contents of each pasteboard are under its own lock_.
std::mutex registryLock;
std::map<std::string, Ref<Pasteboard>>& registry() {
    static std::map<std::string, Ref<Pasteboard>> r;
    return r;
}
std::atomic<long> uniqueCounter{0};

QByteArray bytes(const Value::Data& d) {
    return QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
}
Value::Data data(const QByteArray& b) { return Value::Data(b.begin(), b.end()); }
}  // namespace

namespace detail {
QString mimeFormatFor(const std::string& type) {
    if (type == kPasteboardTypeString) return "text/plain";
    if (type == kPasteboardTypeFileURL) return "text/uri-list";
    if (type == kPasteboardTypePNG) return "image/png";
    return qs(type);
}

// Text and URLs are asked for through Qt's own tests rather than by format name; other types need
// an exact format match.
bool mimeDataHasType(const QMimeData& mime, const std::string& type) {
    QString f = mimeFormatFor(type);
    if (type == kPasteboardTypeString) return mime.hasText();
    if (type == kPasteboardTypeFileURL) return mime.hasUrls();
    return mime.hasFormat(f);
}

// The caller owns the result, which has no parent, until it hands it on. With local set, the data
// is also stamped with this process's id, which mimeDataIsLocal compares later.
QMimeData* mimeDataFromItems(const std::vector<std::pair<std::string, Value::Data>>& items, bool local) {
    auto* mime = new QMimeData();
    for (const auto& [type, d] : items) {
        if (type == kPasteboardTypeString)
            mime->setText(QString::fromUtf8(bytes(d)));
        else
            mime->setData(mimeFormatFor(type), bytes(d));
    }
    if (local) mime->setData(kOriginFormat, QByteArray::number(qint64(getpid())));
    return mime;
}

QMimeData* mimeDataFromPasteboard(const Pasteboard& pb, bool local) { return mimeDataFromItems(pb.contents(), local); }

// Null data gives an empty pasteboard. The target has a unique name and so is not the general one:
// filling it neither reads nor writes the clipboard, which keeps pullFromSystem from calling
// itself through setData.
Ref<Pasteboard> pasteboardFromMimeData(const QMimeData* mime) {
    Ref<Pasteboard> pb = Pasteboard::pasteboardWithUniqueName();
    if (!mime) return pb;
    std::vector<std::string> types;
    for (const QString& f : mime->formats()) {
        if (f == kOriginFormat) continue;
        // Plain text may be offered several times, for instance as "text/plain" and
        // "text/plain;charset=utf-8". These become one string entry, taken from Qt's decoded text
        // at the first of them.
        if (f == "text/plain" || f.startsWith("text/plain;")) {
            if (!pb->hasType(kPasteboardTypeString)) pb->setString(ss(mime->text()));
        } else if (f == "text/uri-list") {
            pb->setData(data(mime->data(f)), kPasteboardTypeFileURL);
        } else if (f == "image/png") {
            pb->setData(data(mime->data(f)), kPasteboardTypePNG);
        } else {
            pb->setData(data(mime->data(f)), ss(f));
        }
    }
    return pb;
}

// An id that does not parse reads as 0, which does not match this process, so damaged or unmarked
// data counts as foreign.
bool mimeDataIsLocal(const QMimeData* mime) {
    return mime && mime->hasFormat(kOriginFormat) && mime->data(kOriginFormat).toLongLong() == qint64(getpid());
}
}  // namespace detail

Ref<Pasteboard> Pasteboard::generalPasteboard() { return pasteboardWithName(kPasteboardNameGeneral); }

Ref<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name) {
    if (name.empty()) return pasteboardWithUniqueName();
    std::lock_guard<std::mutex> guard(registryLock);
    // The reference points into the map, so assigning to it registers the new pasteboard. Entries
    // are not removed here, so a name keeps its contents even when no caller holds the object.
    Ref<Pasteboard>& slot = registry()[name];
    if (!slot) slot = makeObject<Pasteboard>(name);
    return slot;
}

// Not entered in the registry: asking for this name later through pasteboardWithName makes a
// different object. The atomic counter keeps names distinct across threads, the process id across
// running processes.
Ref<Pasteboard> Pasteboard::pasteboardWithUniqueName() {
    return makeObject<Pasteboard>("jexo5-pasteboard-" + std::to_string(getpid()) + "-" +
                                  std::to_string(++uniqueCounter));
}

// Without a GUI application there is no clipboard to use, and the general pasteboard then works as
// an ordinary in-process one.
bool Pasteboard::isGeneral() const { return name_ == kPasteboardNameGeneral && haveGuiApplication(); }

// Called with lock_ held, since it replaces items_. If the clipboard offers no data object, the
// last known items stay.
void Pasteboard::pullFromSystem() const {
    if (!isGeneral()) return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return;
    Ref<Pasteboard> copy = pasteboardFromMimeData(mime);
    items_ = copy->contents();
}

void Pasteboard::pushToSystem() {
    if (!isGeneral()) return;
    // The clipboard takes ownership of the new MIME data. No origin mark is added, so this data
    // does not count as local.
    QGuiApplication::clipboard()->setMimeData(mimeDataFromItems(items_, false));
}

long Pasteboard::clearContents() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    items_.clear();
    ++changeCount_;
    if (isGeneral()) QGuiApplication::clipboard()->clear();
    return changeCount_;
}

long Pasteboard::changeCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return changeCount_;
}

// The count is the one from clearContents; adding the types does not raise it. Each declared type
// starts with empty data until setData fills it.
long Pasteboard::declareTypes(const std::vector<std::string>& types) {
    long count = clearContents();
    addTypes(types);
    return count;
}

void Pasteboard::addTypes(const std::vector<std::string>& types) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const std::string& t : types)
        if (!hasType(t)) items_.emplace_back(t, Value::Data());
}

std::vector<std::string> Pasteboard::types() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pullFromSystem();
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item.first);
    return out;
}

// The order of the wanted list decides, not that of the pasteboard: wanting PNG then string from
// one that holds string then PNG answers PNG.
std::string Pasteboard::availableTypeFromArray(const std::vector<std::string>& wanted) const {
    std::vector<std::string> have = types();
    for (const std::string& t : wanted)
        if (std::find(have.begin(), have.end(), t) != have.end()) return t;
    return "";
}

bool Pasteboard::hasType(const std::string& type) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i.first == type; });
}

bool Pasteboard::setData(const Value::Data& d, const std::string& type) {
    if (type.empty()) return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Pushing replaces everything on the clipboard, so the current contents are fetched first;
    // otherwise setting one type would drop formats put there by another program.
    pullFromSystem();
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.first == type; });
    if (it != items_.end())
        it->second = d;
    else
        items_.emplace_back(type, d);
    pushToSystem();
    return true;
}

// nullopt means the type is absent, while a type that was declared but not filled answers empty
// data.
std::optional<Value::Data> Pasteboard::dataForType(const std::string& type) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pullFromSystem();
    for (const auto& item : items_)
        if (item.first == type) return item.second;
    return std::nullopt;
}

bool Pasteboard::setString(const std::string& s, const std::string& type) {
    return setData(Value::Data(s.begin(), s.end()), type);
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    auto d = dataForType(type);
    if (!d) return std::nullopt;
    return std::string(d->begin(), d->end());
}

// False when the value cannot be serialized or the type is empty; the pasteboard is then
// unchanged.
bool Pasteboard::setPropertyList(const Value& value, const std::string& type) {
    auto d = plist::serialize(value, plist::Format::XML);
    return d && setData(*d, type);
}

std::optional<Value> Pasteboard::propertyListForType(const std::string& type) const {
    auto d = dataForType(type);
    // Empty data, as left by a declared type, is treated as no value and not passed to the parser.
    if (!d || d->empty()) return std::nullopt;
    return plist::parse(*d);
}

bool Pasteboard::writeFilePaths(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& p : paths) list += QUrl::fromLocalFile(qs(p)).toEncoded() + "\r\n";
    return setData(data(list), kPasteboardTypeFileURL);
}

std::vector<std::string> Pasteboard::readFilePaths() const {
    std::vector<std::string> out;
    auto d = dataForType(kPasteboardTypeFileURL);
    if (!d) return out;
    // Splitting at LF leaves the CR at the line's end, which trimming removes. Blank lines, "#"
    // comment lines and URLs that are not local files are skipped.
    for (const QByteArray& line : bytes(*d).split('\n')) {
        QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#')) continue;
        QUrl url = QUrl::fromEncoded(t);
        if (url.isLocalFile()) out.push_back(ss(url.toLocalFile()));
    }
    return out;
}

std::vector<std::pair<std::string, Value::Data>> Pasteboard::contents() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pullFromSystem();
    return items_;
}
}  // namespace ui
