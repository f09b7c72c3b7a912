/*
 * Reads the older program's file of fixed 332-byte records and moves its cases into the SQLite
 * store. OpenOrCreate sets the path, OpenRead caches the whole-record count, and ReadRecord checks
 * indexes against that count. DecodeOldRecord unpacks little-endian numbers and GBK texts.
 * ConvertOldData inserts every readable case in one transaction stamped with the file's
 * fingerprint, then regenerates comment files, removes the renamed old ones, and deletes the old
 * file.
 */
#include "records/OldCaseFile.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/FloorMod.h"
#include "common/NameCleaner.h"
#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/SqliteDb.h"

namespace {

uint16_t u16(const TOldRecord& r, size_t at) {
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}
int16_t i16(const TOldRecord& r, size_t at) { return static_cast<int16_t>(u16(r, at)); }
uint32_t u32(const TOldRecord& r, size_t at) {
    return static_cast<uint32_t>(r[at]) | (static_cast<uint32_t>(r[at + 1]) << 8) |
           (static_cast<uint32_t>(r[at + 2]) << 16) | (static_cast<uint32_t>(r[at + 3]) << 24);
}
// The four bytes are reinterpreted bit for bit as a float.
float f32(const TOldRecord& r, size_t at) { return std::bit_cast<float>(u32(r, at)); }

// GBK text zero-terminated within its span (or filling it), as UTF-8.
std::string text(const TOldRecord& r, size_t at, size_t width) {
    size_t n = 0;
    while (n < width && r[at + n] != 0) ++n;
    const std::string bytes(reinterpret_cast<const char*>(r.data() + at), n);
    return hex::decodeGb18030Lenient(bytes);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Identifies one old case file: stored with the converted cases in the same
// transaction, it tells a restarted conversion that this file is already in.
int32_t fingerprint(const std::string& bytes) {
    // FNV-1a runs over every byte, and the length is mixed in afterwards.
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    h ^= static_cast<uint32_t>(bytes.size());
    // Clearing the sign bit and setting the low bit makes the mark positive and never 0, the
    // user_version a fresh SQLite file starts with. For example, 0xFFFFFFFE becomes 0x7FFFFFFF.
    return static_cast<int32_t>((h & 0x7FFFFFFFu) | 1u);
}

}  // namespace

MDataBase::~MDataBase() { Close(); }

bool MDataBase::OpenOrCreate(const std::string& folderIn, int kind) {
    if (kind != 0) return false;
    folder = folderIn;
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    path = folder + "dat/" + MRecordBase::kBaseName + ".dat";
    if (fileExists(path)) return true;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int MDataBase::RecordCount() {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Integer division drops a partial trailing record: a 700-byte file counts 2 records, and a
    // missing file counts 0.
    return static_cast<int>(st.st_size / static_cast<off_t>(kOldRecordSize));
}

bool MDataBase::OpenRead() {
    Close();
    file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    count = RecordCount();
    return true;
}

bool MDataBase::ReadRecord(int i, TOldRecord& buffer) {
    if (!file || i < 0 || i >= count) return false;
    if (std::fseek(file, static_cast<long>(i) * static_cast<long>(kOldRecordSize), SEEK_SET) != 0) return false;
    if (std::fread(buffer.data(), 1, kOldRecordSize, file) != kOldRecordSize) return false;
    // Even a complete read fails when byte 4 is nonzero, the mark of a deleted record.
    return buffer[4] == 0;
}

void MDataBase::Close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void DecodeOldRecord(const TOldRecord& r, TRecordData& rec) {
    CastInput& c = rec.cast;
    rec.id = 0;
    // Each text is read within its own fixed span: the name from byte 5 for 11 bytes, the class
    // name from byte 16 for 14, and so on.
    c.name = text(r, 5, 11);
    rec.className = text(r, 16, 14);
    c.date.year = i16(r, 30);
    c.date.month = i16(r, 32);
    c.date.day = i16(r, 34);
    c.date.hour = i16(r, 36);
    c.date.minute = i16(r, 38);
    c.lunarInput = r[40];
    c.leapMonth = r[41];
    c.sex = r[42];
    c.provinceIndex = u16(r, 44);
    c.cityIndex = u16(r, 46);
    c.longitude = f32(r, 52);
    c.latitude = f32(r, 56);
    // floorMod keeps the stored value in 0..12 even when it is negative: -1 gives 12.
    c.useGod = static_cast<uint8_t>(hex::floorMod(static_cast<int32_t>(u32(r, 60)), 13));
    c.place = text(r, 68, 51);
    rec.remarkFile = text(r, 119, 30);
    c.question = text(r, 149, 41);
    c.birthYear = i16(r, 190);
    c.method = r[192];
    c.mainLines = text(r, 193, 7);
    c.changedLines = text(r, 200, 7);
    c.methodName = text(r, 207, 13);
    // The stored columns are blank-separated; a blank would cut the text.
    c.castText = text(r, 220, 102);
    for (char& ch : c.castText)
        if (ch == ' ') ch = '_';
    c.upperNumber = i16(r, 322);
    c.lowerNumber = i16(r, 324);
    c.totalNumber = i16(r, 326);
    c.timeStyle = r[328];
}

// Returns 1 only when this call converted at least one case, leaving the count message in
// lastError. Each return before the file work gives 0 and leaves the old file in place.
int MRecordBase::ConvertOldData() {
    MDataBase old;
    const std::string oldPath = appDir + "dat/" + kBaseName + ".dat";
    // This check comes before OpenOrCreate because OpenOrCreate would otherwise create an empty
    // old file.
    if (!fileExists(oldPath)) return 0;
    if (!old.OpenOrCreate(appDir, 0) || !old.OpenRead()) return 0;
    std::string bytes;
    if (!hex::readFileBytes(oldPath, bytes)) return 0;
    const int32_t mark = fingerprint(bytes);

    hex::SqliteDb c;
    if (!openOwn(c)) return 0;
    int64_t userVersion = 0;
    c.QueryInt("pragma user_version", userVersion);
    // A run whose commit went through stamped user_version with this mark, so the cases are not
    // inserted a second time.
    const bool alreadyIn = userVersion == mark;

    struct Renamed { std::string oldBase; };
    std::vector<Renamed> renamed;
    int count = 0;
    const int records = old.RecordCount();
    if (!alreadyIn) {
        if (!c.Exec("begin immediate")) return 0;
        std::set<std::string> taken;
        remarkFilesOn(c, taken);
        std::vector<std::string> categories;
        for (int i = 0; i < records; ++i) {
            TOldRecord raw{};
            if (!old.ReadRecord(i, raw)) continue;
            TRecordData rec;
            DecodeOldRecord(raw, rec);
            const std::string oldBase = rec.remarkFile;
            const std::string oldComment = CommentPath(oldBase);
            std::string comment = "输入自己的评语：";
            std::string rtf;
            // The comment is the old RTF file's plain text with apostrophes dropped. Without that
            // file, the new-case prompt stays.
            if (!oldComment.empty() && fileExists(oldComment) && hex::readFileBytes(oldComment, rtf)) {
                comment.clear();
                for (char ch : hex::RtfPlainText(rtf))
                    if (ch != '\'') comment.push_back(ch);
            }
            if (!rec.cast.place.empty()) hex::SanitizeName(rec.cast.place, 150);
            hex::CleanCategoryName(rec.className);
            std::string name = rec.cast.name;
            const bool nameChanged = hex::SanitizeName(name, 10);
            if (nameChanged) rec.cast.name = name;
            // A new base name for a cleaned name, and for a stored base name
            // that is no plain file name or belongs to another case already.
            if (nameChanged || oldComment.empty() || taken.count(rec.remarkFile)) {
                rec.remarkFile = commentBase(rec, taken);
                // Only a base that named a comment file is queued for removal after the
                // conversion.
                if (!oldComment.empty()) renamed.push_back({oldBase});
            }
            // The name is taken at once, so a later record in the same file cannot receive it.
            taken.insert(rec.remarkFile);
            rec.remarkText = comment;
            // With every slot at -1, RecordToValues stops at the first one, so the address holds
            // only the province and city.
            rec.placeSlots.fill(-1);
            bool seen = false;
            for (const std::string& k : categories) seen = seen || k == rec.className;
            if (!seen) categories.push_back(rec.className);
            if (insertOn(c, rec) < 0) {
                // All or nothing: the old file stays and the next start tries again.
                c.Exec("rollback");
                // insertOn moved primaryId up for rows that are now rolled back, so it is read
                // again from the store.
                primaryId = std::max(0, readPrimaryIdOn(c));
                return 0;
            }
            ++count;
        }
        for (const std::string& k : DefaultClasses()) {
            bool seen = false;
            for (const std::string& have : categories) seen = seen || have == k;
            if (!seen) categories.push_back(k);
        }
        const std::string setMark = "pragma user_version=" + std::to_string(mark);
        // The category list, the mark and the cases commit together, so a restart sees all of them
        // or none.
        if (!writeClassListOn(c, categories) || !c.Exec(setMark.c_str()) || !c.Exec("commit")) {
            c.Exec("rollback");
            primaryId = std::max(0, readPrimaryIdOn(c));
            return 0;
        }
    } else {
        // A run that stopped after its commit: only the file work is left.
        for (int i = 0; i < records; ++i) {
            TOldRecord raw{};
            if (!old.ReadRecord(i, raw)) continue;
            TRecordData rec;
            DecodeOldRecord(raw, rec);
            renamed.push_back({rec.remarkFile});
        }
    }
    old.Close();
    c.Close();

    // If the comment files cannot be regenerated, the old file and its comment files stay. A later
    // conversion then finds the mark and does only the file work.
    const bool commentsOk = RegenerateComments();
    // An old comment file goes only when its case lives under a new name whose
    // file exists, and no stored case still names it (the comment folder's
    // removal checks that as it removes).
    if (commentsOk) {
        hex::SqliteDb q;
        if (openOwn(q) && q.Exec("begin immediate")) {
            hex::CommentFolder folder(CommentFolder());
            bool ok = true;
            for (const Renamed& r : renamed)
                if (ok && !CommentPath(r.oldBase).empty()) ok = folder.RecordRemove(q, r.oldBase);
            if (ok && q.Exec("commit")) folder.Finish(q);
            else q.Exec("rollback");
        }
        std::remove(oldPath.c_str());
    }
    // A run that only finished the file work reports nothing.
    if (!alreadyIn && count > 0) {
        lastError = "已经把旧版数据库转换到新版，共转换 " + std::to_string(count) + " 个案例！";
        return 1;
    }
    return 0;
}
