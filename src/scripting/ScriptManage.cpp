/*
 * Keeps the list of scripts in script.ini inside one folder: section head holds count, the slots
 * ever used, and dcount, the deleted slots waiting for reuse, and slot n has its own section tn
 * with name, index and del. Open must come first, since every other member answers 0, false, an
 * empty list or nothing while no file is open. AddItem and DeleteItem make their reads and writes
 * inside one IniFile::Update callback, while RenameItem writes its key directly. ImportName and
 * CheckScriptName hold script names to one width and one set of allowed characters.
 */
#include "scripting/ScriptManage.h"

#include <filesystem>

#include "common/TextUtil.h"

namespace {

constexpr const char* kHead = "head";
// The list kept names in 64 bytes of GBK.
constexpr int kMaxNameWidth = 63;

std::string SlotSection(int slot) { return "t" + std::to_string(slot); }

}  // namespace

MScriptManage::MScriptManage() = default;
MScriptManage::~MScriptManage() = default;

void MScriptManage::Open(const std::string& folder) {
    folder_ = folder;
    // A separator is added only when missing, so "script" and "script/" both give
    // "script/script.ini"; an empty folder stays empty.
    if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
    ini_ = std::make_unique<hex::IniFile>(folder_ + "script.ini");
}

int MScriptManage::GetCount() const { return ini_ ? ini_->ReadInteger(kHead, "count", 0) : 0; }

bool MScriptManage::ReadItem(int slot, TScriptItem& item) const {
    if (!ini_) return false;
    const std::string section = SlotSection(slot);
    const int del = ini_->ReadInteger(section, "del", 0);
    // Any del value other than 0 and 1 still reads the slot back, with del set true.
    if (del == 1) return false;
    item.del = del != 0;
    item.index = ini_->ReadInteger(section, "index", 1);
    item.name = hex::cutToWidth(ini_->ReadString(section, "name", "脚本"), kMaxNameWidth);
    return true;
}

int MScriptManage::AddItem(const std::string& name) {
    if (!ini_) return 0;
    int slot = 0;
    // The counts as the file has them now: a script another running copy
    // recorded since this one read the list keeps its slot.
    const bool ok = ini_->Update([&](hex::IniFile& ini) {
        const int count = ini.ReadInteger(kHead, "count", 0);
        const int waiting = ini.ReadInteger(kHead, "dcount", 0);
        if (waiting > 0) {
            // The first slot marked del = 1 is reused: with count 5 and slots 2 and 4 deleted, the
            // new script takes slot 2.
            for (int i = 1; i <= count && slot == 0; ++i)
                if (ini.ReadInteger(SlotSection(i), "del", 0) == 1) slot = i;
            // A hand-edited count of waiting slots that finds none is corrected
            // instead of losing the new script.
            ini.WriteInteger(kHead, "dcount", slot != 0 ? waiting - 1 : 0);
        }
        // No waiting slot was found, so with count 5 the script gets slot 6 and count becomes 6.
        if (slot == 0) {
            slot = count + 1;
            ini.WriteInteger(kHead, "count", slot);
        }
        const std::string section = SlotSection(slot);
        ini.WriteString(section, "name", name);
        ini.WriteInteger(section, "index", slot);
        ini.WriteInteger(section, "del", 0);
    });
    // A failed Update gives 0 even when a slot was chosen inside it.
    return ok ? slot : 0;
}

void MScriptManage::DeleteItem(int slot) {
    if (!ini_) return;
    ini_->Update([&](hex::IniFile& ini) {
        ini.WriteInteger(kHead, "dcount", ini.ReadInteger(kHead, "dcount", 0) + 1);
        ini.WriteInteger(SlotSection(slot), "del", 1);
    });
}

void MScriptManage::Refresh() {
    if (ini_) ini_->Reload();
}

void MScriptManage::RenameItem(int slot, const std::string& name) {
    if (!ini_) return;
    ini_->WriteString(SlotSection(slot), "name", name);
}

std::vector<TScriptItem> MScriptManage::ListItems() const {
    std::vector<TScriptItem> out;
    const int count = GetCount();
    for (int i = 1; i <= count; ++i) {
        TScriptItem item;
        // Deleted slots are skipped, so a position in the list need not equal the slot number; the
        // item's index keeps the slot.
        if (ReadItem(i, item)) out.push_back(std::move(item));
    }
    return out;
}

std::string MScriptManage::ScriptPath(const std::string& name) const { return folder_ + name + ".lua"; }

namespace {

// Bytes from 0x80 up are never refused, so multibyte characters pass byte by byte.
bool RefusedInName(unsigned char ch) {
    return ch < 0x20 || ch == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(ch)) != std::string_view::npos;
}

}  // namespace

std::string TrimScriptName(const std::string& name) {
    // Only the space character counts as a blank: "  ab " gives "ab", and an all-space name gives
    // an empty string.
    const size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

std::string MScriptManage::ImportName(const std::string& fileName) const {
    std::string base = fileName;
    if (base.size() >= 4 && hex::equalsNoCase(base.substr(base.size() - 4), ".lua")) base.resize(base.size() - 4);
    for (char& ch : base)
        if (RefusedInName(static_cast<unsigned char>(ch))) ch = '_';
    // Trims and drops dots until neither is left at the front: " . .x" becomes "x".
    for (base = TrimScriptName(base); !base.empty() && base.front() == '.'; base = TrimScriptName(base))
        base.erase(0, 1);
    if (base.empty()) base = "脚本";
    std::string name = TrimScriptName(hex::cutToWidth(base, kMaxScriptNameWidth));
    std::error_code ec;
    // "notes" taken gives "notes_1", then "notes_2"; a failing existence check ends the search
    // with the current name, and at most 99999 numbers are tried.
    for (int n = 1; std::filesystem::exists(ScriptPath(name), ec) && n < 100000; ++n) {
        // The number must fit too, so the name keeps within the width.
        const std::string suffix = "_" + std::to_string(n);
        name = TrimScriptName(hex::cutToWidth(base, kMaxScriptNameWidth - static_cast<int>(suffix.size()))) + suffix;
    }
    return name;
}

ScriptNameCheck CheckScriptName(const std::string& name) {
    const int width = hex::displayWidth(name);
    // Checks run in this order, so a name that is too long reports BadLength even when it also
    // holds refused characters.
    if (width < 1 || width > kMaxScriptNameWidth) return ScriptNameCheck::BadLength;
    if (name.front() == ' ' || name.back() == ' ') return ScriptNameCheck::OuterBlanks;
    if (name.front() == '.') return ScriptNameCheck::BadCharacters;
    for (unsigned char ch : name)
        if (RefusedInName(ch)) return ScriptNameCheck::BadCharacters;
    return ScriptNameCheck::Ok;
}
