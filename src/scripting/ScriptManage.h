#pragma once
// The list of the user's scripts, script/script.ini: which slots exist and
// under which names. The scripts themselves are script/<name>.lua. Slots are
// never removed: a deleted slot is marked and the next new script reuses it.
#include <memory>
#include <string>
#include <vector>

#include "common/IniFile.h"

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
    // Every slot ReadItem answers true for, in slot order.
    std::vector<TScriptItem> ListItems() const;
    // The script file of a name: folder + name + ".lua".
    std::string ScriptPath(const std::string& name) const;

private:
    std::string folder_;
    std::unique_ptr<hex::IniFile> ini_;
};
