#pragma once
// The case file of the program's older form: dat/Hexlore.dat, a plain
// sequence of 332-byte little-endian records with GBK texts.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/CaseRecord.h"

inline constexpr size_t kOldRecordSize = 332;
using TOldRecord = std::array<uint8_t, kOldRecordSize>;

class MDataBase {
public:
    MDataBase() = default;
    virtual ~MDataBase();
    MDataBase(const MDataBase&) = delete;
    MDataBase& operator=(const MDataBase&) = delete;

    // path := folder + "dat/Hexlore.dat" (kind 0 is the only kind); creates
    // an empty file when there is none.
    bool OpenOrCreate(const std::string& folder, int kind);
    int RecordCount();  // whole records only
    bool OpenRead();
    // False for an index outside the file and for a deleted record.
    bool ReadRecord(int i, TOldRecord& buffer);
    void Close();
    const std::string& Path() const { return path; }

private:
    std::string folder;
    std::string path;
    std::FILE* file = nullptr;
    int count = 0;
};

// The case held by one old record, read field by field (every CastInput
// field but displayStyle; id 0). Texts never read past their span.
void DecodeOldRecord(const TOldRecord& raw, TRecordData& rec);
