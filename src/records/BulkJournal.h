#pragma once
// The name of a file layer for SQLite connections that rewrite a whole
// store in one transaction: their rollback journal is written in large
// pieces (see BulkJournal.cpp). nullptr when it cannot be set up; SQLite's
// own layer then serves.
namespace hex {

const char* BulkJournalVfs();

}  // namespace hex
