/*
 * Keeps a settings file in memory as ordered lines (entries before the first section, then
 * sections of entries), and flush writes them back, with every unchanged line exactly as it was
 * read. Each public write goes through commit: the change is applied here, queued in pending_,
 * and, outside Update, the file is read afresh under FolderLock. adoptFile then replays every
 * queued change on that copy and takes its lines, and flush writes the result. Update does the
 * same for a whole edit, with batch_ making the commits inside it only apply and queue. Reads look
 * only at the lines in memory.
 */
#include "common/IniFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/NumberText.h"
#include "common/TextUtil.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace hex {

namespace {

// Holds the lock of the folder a settings file lies in while it is read and
// written anew, so that two programs changing keys of one file at the same
// moment both keep their change. It waits a while for another program's
// write, never for ever: a folder that cannot be locked (a network share
// without locks, a read-only one) is written as before.
class FolderLock {
public:
    // The folder is the path up to the last '/': "a.ini" gives ".", "/a.ini" gives "/", "/x/a.ini"
    // gives "/x". When the folder cannot be opened or locked, fd_ stays -1 and the caller writes
    // without the lock.
    explicit FolderLock(const std::string& file) {
#if defined(__unix__) || defined(__APPLE__)
        const size_t slash = file.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        fd_ = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
        if (fd_ < 0) return;
        // 300 tries 10 000 µs apart: about three seconds of waiting before giving up.
        for (int tries = 0; tries < kTries; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            // Any failure other than "held by another" or an interrupted call ends the waiting at
            // once.
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            ::usleep(kTryMicroseconds);
        }
        ::close(fd_);
        fd_ = -1;
#else
        (void)file;
#endif
    }
    ~FolderLock() {
#if defined(__unix__) || defined(__APPLE__)
        // Closing the descriptor releases the flock taken on it.
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    static constexpr int kTries = 300;
    static constexpr int kTryMicroseconds = 10000;
    int fd_ = -1;
};

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) { Reload(); }

void IniFile::Reload() {
    preamble_.clear();
    sections_.clear();
    lineEnd_ = "\r\n";
    std::string text;
    // When readTextFile returns false, the object stays empty with CR LF line ends, and the first
    // write creates the file.
    if (!readTextFile(path_, text)) return;
    const size_t firstBreak = text.find('\n');
    // Only the first line break decides: "a\r\nb\n" keeps CR LF, "a\nb" takes LF, and a one-line
    // file keeps CR LF.
    if (firstBreak != std::string::npos && (firstBreak == 0 || text[firstBreak - 1] != '\r')) lineEnd_ = "\n";
    for (const std::string& line : splitLines(text)) {
        const std::string t = trim(line);
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            if (close != std::string::npos) {
                // The name is the trimmed text between '[' and the first ']' ("[ Main ] ;x" gives
                // "Main"). The header keeps the raw line so flush writes it back unchanged. A '['
                // line without ']' falls through and is kept as an ordinary line.
                sections_.push_back({trim(std::string_view(t).substr(1, close - 1)), {}, line});
                continue;
            }
        }
        Entry e;
        e.raw = line;
        e.fromFile = true;
        const size_t eq = line.find('=');
        // Comment lines, blank lines and lines without '=' keep an empty key. The key ends at the
        // first '=', so "a=b=c" gives the value "b=c", and "=x" has an empty key and is never
        // found.
        if (!t.empty() && t.front() != ';' && eq != std::string::npos) {
            e.key = trim(std::string_view(line).substr(0, eq));
            e.value = trim(std::string_view(line).substr(eq + 1));
            // The profile functions drop one pair of surrounding quotes.
            if (e.value.size() >= 2 && ((e.value.front() == '"' && e.value.back() == '"') ||
                                        (e.value.front() == '\'' && e.value.back() == '\'')))
                e.value = e.value.substr(1, e.value.size() - 2);
        }
        // Lines before any section header belong to the preamble and are written first.
        if (sections_.empty())
            preamble_.push_back(std::move(e));
        else
            sections_.back().entries.push_back(std::move(e));
    }
}

// Only the first section of a name is found, so a repeated section is invisible to reads and to
// setValue.
const IniFile::Section* IniFile::find(std::string_view section) const {
    for (const Section& s : sections_)
        if (equalsNoCase(s.name, section)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::find(std::string_view section) {
    for (Section& s : sections_)
        if (equalsNoCase(s.name, section)) return &s;
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.empty() && equalsNoCase(e.key, key)) return e.value;
    return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    // "0x1A" and "$1A" both read as 26. "12abc", an empty hex part ("0x") and anything outside
    // int32 give def.
    const std::string v = ReadString(section, key, "");
    if (v.empty()) return def;
    // errno is cleared so that an ERANGE seen below comes from this strtoll.
    errno = 0;
    char* end = nullptr;
    long long n;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        n = std::strtoll(v.c_str() + 2, &end, 16);
    else if (v[0] == '$')
        n = std::strtoll(v.c_str() + 1, &end, 16);
    else
        n = std::strtoll(v.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return def;
    return static_cast<int>(n);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // Any non-zero integer is true. Text that is no integer ("yes") gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const std::string v = ReadString(section, key, "");
    if (v.empty()) return def;
    double d = 0;
    return ParseDecimal(v, d) ? d : def;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The lambda holds copies because adoptFile may run it again later, after the caller's views
    // are gone.
    return commit([section = std::string(section), key = std::string(key), value = std::string(value)](IniFile& f) {
        f.setValue(section, key, value);
    });
}

void IniFile::adoptFile(IniFile&& fresh) {
    // Replaying in order keeps this object's unwritten changes on top of the file as it is now,
    // and keys other programs wrote in the meantime survive.
    for (const Change& change : pending_) change(fresh);
    preamble_ = std::move(fresh.preamble_);
    sections_ = std::move(fresh.sections_);
    lineEnd_ = fresh.lineEnd_;
}

bool IniFile::commit(const Change& change) {
    // Applied here first, so reads see the change at once even when the write below fails.
    change(*this);
    pending_.push_back(change);
    if (batch_ > 0) return true;  // Update writes it with the rest
    // The lock lives to the end of the function and covers both the fresh read and the write.
    const FolderLock lock(path_);
    IniFile fresh(path_);
    adoptFile(std::move(fresh));
    // pending_ keeps the change, so the next commit replays it.
    if (!flush()) return false;  // kept for the next write that gets through
    pending_.clear();
    return true;
}

bool IniFile::Update(const std::function<void(IniFile&)>& edit) {
    // A nested Update runs inside the outer one and is written with it.
    if (batch_ > 0) {
        edit(*this);
        return true;
    }
    const FolderLock lock(path_);
    adoptFile(IniFile(path_));
    // Remembering the queue length lets a failed write drop only this edit's changes.
    const size_t before = pending_.size();
    // While batch_ is positive, commit only applies and queues. flush below writes everything at
    // once.
    ++batch_;
    edit(*this);
    --batch_;
    if (!flush()) {
        // A read-change-write that did not get through is dropped whole: the
        // caller was told, and a later write must not carry half of it.
        pending_.resize(before);
        // Rereading the file drops this edit's changes from memory, but replays the earlier
        // changes that are still queued.
        adoptFile(IniFile(path_));
        return false;
    }
    pending_.clear();
    return true;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = find(section);
    if (!s) {
        // A new section stands apart from what comes before it.
        std::vector<Entry>& last = sections_.empty() ? preamble_ : sections_.back().entries;
        const bool anyText = !preamble_.empty() || !sections_.empty();
        // A blank line goes before a new header only when the file has any lines and the last is
        // not already blank. A file "[a]\nk=1" gains "[a]\nk=1\n\n[b]".
        if (anyText && (last.empty() || !isBlank(last.back()))) last.push_back(Entry{});
        // The empty header makes flush write "[name]".
        sections_.push_back({std::string(section), {}, {}});
        s = &sections_.back();
    }
    bool found = false;
    for (Entry& e : s->entries)
        if (!e.key.empty() && equalsNoCase(e.key, key)) {
            // An equal value leaves the line untouched, quotes and spacing included.
            if (e.value != value) {
                e.value = std::string(value);
                e.raw.clear();
                e.fromFile = false;
            }
            found = true;
            // Only the first matching key changes. Later repeats keep their old values.
            break;
        }
    if (!found) {
        // After the section's last line that is not blank, so the blank lines
        // that part it from the next section stay where they are.
        auto at = s->entries.end();
        while (at != s->entries.begin() && isBlank(*(at - 1))) --at;
        // For example, with "k=1", "", "[next]", the new key goes right after "k=1".
        s->entries.insert(at, Entry{std::string(key), std::string(value), {}, false});
    }
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    // 15 significant digits: 0.1 is written "0.1", not 0.10000000000000001.
    return WriteString(section, key, FormatGeneral(value, 15));
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.empty()) keys.push_back(e.key);
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> lines;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.empty()) lines.emplace_back(e.key, e.value);
    return lines;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

bool IniFile::SectionExists(std::string_view section) const { return find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (!e.key.empty() && equalsNoCase(e.key, key)) return true;
    return false;
}

bool IniFile::EraseSection(std::string_view section) {
    // Whether the section exists is judged by this object's lines, and no write happens when it is
    // missing.
    if (!find(section)) return true;
    return commit([section = std::string(section)](IniFile& f) { f.eraseSection(section); });
}

bool IniFile::eraseSection(std::string_view section) {
    bool erased = false;
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (equalsNoCase(it->name, section)) {
            // Every section of that name goes, not only the first.
            it = sections_.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (!ValueExists(section, key)) return true;
    return commit([section = std::string(section), key = std::string(key)](IniFile& f) { f.deleteKey(section, key); });
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
    Section* s = find(section);
    if (!s) return false;
    const auto before = s->entries.size();
    // Every line with that key in the first matching section goes.
    std::erase_if(s->entries, [&](const Entry& e) { return !e.key.empty() && equalsNoCase(e.key, key); });
    return s->entries.size() != before;
}

// A line without a key whose raw text is only blanks. A new Entry{} counts as blank.
bool IniFile::isBlank(const Entry& e) { return e.key.empty() && trim(e.raw).empty(); }

bool IniFile::flush() {
    std::string out;
    // Lines read from the file are written back as they were; only what was
    // written anew takes the key=value form.
    auto writeEntry = [this, &out](const Entry& e) {
        // Lines without a key and unchanged lines from the file keep their raw text, so comments
        // and formatting survive.
        if (e.key.empty() || e.fromFile)
            out += e.raw;
        else
            out += e.key + "=" + e.value;
        out += lineEnd_;
    };
    for (const Entry& e : preamble_) writeEntry(e);
    for (const Section& s : sections_) {
        out += (s.header.empty() ? "[" + s.name + "]" : s.header) + lineEnd_;
        for (const Entry& e : s.entries) writeEntry(e);
    }
    lastWriteOk_ = writeFileAtomic(path_, out);
    return lastWriteOk_;
}

}  // namespace hex
