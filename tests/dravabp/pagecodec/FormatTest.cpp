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
#include "tests/dravabp/pagecodec/CodecFixture.h"

namespace {

std::string SaltHex() {
    char text[9];
    const uint8_t* salt = pagecodec::CodecSalt();
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", salt[0], salt[1], salt[2], salt[3]);
    return text;
}

std::string ReferenceScript() {
    const char* source = std::getenv("DRAV_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/dravabp/pagecodec/page_codec_reference.py";
}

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

// Starts a writer in a child process that keys the file, changes every row
// in one transaction with a cache small enough that changed pages reach the
// file, and waits; the child is killed there.
void KillWriterInTheMiddle(const std::string& path) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        OpenSqlConnection(path.c_str(), &db);
        bool ok = RunSql(db, "PRAGMA key='crash'; PRAGMA cache_size=8; BEGIN;"
                             "UPDATE t SET v = 'changed ' || v; INSERT INTO t(v) SELECT v FROM t") == "";
        char mark = ok ? 'y' : 'n';
        if (write(ready[1], &mark, 1) != 1) _exit(2);
        for (;;) pause();
    }
    close(ready[1]);
    char mark = 0;
    ASSERT_EQ(read(ready[0], &mark, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(mark, 'y');
}

TEST_F(CodecTest, KilledWriterLeavesAnEncryptedJournalThatRollsBack) {
    sqlite3* db = Open("crash.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='crash'; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
                         "INSERT INTO t(v) SELECT '" + std::string(kMarker) + "-' || i || zeroblob(60) FROM n"),
              "");
    Close(db);
    KillWriterInTheMiddle(scratch.File("crash.db"));
    std::string journal = ReadFileBytes(scratch.File("crash.db-journal"));
    ASSERT_GT(journal.size(), 4096u);
    EXPECT_EQ(journal.find(kMarker), std::string::npos);
    EXPECT_FALSE(FileShowsMarker("crash.db"));

    // Whoever opens the file next rolls the journal back: with the key,
    // without one (the stock shell), or with a wrong key.
    const struct {
        const char* name;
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
        std::filesystem::copy_file(scratch.File("crash.db-journal"), copy + "-journal");
        opener.open(copy);
        EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
        sqlite3* check = nullptr;
        ASSERT_EQ(OpenSqlConnection(copy.c_str(), &check), SQLITE_OK);
        EXPECT_EQ(RunSql(check, "PRAGMA key='crash'; PRAGMA integrity_check;"
                                "SELECT count(*), sum(v LIKE 'changed%') FROM t"),
                  "ok;3000|0");
        sqlite3_close(check);
    }
}

}  // namespace
