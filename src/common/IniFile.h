#pragma once
// INI files with the semantics of the Windows profile functions: section and
// key names compared without case, file order kept, the value is everything
// after the first '=' (blanks around it dropped), booleans written 1/0 and read
// as "non-zero". Every write goes straight to disk through an atomic rename,
// and changes only what it names there: the file is read afresh under the
// folder's lock and the change applied to that, so a key another program
// wrote since this object read the file is kept, not written back as it was.
// Files are read as UTF-8, else GB18030, and written as UTF-8.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hex {

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }
    // Reads the file again (the constructor reads it once).
    void Reload();

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Whole-value integer in decimal (or 0x hexadecimal); anything else gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);

    // Several changes as one write: the file is read afresh (under the
    // folder's lock, so no other program writes in between), edit runs on it
    // (its reads see the file as it is now, its writes are kept back) and the
    // result is written once. For a read-change-write such as a counter.
    // False when it could not be written; nothing of it is kept then.
    bool Update(const std::function<void(IniFile&)>& edit);

    // Key names of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Every key=value line of a section in file order, repeated keys included
    // (ReadString answers only the first of them).
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view key);

    // False when the last write could not reach the disk.
    bool LastWriteOk() const { return lastWriteOk_; }

private:
    struct Entry {
        std::string key;    // empty for a line that is not key=value (comments, blank lines)
        std::string value;
        std::string raw;    // the line as read; empty once the value is written anew
        bool fromFile = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::string header;  // the section line as read
    };
    static bool isBlank(const Entry& e);

    const Section* find(std::string_view section) const;
    Section* find(std::string_view section);
    bool flush();
    // The changes themselves, on this object's lines only.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    bool eraseSection(std::string_view section);
    bool deleteKey(std::string_view section, std::string_view key);
    using Change = std::function<void(IniFile&)>;
    // Applies change here and writes it into the file as the file is now.
    bool commit(const Change& change);
    // Takes the lines of the file as it is now, with the changes not yet
    // written applied to them.
    void adoptFile(IniFile&& fresh);

    std::string path_;
    std::vector<Entry> preamble_;  // lines before the first section
    std::vector<Section> sections_;
    // A file keeps its own line ends; a new one gets the profile files' CR LF.
    std::string lineEnd_ = "\r\n";
    bool lastWriteOk_ = true;
    int batch_ = 0;                // inside Update: writes wait for its end
    std::vector<Change> pending_;  // written here but not yet into the file
};

}  // namespace hex
