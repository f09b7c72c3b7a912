#pragma once
// Filling a scratch case store for the benchmarks that time work over many cases.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "records/RecordBase.h"

namespace bench {

// Inserts cases 0..n-1 made by `make` into an opened store in one
// transaction; a benchmark over a half-filled store means nothing, so any
// failure ends the program.
inline void FillStore(MRecordBase& store, int n, const std::function<TRecordData(int)>& make) {
    if (!store.OpenConnection() || !store.BeginTransaction()) {
        std::fprintf(stderr, "cannot write the store: %s\n", store.lastError.c_str());
        std::exit(1);
    }
    for (int i = 0; i < n; ++i) {
        TRecordData r = make(i);
        if (store.InsertOpen(r) <= 0) {
            std::fprintf(stderr, "insert failed: %s\n", store.lastError.c_str());
            std::exit(1);
        }
    }
    store.CommitTransaction();
    store.CloseConnection();
}

}  // namespace bench
