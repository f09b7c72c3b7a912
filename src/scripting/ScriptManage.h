#pragma once
// The list of the user's scripts, script/script.ini: which slots exist and
// under which names. The scripts themselves are script/<name>.lua. Slots are
// never removed: a deleted slot is marked and the next new script reuses it.
#include <memory>
#include <string>
#include <vector>

#include "common/IniFile.h"

// Names the script tab gives new and renamed scripts: 1 to 60 display
// columns (30 Chinese characters), and a file name that stays inside script/:
// no folder separators, no leading dot, none of the characters file systems
// refuse, no control characters. No blank at either end either: the list file
// drops those when it is read, and the script would lose its file.
enum class ScriptNameCheck { Ok, BadLength, BadCharacters, OuterBlanks };
inline constexpr int kMaxScriptNameWidth = 60;
ScriptNameCheck CheckScriptName(const std::string& name);
// A typed name with the blanks at its ends dropped, as the list keeps it.
std::string TrimScriptName(const std::string& name);

// One slot as read back.
struct TScriptItem {
    std::string name;  // at most 63 display columns
    int index = 1;     // the slot number
    bool del = false;
};

class MScriptManage {
public:
    MScriptManage();
    ~MScriptManage();
    MScriptManage(const MScriptManage&) = delete;
    MScriptManage& operator=(const MScriptManage&) = delete;

    // Opens folder + "script.ini" (a missing file reads as empty).
    void Open(const std::string& folder);
    bool IsOpen() const { return ini_ != nullptr; }
    // Slots ever used (`count` of section head).
    int GetCount() const;
    // False for a deleted slot (del = 1); otherwise fills the item.
    bool ReadItem(int slot, TScriptItem& item) const;
    // Records a new script and returns its slot: a deleted slot when there is
    // one, else a new slot at the end. 0 when the list is not open or the
    // file cannot be written.
    int AddItem(const std::string& name);
    void DeleteItem(int slot);
    void RenameItem(int slot, const std::string& name);
    // Reads the list file again: another running copy may have changed it.
    void Refresh();
    // Every slot ReadItem answers true for, in slot order.
    std::vector<TScriptItem> ListItems() const;
    // The script file of a name: folder + name + ".lua".
    std::string ScriptPath(const std::string& name) const;
    // The name an imported file takes: its name without ".lua", made to keep
    // the rules of new names (outer blanks and leading dots dropped, refused
    // characters replaced by "_", cut to the width of new names), then "_1",
    // "_2", ... until no script file of that name exists.
    std::string ImportName(const std::string& fileName) const;

private:
    std::string folder_;
    std::unique_ptr<hex::IniFile> ini_;
};
