// The file format against an independent reference in Python, and what a
// writer killed in the middle of a transaction leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dravabp/pagecodec/PageCodec.h"
#include "support/FaultVfs.h"
#include "tests/dravabp/pagecodec/CodecFixture.h"

namespace {

// Gives the codec's salt to the outside script as eight hex digits. Each byte is padded to two
// digits, so 0x0a prints as "0a" and the width never varies; the ninth char of the buffer holds
// the terminating NUL.
std::string SaltHex() {
    char text[9];
    const uint8_t* salt = drav::pagecodec::CodecSalt();
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", salt[0], salt[1], salt[2], salt[3]);
    return text;
}

// Without DRAV_SOURCE_DIR the path is relative, so the test must then run from the root of the
// source tree.
std::string ReferenceScript() {
    const char* source = std::getenv("DRAV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/dravabp/pagecodec/page_codec_reference.py";
}

// The script's error output is merged into the result, so a failed run shows its reason in the
// assertion message. It also means that a comparison of the whole output fails on any stray
// warning.
ToolResult RunReference(const std::string& mode, const std::string& in, const std::string& out,
                        const std::string& password) {
    return RunTool("python3 " + ShellQuote(ReferenceScript()) + " " + mode + " " + ShellQuote(in) + " " +
                   ShellQuote(out) + " " + ShellQuote(password) + " " + SaltHex() + " 2>&1");
}

TEST_F(CodecTest, ReferenceDecryptsOurFileAndWeReadItsFile) {
    for (int pageSize : {1024, 65536}) {
        SCOPED_TRACE(pageSize);
        MakeEncrypted("ours.db", "PRAGMA key='reference'", pageSize);
        ToolResult decrypted = RunReference("decrypt", scratch.File("ours.db"), scratch.File("plain.db"), "reference");
        ASSERT_EQ(decrypted.status, 0) << decrypted.output;
        EXPECT_EQ(decrypted.output, "SQLite format 3 " + std::to_string(pageSize) + "\n");
        EXPECT_EQ(RunSqliteShell(scratch.File("plain.db"), "PRAGMA integrity_check; SELECT count(*) FROM t;").output,
                  "ok\n300\n");
        // The next page size uses the same name and has to start from a new file.
        std::filesystem::remove(scratch.File("ours.db"));
    }
    ToolResult made = RunSqliteShell(scratch.File("theirs-plain.db"),
                                     "PRAGMA page_size=2048; CREATE TABLE r(v); INSERT INTO r VALUES('from python');");
    ASSERT_EQ(made.status, 0) << made.output;
    ToolResult encrypted =
        RunReference("encrypt", scratch.File("theirs-plain.db"), scratch.File("theirs.db"), "other side");
    ASSERT_EQ(encrypted.status, 0) << encrypted.output;
    EXPECT_EQ(RunSql(Open("theirs.db"), "PRAGMA key='other side'; PRAGMA integrity_check; SELECT v FROM r"),
              "ok;from python");
}

// Runs sql in a child process on the file, through a connection of the
// library's kind, and kills the child: once the sql is done when stopAtWrite
// is 0, else as the child's stopAtWrite-th write begins. True when the
// child got that far.
bool KillWriter(const std::string& path, const std::string& sql, int stopAtWrite) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Made after the fork, so it observes the child's writes alone and the parent's VFS list
        // stays as it was. It has to exist before the connection is opened.
        FaultVfs spy;
        int writes = 0;
        // Reports one byte and then never returns: no destructor or sqlite3_close runs that could
        // roll the transaction back or tidy up its journal before the kill.
        auto stop = [&](char mark) {
            if (write(ready[1], &mark, 1) != 1) _exit(2);
            for (;;) pause();
        };
        if (stopAtWrite > 0) {
            // Stopping inside the callback holds that write back. With stopAtWrite 2, one write
            // has been made and the second is still pending when the child dies.
            spy.ObserveWrites([&](int, const uint8_t*, int) {
                if (++writes == stopAtWrite) stop('y');
            });
        }
        sqlite3* db = nullptr;
        drav::sqlaccess::OpenSqlConnection(path.c_str(), &db);
        bool ok = RunSql(db, sql) == "";
        // Reached only when the sql has ended. If a write was to stop it, the sql made too few
        // writes, and the answer is 'n'.
        stop(ok && stopAtWrite == 0 ? 'y' : 'n');
    }
    // With the parent's copy of the write end closed, a child that dies without reporting makes
    // the read return 0 instead of blocking for ever.
    close(ready[1]);
    char mark = 0;
    bool got = read(ready[0], &mark, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Waiting reaps the child and makes sure that its file locks are gone before the caller opens
    // the file.
    waitpid(child, &status, 0);
    return got && mark == 'y';
}

void MakeCrashFile(sqlite3* db) {
    ASSERT_EQ(RunSql(db, "PRAGMA key='crash'; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
                         "INSERT INTO t(v) SELECT '" + std::string(kMarker) + "-' || i || zeroblob(60) FROM n"),
              "");
}

TEST_F(CodecTest, KilledWriterLeavesAnEncryptedJournalThatRollsBack) {
    sqlite3* db = Open("crash.db");
    MakeCrashFile(db);
    Close(db);
    // The update touches far more pages than the cache of 8 holds, so changed pages spill into the
    // file before any commit. The sql has no COMMIT, which leaves the journal as the only way
    // back.
    ASSERT_TRUE(KillWriter(scratch.File("crash.db"),
                           "PRAGMA key='crash'; PRAGMA cache_size=8; BEGIN;"
                           "UPDATE t SET v = 'changed ' || v; INSERT INTO t(v) SELECT v FROM t",
                           0));
    std::string journal = ReadFileBytes(scratch.File("crash.db-journal"));
    ASSERT_GT(journal.size(), 4096u);
    EXPECT_EQ(journal.find(kMarker), std::string::npos);
    EXPECT_FALSE(FileShowsMarker("crash.db"));

    // Whoever opens the file next rolls the journal back: with the key,
    // without one (the stock shell), or with a wrong key.
    const struct {
        const char* name;
        // The journal holds the pages as the file stores them, already encrypted, so putting them
        // back takes no key.
        std::function<void(const std::string&)> open;
    } openers[] = {
        {"right key", [&](const std::string& p) { RunSql(Open("file:" + p + "?key=crash"), "SELECT count(*) FROM t"); }},
        {"stock shell", [](const std::string& p) { RunSqliteShell(p, "SELECT count(*) FROM t;"); }},
        {"wrong key", [&](const std::string& p) { RunSql(Open("file:" + p + "?key=wrong"), "SELECT count(*) FROM t"); }},
    };
    int index = 0;
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.name);
        std::string copy = scratch.File("copy" + std::to_string(index++) + ".db");
        std::filesystem::copy_file(scratch.File("crash.db"), copy);
        // Rolling back uses up the journal, so each opener gets its own pair. SQLite finds a
        // journal only by the database's name plus "-journal".
        std::filesystem::copy_file(scratch.File("crash.db-journal"), copy + "-journal");
        opener.open(copy);
        EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
        sqlite3* check = nullptr;
        ASSERT_EQ(drav::sqlaccess::OpenSqlConnection(copy.c_str(), &check), SQLITE_OK);
        // A lost rollback would show as up to 6000 rows, or as a sum above 0 from rows already
        // changed.
        EXPECT_EQ(RunSql(check, "PRAGMA key='crash'; PRAGMA integrity_check;"
                                "SELECT count(*), sum(v LIKE 'changed%') FROM t"),
                  "ok;3000|0");
        sqlite3_close(check);
    }
}

TEST_F(CodecTest, KilledRekeyLeavesTheOldFileOrTheNewOne) {
    // How many writes one rekey of this file makes.
    sqlite3* probe = Open("probe.db");
    MakeCrashFile(probe);
    Close(probe);
    int writes = CountWrites("probe.db", "PRAGMA key='crash'; PRAGMA cache_size=8", "PRAGMA rekey='after'");
    ASSERT_GT(writes, 20);
    // More than 20 writes keep the five points distinct, and the file names built from them too:
    // 21 writes give 2, 5, 10, 15 and 20.
    for (int stopAt : {2, writes / 4, writes / 2, writes * 3 / 4, writes - 1}) {
        SCOPED_TRACE(stopAt);
        std::string name = "rekey" + std::to_string(stopAt) + ".db";
        sqlite3* db = Open(name);
        MakeCrashFile(db);
        Close(db);
        ASSERT_TRUE(KillWriter(scratch.File(name), "PRAGMA key='crash'; PRAGMA cache_size=8; PRAGMA rekey='after'",
                               stopAt));
        EXPECT_FALSE(FileShowsMarker(name));
        EXPECT_FALSE(FileShowsMarker(name + "-journal"));
        // This first open also rolls back any journal left behind, even if the key turns out to be
        // wrong, so both queries judge the same settled file.
        std::string before = RunSql(Open(name), "PRAGMA key='crash'; PRAGMA integrity_check; SELECT count(*) FROM t");
        std::string after = RunSql(Open(name), "PRAGMA key='after'; PRAGMA integrity_check; SELECT count(*) FROM t");
        EXPECT_TRUE(before == "ok;3000" || after == "ok;3000") << before << " / " << after;
    }
}

}  // namespace
