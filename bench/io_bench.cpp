// One settings read and one settings write, each with its own connection, as
// every screen operation does.
#include <osp/io.h>

#include "platform/TempHome.h"
#include "support/HeldStore.h"
#include "support/StoreFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Io;

namespace {

// The store as the Osp calls name it. MakeSettingsDb writes the same file through the real path,
// kelvora.db in the TempHome's home folder, so the two names must change together.
const wchar_t* kDb = L"/Home/kelvora.db";

void MakeSettingsDb(const kvtest::TempHome& home) {
    kvtest::WriteStore(home.Home() / "kelvora.db", kvtest::StoreSql(kvtest::SettingsRow{}));
}

// The Database is built inside the loop, so opening and closing the connection are part of the
// figure. `rows` is declared after `db` and is therefore destroyed before the connection it reads
// from.
void BM_SettingsRead(benchmark::State& state) {
    kvtest::TempHome home;
    MakeSettingsDb(home);
    for (auto _ : state) {
        Database db;
        if (db.Construct(kDb, false) != E_SUCCESS) {
            state.SkipWithError("open failed");
            break;
        }
        std::unique_ptr<DbEnumerator> rows(db.QueryN(L"select * from PrivateInfo"));
        if (!rows) {
            state.SkipWithError("no row");
            break;
        }
        while (rows->MoveNext() == E_SUCCESS) {
            for (int col = 0; col < 6; ++col) {
                String value;
                rows->GetStringAt(col, value);
                // Keeps the compiler from dropping the reads, as nothing else uses the values.
                benchmark::DoNotOptimize(value);
            }
        }
    }
}
BENCHMARK(BM_SettingsRead);

void BM_SettingsWrite(benchmark::State& state) {
    kvtest::TempHome home;
    MakeSettingsDb(home);
    // Numbers the messages, so that each iteration stores a text that differs from the row's last
    // one.
    int n = 0;
    for (auto _ : state) {
        Database db;
        if (db.Construct(kDb, false) != E_SUCCESS || db.BeginTransaction() != E_SUCCESS) {
            state.SkipWithError("open failed");
            break;
        }
        std::unique_ptr<DbStatement> st(
            db.CreateStatementN(L"UPDATE PrivateInfo SET EMER_MSG = ? WHERE _ID = '1'"));
        String msg(L"HELP! I'm in danger. ");
        msg.Append(++n);
        st->BindString(0, msg);
        // The caller owns the result, and deleting null is harmless. The statement goes next, so
        // that it is no longer open when the transaction commits.
        delete db.ExecuteStatementN(*st);
        st.reset();
        if (db.CommitTransaction() != E_SUCCESS) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}
BENCHMARK(BM_SettingsWrite);

// Another process holds the store (BEGIN EXCLUSIVE, or BEGIN IMMEDIATE for a
// write): how long one access stands the screen still before it gives up.
void BM_AccessWhileHeld(benchmark::State& state) {
    kvtest::TempHome home;
    MakeSettingsDb(home);
    const bool write = state.range(0) != 0;
    kvtest::HeldStore held(home.Home() / "kelvora.db", write ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE");
    // Without the lock the loop would time an ordinary open instead of the wait.
    if (!held.Held()) {
        state.SkipWithError("the lock was not taken");
        return;
    }
    for (auto _ : state) {
        Database db;
        // Failure is the expected outcome here. A read has only Construct to be stopped at; a
        // write may get past the open and be stopped at BeginTransaction.
        const bool done = db.Construct(kDb, false) == E_SUCCESS &&
                          (!write || (db.BeginTransaction() == E_SUCCESS && db.CommitTransaction() == E_SUCCESS));
        if (done) {
            state.SkipWithError("the access went through a held lock");
            break;
        }
    }
}
// Argument 0 is the read, 1 the write. The fixed count keeps the run short, since every iteration
// sits through a whole wait.
BENCHMARK(BM_AccessWhileHeld)->Arg(0)->Arg(1)->ArgNames({"write"})->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
