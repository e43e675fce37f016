// The codec through SQL text: key, rekey, attach, vacuum and the refusals,
// with the sqlite3 shell as the outside reader of what we wrote.
#include <gtest/gtest.h>

#include <filesystem>

#include "dravabp/pagecodec/CodecVfs.h"
#include "support/FaultVfs.h"
#include "tests/dravabp/pagecodec/CodecFixture.h"

namespace {

const char kRows[] = "SELECT count(*), max(v) FROM t";
// max(v) compares text, not numbers: among the endings 1 to 300, "99" sorts last because '9' is
// above '3' and "99" is longer than "9".
const char kExpectedRows[] = "300|clinical-marker-text-99";
const char kNotADatabase[] = "error: file is not a database";

TEST_F(CodecTest, KeyedFileReopensWithItsKeyAtEveryPageSize) {
    // 512 and 65536 are the smallest and largest page sizes SQLite allows.
    for (int pageSize : {512, 4096, 65536}) {
        SCOPED_TRACE(pageSize);
        std::string name = "p" + std::to_string(pageSize) + ".db";
        MakeEncrypted(name, "PRAGMA key='pass phrase'", pageSize);
        EXPECT_FALSE(FileShowsMarker(name));
        // The file is still a whole number of pages, so encryption adds nothing outside them.
        EXPECT_EQ(ReadFileBytes(scratch.File(name)).size() % static_cast<size_t>(pageSize), 0u);
        sqlite3* db = Open(name);
        ASSERT_EQ(RunSql(db, "PRAGMA key='pass phrase'"), "");
        EXPECT_EQ(RunSql(db, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(RunSql(db, "PRAGMA page_size"), std::to_string(pageSize));
        EXPECT_EQ(RunSql(db, kRows), kExpectedRows);
    }
}

TEST_F(CodecTest, PageSizeIsTheFilesRightAfterTheKey) {
    for (int pageSize : {512, 8192, 65536}) {
        SCOPED_TRACE(pageSize);
        std::string name = "s" + std::to_string(pageSize) + ".db";
        MakeEncrypted(name, "PRAGMA key='k'", pageSize);
        EXPECT_EQ(RunSql(Open(name), "PRAGMA key='k'; PRAGMA page_size;" + std::string(kRows)),
                  std::to_string(pageSize) + ";" + kExpectedRows);
    }
}

TEST_F(CodecTest, WrongOrMissingKeyIsNotADatabase) {
    MakeEncrypted("e.db", "PRAGMA hexkey='00112233445566778899aabbccddeeff'");
    const struct {
        const char* name;
        const char* pragma;
    } cases[] = {{"no key", ""}, {"wrong key", "PRAGMA key='guess';"}, {"wrong hexkey", "PRAGMA hexkey='0011';"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* db = Open("e.db");
        EXPECT_EQ(RunSql(db, std::string(c.pragma) + kRows), kNotADatabase);
        Close(db);
    }
    ToolResult shell = RunSqliteShell(scratch.File("e.db"), "SELECT count(*) FROM t;");
    EXPECT_NE(shell.status, 0);
    EXPECT_NE(shell.output.find("file is not a database"), std::string::npos) << shell.output;
    // The right key after a wrong one on the same connection reads the file.
    sqlite3* db = Open("e.db");
    EXPECT_EQ(RunSql(db, "PRAGMA key='guess';" + std::string(kRows)), kNotADatabase);
    // The digits are in upper case here and were in lower case when the file was made: both spell
    // the same key bytes.
    EXPECT_EQ(RunSql(db, "PRAGMA hexkey='00112233445566778899AABBCCDDEEFF';" + std::string(kRows)), kExpectedRows);
}

TEST_F(CodecTest, EmptyKeyLeavesANewFilePlain) {
    sqlite3* db = Open("plain.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key=''; CREATE TABLE t(v); INSERT INTO t VALUES('" + std::string(kMarker) + "')"),
              "");
    Close(db);
    EXPECT_TRUE(FileShowsMarker("plain.db"));
    EXPECT_EQ(RunSqliteShell(scratch.File("plain.db"), "SELECT count(*) FROM t;").output, "1\n");
}

TEST_F(CodecTest, WithoutAKeyFilesAreByteForByteThoseOfTheDefaultLayer) {
    // Growth, freed pages and a rebuild all have to match. The same statements run on both
    // connections, so a difference in the files can only come from the library's connection.
    const std::string sql =
        "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
        "INSERT INTO t(v) SELECT printf('%08d', i) FROM n; DELETE FROM t WHERE id % 3 = 0; VACUUM";
    sqlite3* stock = nullptr;
    ASSERT_EQ(sqlite3_open(scratch.File("stock.db").c_str(), &stock), SQLITE_OK);
    EXPECT_EQ(RunSql(stock, sql), "");
    sqlite3_close(stock);
    EXPECT_EQ(RunSql(Open("ours.db"), sql), "");
    EXPECT_EQ(ReadFileBytes(scratch.File("ours.db")), ReadFileBytes(scratch.File("stock.db")));
}

TEST_F(CodecTest, RekeyChangesAddsAndRemovesTheKey) {
    MakeEncrypted("r.db", "PRAGMA key='old'");
    sqlite3* db = Open("r.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='old'; PRAGMA rekey='new'"), "");
    EXPECT_EQ(RunSql(db, kRows), kExpectedRows);
    Close(db);
    // A new connection is needed to show that the old key is dead, since the one that did the
    // rekey already holds the new key.
    EXPECT_EQ(RunSql(Open("r.db"), "PRAGMA key='old';" + std::string(kRows)), kNotADatabase);
    db = Open("r.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='new'; PRAGMA integrity_check"), "ok");
    // An empty new key decrypts the file in place.
    ASSERT_EQ(RunSql(db, "PRAGMA rekey=''"), "");
    Close(db);
    // Plain again: the shell reads it, and a key can be added back.
    EXPECT_TRUE(FileShowsMarker("r.db"));
    EXPECT_EQ(RunSqliteShell(scratch.File("r.db"), "PRAGMA integrity_check; SELECT count(*) FROM t;").output,
              "ok\n300\n");
    db = Open("r.db");
    ASSERT_EQ(RunSql(db, "PRAGMA hexrekey='c0ffee'"), "");
    Close(db);
    EXPECT_FALSE(FileShowsMarker("r.db"));
    EXPECT_EQ(RunSql(Open("r.db"), "PRAGMA hexkey='C0FFEE'; PRAGMA integrity_check;" + std::string(kRows)),
              "ok;" + std::string(kExpectedRows));
}

TEST_F(CodecTest, RekeyInsideATransactionFailsAndKeepsTheOldKey) {
    MakeEncrypted("t.db", "PRAGMA key='old'");
    sqlite3* db = Open("t.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='old'; BEGIN; INSERT INTO t(v) VALUES('x')"), "");
    // The refusal must not end the open transaction: the COMMIT that follows still has to store
    // the inserted row, which makes 301 under the old key.
    EXPECT_NE(RunSql(db, "PRAGMA rekey='new'").find("rekey failed"), std::string::npos);
    ASSERT_EQ(RunSql(db, "COMMIT"), "");
    Close(db);
    EXPECT_EQ(RunSql(Open("t.db"), "PRAGMA key='old'; SELECT count(*) FROM t"), "301");
}

TEST_F(CodecTest, RekeyThatFailsAtAnyWriteLeavesTheOldKeyWorking) {
    // The writes of one rekey are counted, then each of them fails in turn:
    // early ones break the journal, later ones come after pages went into
    // the file under the new key, which the rollback must put back under
    // the old one.
    MakeEncrypted("probe.db", "PRAGMA key='old'");
    int writes = CountWrites("probe.db", "PRAGMA key='old'; PRAGMA cache_size=5", "PRAGMA rekey='new'");
    // Guards the loop: with hardly any writes it would pass without reaching the later failures.
    ASSERT_GT(writes, 10);
    for (int failAt = 1; failAt <= writes; ++failAt) {
        SCOPED_TRACE(failAt);
        std::string name = "f" + std::to_string(failAt) + ".db";
        {
            // Lives in an inner block together with the connection, so the faults are gone before
            // the file is opened again for the last check.
            FaultVfs faults;
            MakeEncrypted(name, "PRAGMA key='old'");
            sqlite3* db = Open(name);
            ASSERT_EQ(RunSql(db, "PRAGMA key='old'; PRAGMA cache_size=5; PRAGMA integrity_check"), "ok");
            faults.FailWrite(failAt);
            std::string outcome = RunSql(db, "PRAGMA rekey='new'");
            ASSERT_TRUE(faults.Fired());
            EXPECT_NE(outcome.find("rekey failed"), std::string::npos) << outcome;
            // The same connection must be back on the old key too, not just the file.
            EXPECT_EQ(RunSql(db, kRows), kExpectedRows);
            Close(db);
        }
        // A fresh connection reads from the file rather than from the cache of the one that
        // failed.
        EXPECT_EQ(RunSql(Open(name), "PRAGMA key='old'; PRAGMA integrity_check;" + std::string(kRows)),
                  "ok;" + std::string(kExpectedRows));
    }
}

TEST_F(CodecTest, EveryRollbackJournalModeKeepsTheFileEncryptedAndWhole) {
    // (Journal mode OFF is refused on the library's connections.)
    for (const char* mode : {"delete", "truncate", "persist", "memory"}) {
        SCOPED_TRACE(mode);
        std::string name = std::string(mode) + ".db";
        MakeEncrypted(name, "PRAGMA key='k'");
        sqlite3* db = Open(name);
        // The small cache makes the rolled back changes spill into the file, so the rollback has
        // to restore pages from the journal. All 300 rows must then still end in "+", as the first
        // transaction left them.
        EXPECT_EQ(RunSql(db, "PRAGMA key='k'; PRAGMA journal_mode=" + std::string(mode) + "; PRAGMA cache_size=5;"
                             "BEGIN; UPDATE t SET v = v || '+'; COMMIT;"
                             "BEGIN; DELETE FROM t WHERE id > 100; UPDATE t SET v = 'x'; ROLLBACK;"
                             "PRAGMA integrity_check; SELECT count(*) FROM t WHERE v LIKE '%+'"),
                  std::string(mode) + ";ok;300");
        Close(db);
        EXPECT_FALSE(FileShowsMarker(name));
        // In the modes that leave no journal behind, ReadFileBytes gives an empty string and this
        // holds trivially; persist mode keeps the file, and there its content is really searched.
        EXPECT_FALSE(FileShowsMarker(name + "-journal"));
    }
}

TEST_F(CodecTest, OneTransactionOverTwoEncryptedDatabasesCommits) {
    MakeEncrypted("one.db", "PRAGMA key='k'");
    MakeEncrypted("two.db", "PRAGMA key='k'");
    sqlite3* db = Open("one.db");
    // Two files in one transaction commit through a super-journal.
    EXPECT_EQ(RunSql(db, "PRAGMA key='k'; ATTACH '" + scratch.File("two.db") + "' AS two;"
                         "BEGIN; UPDATE main.t SET v = v || '1'; UPDATE two.t SET v = v || '2'; COMMIT;"
                         "PRAGMA main.integrity_check; PRAGMA two.integrity_check;"
                         "SELECT count(*) FROM main.t WHERE v LIKE '%1'; SELECT count(*) FROM two.t WHERE v LIKE '%2'"),
              "ok;ok;300;300");
}

TEST_F(CodecTest, TwoConnectionsSeeEachOthersChanges) {
    MakeEncrypted("shared.db", "PRAGMA key='k'");
    sqlite3* reader = Open("shared.db");
    sqlite3* writer = Open("shared.db");
    // Reading first fills the reader's cache with pages of 300 rows, which the delete on the other
    // connection then makes out of date.
    ASSERT_EQ(RunSql(reader, "PRAGMA key='k'; SELECT count(*) FROM t"), "300");
    ASSERT_EQ(RunSql(writer, "PRAGMA key='k'; DELETE FROM t WHERE id > 100"), "");
    // The reader's cache goes stale by the change counter in page 1's
    // header, which it reads encrypted.
    EXPECT_EQ(RunSql(reader, "SELECT count(*) FROM t"), "100");
}

TEST_F(CodecTest, MemoryMappedReadsStillDecrypt) {
    MakeEncrypted("mapped.db", "PRAGMA key='k'");
    sqlite3* db = Open("mapped.db");
    EXPECT_EQ(RunSql(db, "PRAGMA key='k'; PRAGMA mmap_size=1048576; PRAGMA integrity_check;" + std::string(kRows)),
              "1048576;ok;" + std::string(kExpectedRows));
}

TEST_F(CodecTest, KeyPragmasActOnTheSchemaTheyName) {
    // The attached file is not called aux.db: on Windows that name (with any
    // extension) is the AUX device, and reading its header waits for ever.
    sqlite3* db = Open("main.db");
    ASSERT_EQ(RunSql(db, "CREATE TABLE t(v); INSERT INTO t VALUES('" + std::string(kMarker) + "');"
                         "ATTACH '" + scratch.File("second.db") + "' AS aux; PRAGMA aux.key='aux key';"
                         "CREATE TABLE aux.t AS SELECT * FROM main.t; PRAGMA aux.rekey='aux new'"),
              "");
    Close(db);
    EXPECT_EQ(RunSqliteShell(scratch.File("main.db"), "SELECT count(*) FROM t;").output, "1\n");
    EXPECT_FALSE(FileShowsMarker("second.db"));
    EXPECT_EQ(RunSql(Open("second.db"), "PRAGMA key='aux new'; SELECT count(*) FROM t"), "1");
    // Under an encrypted main, a keyless attach of a file with another key
    // takes main's key and so cannot read it.
    MakeEncrypted("keyed.db", "PRAGMA key='main key'");
    db = Open("keyed.db");
    EXPECT_EQ(RunSql(db, "PRAGMA key='main key'; ATTACH '" + scratch.File("second.db") + "' AS aux"), kNotADatabase);
    // The failed ATTACH left no schema behind, so the name aux is free again. %20 in the URI
    // decodes to the space in 'aux new'.
    EXPECT_EQ(RunSql(db, "ATTACH 'file:" + scratch.File("second.db") + "?key=aux%20new' AS aux; SELECT count(*) FROM aux.t"),
              "1");
}

TEST_F(CodecTest, AttachInheritsMainKeyOrTakesTheKeyOfItsUri) {
    MakeEncrypted("main.db", "PRAGMA key='shared'");
    MakeEncrypted("other.db", "PRAGMA hexkey='0badc0de'");
    sqlite3* db = Open("main.db");
    // Three attaches, three sources of the key: copy.db has none of its own and takes main's,
    // other.db gets its key from the URI, and the empty key in the URI of open.db overrides main's
    // and keeps that file plain.
    ASSERT_EQ(RunSql(db, "PRAGMA key='shared'; ATTACH '" + scratch.File("copy.db") + "' AS copy;"
                         "CREATE TABLE copy.t AS SELECT * FROM main.t;"
                         "ATTACH 'file:" + scratch.File("other.db") + "?hexkey=0BADC0DE' AS other;"
                         "ATTACH 'file:" + scratch.File("open.db") + "?key=' AS open;"
                         "CREATE TABLE open.t AS SELECT * FROM main.t"),
              "");
    EXPECT_EQ(RunSql(db, "SELECT count(*) FROM copy.t; SELECT count(*) FROM other.t"), "300;300");
    Close(db);
    EXPECT_FALSE(FileShowsMarker("copy.db"));
    EXPECT_EQ(RunSql(Open("copy.db"), "PRAGMA key='shared'; PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(FileShowsMarker("open.db"));
    EXPECT_EQ(RunSqliteShell(scratch.File("open.db"), "SELECT count(*) FROM t;").output, "300\n");
    // A URI key also opens a main database.
    EXPECT_EQ(RunSql(Open("file:" + scratch.File("main.db") + "?key=shared"), kRows), kExpectedRows);
}

TEST_F(CodecTest, MalformedUriKeyRefusesTheAttach) {
    MakeEncrypted("m.db", "PRAGMA key='k'");
    sqlite3* db = Open("m.db");
    // Only requires some error, not a particular message.
    EXPECT_NE(RunSql(db, "PRAGMA key='k'; ATTACH 'file:" + scratch.File("x.db") + "?hexkey=xyz' AS x"), "");
}

TEST_F(CodecTest, VacuumKeepsTheKeyAndThePageSize) {
    MakeEncrypted("v.db", "PRAGMA key='k'");
    sqlite3* db = Open("v.db");
    // VACUUM normally applies a page size set just before it. On an encrypted database the request
    // for 1024 has no effect, and the size stays at 4096.
    ASSERT_EQ(RunSql(db, "PRAGMA key='k'; DELETE FROM t WHERE id % 2 = 0; PRAGMA page_size=1024; VACUUM"), "");
    EXPECT_EQ(RunSql(db, "PRAGMA page_size"), "4096");
    Close(db);
    EXPECT_FALSE(FileShowsMarker("v.db"));
    EXPECT_EQ(RunSql(Open("v.db"), "PRAGMA key='k'; PRAGMA integrity_check; SELECT count(*) FROM t"), "ok;150");
}

// The size query tells the codec whether the file is new; when it fails,
// the page size must not change under the encrypted pages.
TEST_F(CodecTest, PageSizeChangeThatCannotSeeTheFileSizeFailsAndLosesNothing) {
    FaultVfs faults;
    MakeEncrypted("ps.db", "PRAGMA key='k'");
    sqlite3* db = Open("ps.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='k'"), "");
    faults.FailFileSize(1);
    EXPECT_EQ(RunSql(db, "PRAGMA page_size=1024"), "error: disk I/O error");
    EXPECT_TRUE(faults.Fired());
    ASSERT_EQ(RunSql(db, "VACUUM"), "");
    Close(db);
    EXPECT_EQ(RunSql(Open("ps.db"), "PRAGMA key='k'; PRAGMA page_size; PRAGMA integrity_check; SELECT count(*) FROM t"),
              "4096;ok;300");
}

// The engine's backup copies pages of another size in pieces of the old
// one, which the codec cannot encrypt as the pages they become.
TEST_F(CodecTest, BackupIntoAnEncryptedFileOfAnotherPageSizeFailsAndLosesNothing) {
    MakeEncrypted("dest.db", "PRAGMA key='k'");
    for (const char* sourceKey : {"", "PRAGMA key='s';"}) {
        SCOPED_TRACE(sourceKey);
        sqlite3* source = Open(std::string("source") + (*sourceKey ? "-keyed" : "") + ".db");
        ASSERT_EQ(RunSql(source, std::string(sourceKey) + "PRAGMA page_size=1024; CREATE TABLE s(v);"
                                                            "INSERT INTO s VALUES('copied')"),
                  "");
        sqlite3* dest = Open("dest.db");
        ASSERT_EQ(RunSql(dest, "PRAGMA key='k'; SELECT count(*) FROM t"), "300");
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
        ASSERT_NE(backup, nullptr);
        EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_READONLY);
        EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_READONLY);
        Close(dest);
        EXPECT_EQ(RunSql(Open("dest.db"), "PRAGMA key='k'; PRAGMA page_size; PRAGMA integrity_check;"
                                          "SELECT count(*) FROM t"),
                  "4096;ok;300");
    }
}

TEST_F(CodecTest, NoWriteOfAnEncryptedDatabaseCarriesPlainText) {
    FaultVfs spy;
    std::string name = "w.db";
    sqlite3* db = Open(name);
    // The 80 zeros from hex(zeroblob(40)) lengthen each of the 3000 rows, so that later steps
    // outgrow a small cache. This load runs before the observer is set and is not inspected.
    ASSERT_EQ(RunSql(db, "PRAGMA key='k'; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
                         "INSERT INTO t(v) SELECT '" + std::string(kMarker) + "-' || i || hex(zeroblob(40)) FROM n"),
              "");
    int scratchWrites = 0, plainWrites = 0;
    // SQLite passes the kind of file in the open flags, which lets writes to temporary files and
    // statement journals be told from those to the main database and its journal.
    const int scratchFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                             SQLITE_OPEN_SUBJOURNAL;
    spy.ObserveWrites([&](int flags, const uint8_t* data, int amount) {
        if (flags & scratchFlags) ++scratchWrites;
        // Built with an explicit length, because page data can contain zero bytes that would cut a
        // C string short.
        if (std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(amount)).find(kMarker) !=
            std::string::npos) {
            ++plainWrites;
        }
    });
    // Temporary tables, a sort too big for memory, a statement journal
    // that spills to a file, a vacuum and a rekey.
    EXPECT_EQ(RunSql(db, "PRAGMA temp_store=FILE; PRAGMA cache_size=10;"
                         "CREATE TEMP TABLE tt AS SELECT * FROM t;"
                         "BEGIN; UPDATE t SET v = v || '+'; SAVEPOINT s; UPDATE t SET v = v || '-';"
                         "ROLLBACK TO s; RELEASE s; COMMIT;"
                         "SELECT count(*) FROM (SELECT v FROM t ORDER BY v DESC); SELECT count(*) FROM tt;"
                         "VACUUM; PRAGMA rekey='k2'"),
              "3000;3000");
    // The observer refers to the local counters, so it is removed as soon as the statements under
    // watch are done.
    spy.ObserveWrites(nullptr);
    Close(db);
    // Without any write to a temporary file, a count of zero plain writes would say nothing about
    // those files.
    EXPECT_GT(scratchWrites, 0);
    EXPECT_EQ(plainWrites, 0);
    // The update that appended "-" was rolled back to the savepoint, so all 3000 rows end in "+".
    EXPECT_EQ(RunSql(Open(name), "PRAGMA key='k2'; PRAGMA integrity_check; SELECT count(*) FROM t WHERE v LIKE '%+'"),
              "ok;3000");
}

TEST_F(CodecTest, RefusalsAnswerAnError) {
    MakeEncrypted("f.db", "PRAGMA key='k'");
    sqlite3* db = Open("f.db");
    ASSERT_EQ(RunSql(db, "PRAGMA key='k'"), "");
    // An empty hexkey is an error, unlike an empty key, which means no encryption. 'abc' has an
    // odd number of digits, and '0g' and 'zz' contain characters that are not hexadecimal.
    const struct {
        const char* sql;
        const char* error;
    } cases[] = {
        {"PRAGMA hexkey=''", "malformed hexadecimal key"},
        {"PRAGMA hexkey='abc'", "malformed hexadecimal key"},
        {"PRAGMA hexkey='0g'", "malformed hexadecimal key"},
        {"PRAGMA hexrekey='zz'", "malformed hexadecimal key"},
        {"PRAGMA journal_mode=WAL", "cannot use WAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_NE(RunSql(db, c.sql).find(c.error), std::string::npos) << RunSql(db, c.sql);
    }
    EXPECT_EQ(RunSql(db, "PRAGMA journal_mode; PRAGMA integrity_check;" + std::string(kRows)),
              "delete;ok;" + std::string(kExpectedRows));
    // The temporary database, once it has a file, keeps its own random key.
    ASSERT_EQ(RunSql(db, "PRAGMA temp_store=FILE; PRAGMA temp.cache_size=2; CREATE TEMP TABLE big AS SELECT * FROM t"),
              "");
    EXPECT_NE(RunSql(db, "PRAGMA temp.key='k'").find("random key of its own"), std::string::npos);
    // A plain file already in WAL mode cannot take a key.
    sqlite3* wal = Open("wal.db");
    // The single row "wal" confirms that the switch took effect; otherwise the refusal of the key
    // would not be tested.
    ASSERT_EQ(RunSql(wal, "PRAGMA journal_mode=WAL; CREATE TABLE t(v)"), "wal");
    EXPECT_NE(RunSql(wal, "PRAGMA key='k'").find("cannot use WAL"), std::string::npos);
}

TEST_F(CodecTest, SmallEncryptedFileReopens) {
    // Files shorter than the engine's first read of page 1, which it makes
    // at its default page size before the key tells it the file's.
    const struct {
        int pageSize;
        const char* sql;
        const char* query;
        const char* rows;
    } cases[] = {
        {512, "PRAGMA user_version=7", "PRAGMA user_version", "7"},
        {512, "CREATE TABLE t(x); INSERT INTO t VALUES('committed')", "SELECT x FROM t", "committed"},
        {1024, "CREATE TABLE t(x); INSERT INTO t VALUES('committed')", "SELECT x FROM t", "committed"},
        {2048, "PRAGMA user_version=7", "PRAGMA user_version", "7"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql + std::string(" at ") + std::to_string(c.pageSize));
        std::string name = "small" + std::to_string(++n) + ".db";
        sqlite3* db = Open(name);
        ASSERT_EQ(RunSql(db, "PRAGMA key='k'; PRAGMA page_size=" + std::to_string(c.pageSize) + "; " + c.sql), "");
        Close(db);
        ASSERT_LT(ReadFileBytes(scratch.File(name)).size(), 4096u);
        for (int reopen = 0; reopen < 2; ++reopen) {
            db = Open(name);
            EXPECT_EQ(RunSql(db, "PRAGMA key='k'; " + std::string(c.query) + "; PRAGMA integrity_check"),
                      c.rows + std::string(";ok"));
            Close(db);
        }
    }
}

// A file whose every read (the codec's own included) can be made to fail,
// with a transaction on it that has put pages into the file: the journal
// must bring back exactly the committed rows.
class JournalReadFaultTest : public CodecTest {
protected:
    static constexpr char kCommitted[] = "ok;300|clinical-marker-text-99";
    static constexpr char kChange[] =
        "PRAGMA cache_size=5; BEGIN; UPDATE t SET v = 'uncommitted' || v; DELETE FROM t WHERE id > 150";

    void MakeFile(const std::string& name) { MakeEncrypted(name, "PRAGMA key='k'", 1024); }

    // The rows and the check of the file as a new connection finds it.
    std::string Reopened(const std::string& name) {
        sqlite3* db = Open(name);
        std::string rows = RunSql(db, "PRAGMA key='k'; PRAGMA integrity_check;" + std::string(kRows));
        Close(db);
        return rows;
    }

    // A database left with a hot journal, as a writer that died in the
    // middle of kChange leaves it: a copy of both files taken then.
    void MakeHotJournal(const std::string& name) {
        MakeFile("live.db");
        sqlite3* db = Open("live.db");
        ASSERT_EQ(RunSql(db, "PRAGMA key='k'; " + std::string(kChange)), "");
        ASSERT_TRUE(std::filesystem::copy_file(scratch.File("live.db"), scratch.File(name)));
        ASSERT_TRUE(std::filesystem::copy_file(scratch.File("live.db-journal"), scratch.File(name + "-journal")));
        Close(db);
        std::filesystem::remove(scratch.File("live.db"));
    }
};

constexpr char JournalReadFaultTest::kCommitted[];
constexpr char JournalReadFaultTest::kChange[];

TEST_F(JournalReadFaultTest, RollbackThatMeetsAReadErrorLosesNothing) {
    // The reads of one rollback are counted, then each of them fails in turn.
    int reads = 0;
    {
        FaultVfs counter;
        MakeFile("probe.db");
        sqlite3* db = Open("probe.db");
        ASSERT_EQ(RunSql(db, "PRAGMA key='k'; " + std::string(kChange)), "");
        counter.FailRead(0);
        ASSERT_EQ(RunSql(db, "ROLLBACK"), "");
        reads = counter.Reads();
        Close(db);
        EXPECT_EQ(Reopened("probe.db"), kCommitted);
    }
    ASSERT_GT(reads, 10);
    for (int failAt = 1; failAt <= reads; ++failAt) {
        SCOPED_TRACE(failAt);
        std::string name = "r" + std::to_string(failAt) + ".db";
        {
            FaultVfs faults;
            MakeFile(name);
            sqlite3* db = Open(name);
            ASSERT_EQ(RunSql(db, "PRAGMA key='k'; " + std::string(kChange)), "");
            faults.FailRead(failAt);
            RunSql(db, "ROLLBACK");
            ASSERT_TRUE(faults.Fired());
            Close(db);
        }
        EXPECT_EQ(Reopened(name), kCommitted);
    }
}

TEST_F(JournalReadFaultTest, HotJournalRecoveryThatMeetsAReadErrorLosesNothing) {
    MakeHotJournal("hot.db");
    int reads = 0;
    {
        FaultVfs counter;
        std::filesystem::copy_file(scratch.File("hot.db"), scratch.File("probe.db"));
        std::filesystem::copy_file(scratch.File("hot.db-journal"), scratch.File("probe.db-journal"));
        sqlite3* db = Open("probe.db");
        counter.FailRead(0);
        ASSERT_EQ(RunSql(db, "PRAGMA key='k'; SELECT count(*) FROM t"), "300");
        reads = counter.Reads();
        Close(db);
    }
    ASSERT_GT(reads, 10);
    for (int failAt = 1; failAt <= reads; ++failAt) {
        SCOPED_TRACE(failAt);
        std::string name = "h" + std::to_string(failAt) + ".db";
        std::filesystem::copy_file(scratch.File("hot.db"), scratch.File(name));
        std::filesystem::copy_file(scratch.File("hot.db-journal"), scratch.File(name + "-journal"));
        {
            FaultVfs faults;
            sqlite3* db = Open(name);
            faults.FailRead(failAt);
            RunSql(db, "PRAGMA key='k'; SELECT count(*) FROM t");
            ASSERT_TRUE(faults.Fired());
            Close(db);
        }
        EXPECT_EQ(Reopened(name), kCommitted);
    }
}

TEST_F(CodecTest, NoKeyIsTakenOnAWalDatabase) {
    const char kRefused[] = "cannot use WAL";
    // A plain file in WAL mode, as a new connection finds it: the engine
    // has not read its header yet when the key pragma comes first.
    sqlite3* db = Open("wal.db");
    ASSERT_EQ(RunSql(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('plain')"), "wal");
    Close(db);
    for (const char* pragma : {"PRAGMA key='k'", "PRAGMA hexkey='6b'", "PRAGMA rekey='k'", "PRAGMA hexrekey='6b'"}) {
        SCOPED_TRACE(pragma);
        db = Open("wal.db");
        EXPECT_NE(RunSql(db, pragma).find(kRefused), std::string::npos) << RunSql(db, pragma);
        EXPECT_EQ(RunSql(db, "SELECT v FROM t"), "plain");
        Close(db);
    }
    // In exclusive locking mode WAL needs no shared memory.
    db = Open("exclusive.db");
    ASSERT_EQ(RunSql(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; CREATE TABLE t(v)"), "exclusive;wal");
    EXPECT_NE(RunSql(db, "PRAGMA key='k'").find(kRefused), std::string::npos);
    Close(db);
    // Nor does a keyed database go into WAL mode, in either locking mode,
    // and nothing of it reaches a write-ahead log.
    for (std::string locking : {"normal", "exclusive"}) {
        SCOPED_TRACE(locking);
        std::string name = locking + "-keyed.db";
        db = Open(name);
        ASSERT_EQ(RunSql(db, "PRAGMA key='k'; PRAGMA locking_mode=" + locking), locking);
        EXPECT_NE(RunSql(db, "PRAGMA journal_mode=WAL").find(kRefused), std::string::npos);
        EXPECT_EQ(RunSql(db, "CREATE TABLE t(v); INSERT INTO t VALUES('" + std::string(kMarker) + "');"
                             "PRAGMA journal_mode"),
                  "delete");
        EXPECT_FALSE(FileShowsMarker(name));
        EXPECT_FALSE(FileShowsMarker(name + "-wal"));
        Close(db);
        EXPECT_EQ(RunSql(Open(name), "PRAGMA key='k'; SELECT count(*) FROM t"), "1");
    }
}

TEST_F(CodecTest, TooLongHexKeyIsReportedAsTooLong) {
    sqlite3* db = Open("long.db");
    std::string digits(2 * 4096, 'a');
    EXPECT_EQ(RunSql(db, "PRAGMA hexkey='" + digits + "'; PRAGMA hexkey"), "");
    Close(db);
    db = Open("long.db");
    for (const char* pragma : {"hexkey", "hexrekey"}) {
        SCOPED_TRACE(pragma);
        std::string outcome = RunSql(db, "PRAGMA " + std::string(pragma) + "='" + digits + "aa'");
        EXPECT_NE(outcome.find("too long"), std::string::npos) << outcome;
    }
}

TEST_F(CodecTest, CodecLayerStaysOnTheVfsItWasRegisteredOver) {
    FaultVfs below;  // the default now
    ASSERT_EQ(drav::pagecodec::RegisterCodecVfs("codec-test", nullptr), SQLITE_OK);
    const struct {
        const char* name;
        const char* base;
        int rc;
    } refused[] = {
        {"codec-test", "codec-test", SQLITE_MISUSE},
        {"codec-test-2", drav::pagecodec::CodecVfsName(), SQLITE_MISUSE},
        {"codec-test-2", "no-such-vfs", SQLITE_NOTFOUND},
        {"fault-test", nullptr, SQLITE_CANTOPEN},
        {"", nullptr, SQLITE_MISUSE},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drav::pagecodec::RegisterCodecVfs(c.name, c.base), c.rc);
    }
    auto openThrough = [&](const std::string& name, const char* vfs) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(scratch.File(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
                  SQLITE_OK);
        return db;
    };
    sqlite3* before = openThrough("before.db", "codec-test");
    ASSERT_EQ(RunSql(before, "PRAGMA key='k'; CREATE TABLE t(v); INSERT INTO t VALUES(1)"), "");

    // Taken out of the list, the wrapped default leaves a codec layer as
    // the engine's default; every layer still ends in the VFS below it.
    sqlite3_vfs* fault = sqlite3_vfs_find("fault-test");
    ASSERT_EQ(sqlite3_vfs_unregister(fault), SQLITE_OK);
    ASSERT_EQ(std::string(sqlite3_vfs_find(nullptr)->zName), "codec-test");
    int writes = below.Writes();
    sqlite3* after = openThrough("after.db", "codec-test");
    sqlite3* byDefault = openThrough("default.db", nullptr);
    sqlite3* library = Open("library.db");
    for (sqlite3* db : {before, after, byDefault, library}) {
        EXPECT_EQ(RunSql(db, "PRAGMA key='k'; CREATE TABLE IF NOT EXISTS t(v); INSERT INTO t VALUES(2);"
                             "SELECT count(*) FROM t"),
                  db == before ? "2" : "1");
        EXPECT_GT(below.Writes(), writes);
        writes = below.Writes();
        if (db != library) sqlite3_close(db);
    }
    Close(library);
    sqlite3* reopened = Open("after.db");
    EXPECT_EQ(RunSql(reopened, "PRAGMA key='k'; PRAGMA integrity_check; SELECT count(*) FROM t"), "ok;1");
    Close(reopened);
    sqlite3_vfs_register(fault, 1);
    sqlite3_vfs_unregister(sqlite3_vfs_find("codec-test"));
}

// A test rig deletes a VFS and makes another of the same name, which may get
// the same address: registered anew over it, the layer takes the new VFS's
// path limit, so paths too long for it fail to open as they do below.
TEST_F(CodecTest, LayerOverAVfsMadeAnewTakesItsPathLimit) {
    sqlite3_vfs base = *sqlite3_vfs_find(nullptr);
    base.zName = "remade-base";
    auto registerOver = [&](int mxPathname) {
        base.mxPathname = mxPathname;
        ASSERT_EQ(sqlite3_vfs_register(&base, 0), SQLITE_OK);
        ASSERT_EQ(drav::pagecodec::RegisterCodecVfs("codec-remade", "remade-base"), SQLITE_OK);
        EXPECT_EQ(sqlite3_vfs_find("codec-remade")->mxPathname, mxPathname);
    };
    std::string path = scratch.File("p.db");
    for (int limit : {512, static_cast<int>(path.size()) - 1}) {
        SCOPED_TRACE(limit);
        registerOver(limit);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "codec-remade");
        EXPECT_EQ(rc, limit == 512 ? SQLITE_OK : SQLITE_CANTOPEN);
        sqlite3_close(db);
        sqlite3_vfs_unregister(&base);
    }
    sqlite3_vfs_unregister(sqlite3_vfs_find("codec-remade"));
}

}  // namespace
