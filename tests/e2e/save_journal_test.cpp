// The journal tried from outside with the real program: what may stand in its
// place (a link, a FIFO, a folder, notes, a sparse file, a hard link to
// bvq.exe, journals others could have written or that name other bytes) is
// never applied, never removed and never saved past; a journal left by a save
// that was killed, once another program changed the file, is never applied
// later; a folder that fails its flush stops the save or is told; a reader
// never sees a save half done.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"
#include "e2e/strace_run.h"
#include "support/portable.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char* const JOURNAL = "bvq.exe-journal";
const char* const IN_WAY =
    "bvqconfg: bvq.exe was not saved: bvq.exe-journal is in the way; nothing was written";
const char* const LEFT =
    "bvqconfg: It was left as it is; nothing is saved while it is there. It may be removed.";

CliResult traced(const std::string& inject, const std::vector<std::string>& args,
                 const std::string& dir) {
    return run_cli(e2e::traced(inject, args), dir, false, STRACE, untraced_env());
}

uint32_t crc32(const Bytes& b) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t v : b) {
        c ^= v;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void put_number(Bytes& b, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A journal in the program's format for the file at `target` as it is now, with
// a right checksum, over `ranges` with `old_bytes` as what it would put back:
// what anybody who can read bvq.exe could make.
Bytes crafted_journal(const std::string& target, const std::vector<ByteRange>& ranges,
                      const Bytes& old_bytes) {
    struct stat st;
    EXPECT_EQ(stat(target.c_str(), &st), 0);
    const Bytes now = read_bytes(target);
    Bytes j = {'B', 'V', 'Q', 'J', 'R', 'N', 'L', 3, 'L', 1};
    for (int i = 0; i < 16; ++i) j.push_back(uint8_t(i * 17));
    put_number(j, uint64_t(st.st_dev), 8);
    put_number(j, uint64_t(st.st_ino), 8);
    put_number(j, 0, 8);  // a plain file: no entry, cluster or size inside an image
    put_number(j, 0, 4);
    put_number(j, 0, 4);
    put_number(j, uint64_t(st.st_size), 8);
    put_number(j, 0, 8);  // the times: 1970, were they put back
    put_number(j, 0, 8);
    put_number(j, ranges.size(), 2);
    for (const ByteRange& r : ranges) {
        put_number(j, r.offset, 8);
        put_number(j, r.length, 2);
    }
    size_t at = 0;
    for (const ByteRange& r : ranges)
        for (size_t i = 0; i < r.length; ++i) j.push_back(old_bytes[at++]);
    for (const ByteRange& r : ranges)
        for (size_t i = 0; i < r.length; ++i) j.push_back(now[r.offset + i]);
    put_number(j, crc32(j), 4);
    return j;
}

// Old bytes for every setting: what a rollback would show.
Bytes settings_filler() {
    Bytes b;
    for (const ByteRange& r : target::all_settings())
        for (size_t i = 0; i < r.length; ++i) b.push_back('Z');
    return b;
}

int64_t modified_ns(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return support::modified_ns(st);
}

// The two lines a start says of a file in the journal's place that is not ours.
std::vector<std::string> not_ours(const std::string& why) {
    return {"bvqconfg: bvq.exe-journal is not this program's journal: " + why + ".", LEFT};
}

// Whatever stands in the journal's place and is no journal of ours: a start
// says so and leaves it, a save writes nothing past it and says what to do; the
// file, its time and the thing itself stay as they were. Once it is removed,
// the save works, with its guard.
TEST(SaveJournal, WhatIsNoJournalOfOursIsLeftAloneAndNoSaveRunsPastIt) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        const char* why;
    } cases[] = {
        {"a link to another file",
         [](const TempDir& d) {
             write_bytes(d.file("victim"), to_bytes("not a journal"));
             fs::create_symlink("victim", d.file(JOURNAL));
         },
         "a symbolic link"},
        {"a folder", [](const TempDir& d) { fs::create_directory(d.file(JOURNAL)); }, "a folder"},
        {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file(JOURNAL).c_str(), 0600), 0); },
         "not a regular file"},
        {"a text file of notes",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL), to_bytes("remember to back up bvq.exe\n"), 0600);
         },
         "not in its format"},
        {"a sparse file of 1 GiB",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL), {}, 0600);
             ASSERT_EQ(truncate(d.file(JOURNAL).c_str(), off_t(1) << 30), 0);
         },
         "not in its format"},
        {"a hard link to bvq.exe",
         [](const TempDir& d) { fs::create_hard_link(d.file("bvq.exe"), d.file(JOURNAL)); },
         "a file with other names too"},
        {"a journal others may write",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL),
                         crafted_journal(d.file("bvq.exe"), target::all_settings(),
                                         settings_filler()),
                         0666);
             chmod(d.file(JOURNAL).c_str(), 0666);
         },
         "others may write it"},
        {"a journal that names the file's header",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL),
                         crafted_journal(d.file("bvq.exe"), {{0, 16}},
                                         to_bytes("PWNED-BY-JOURNAL")),
                         0600);
         },
         "not the settings' bytes"},
        {"a journal with no ranges",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL), crafted_journal(d.file("bvq.exe"), {}, {}), 0600);
         },
         "not the settings' bytes"},
        {"a journal another user owns",
         [](const TempDir& d) {
             write_bytes(d.file(JOURNAL),
                         crafted_journal(d.file("bvq.exe"), target::all_settings(),
                                         settings_filler()),
                         0600);
             ASSERT_EQ(chown(d.file(JOURNAL).c_str(), 65534, 65534), 0);
         },
         "another user owns it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.why) == "another user owns it" && !root) continue;  // needs chown
        TempDir d;
        make_demo_target(d.file("bvq.exe"));
        c.make(d);
        const Bytes before = read_bytes(d.file("bvq.exe"));
        const int64_t time_before = modified_ns(d.file("bvq.exe"));
        const PathState there = path_state(d.file(JOURNAL));

        const CliResult printed = run_cli({"--print"}, d.path());
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(lines_of(printed.err), not_ours(c.why));
        EXPECT_NE(printed.out.find("drive=\"C\""), std::string::npos) << printed.out;

        const CliResult set = run_cli({"--set", "drive=E"}, d.path());
        EXPECT_EQ(set.status, 75) << set.err;
        std::vector<std::string> told = not_ours(c.why);
        told.push_back(IN_WAY);
        EXPECT_EQ(lines_of(set.err), told);

        EXPECT_EQ(read_bytes(d.file("bvq.exe")), before);
        EXPECT_EQ(modified_ns(d.file("bvq.exe")), time_before) << "no time put back";
        EXPECT_EQ(path_state(d.file(JOURNAL)), there);
        if (fs::exists(d.file("victim"))) {
            EXPECT_EQ(read_bytes(d.file("victim")), to_bytes("not a journal"));
        }

        // Removed, as the message says it may be: the save works again, guarded.
        fs::remove_all(d.file(JOURNAL));
        const CliResult again = run_cli({"--set", "drive=E"}, d.path());
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_TRUE(region_is(read_bytes(d.file("bvq.exe")), target::DRIVE.offset, {'E'}));
        if (testing::Test::HasFailure()) return;
    }
}

// In a folder everybody may write in, a user who cannot write bvq.exe puts a
// journal beside it that would write over its header and a security level: the
// owner's next start leaves bvq.exe, its times and the journal as they were.
TEST(SaveJournal, AJournalAnotherUserPutInASharedFolderNeverWritesTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to be the owner and then another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv here";
    TempDir d;
    ASSERT_EQ(chmod(d.path().c_str(), 01777), 0);
    make_demo_target(d.file("bvq.exe"));
    const Bytes before = read_bytes(d.file("bvq.exe"));
    const int64_t time_before = modified_ns(d.file("bvq.exe"));
    Bytes old = to_bytes("PWNED-BY-JOURNAL");
    for (const char c : std::string("Hacked")) old.push_back(uint8_t(c));
    for (size_t i = 6; i < 28; ++i) old.push_back(0);
    write_bytes(d.file("payload"),
                crafted_journal(d.file("bvq.exe"), {{0, 16}, target::SECURITY_LEVEL[0]}, old));
    const std::string planted =
        "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- /bin/sh -c "
        "'cd \"" + d.path() + "\" && cp payload bvq.exe-journal && chmod 600 bvq.exe-journal'";
    ASSERT_EQ(std::system(planted.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(d.file(JOURNAL).c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 65534u) << "the other user's file";

    const CliResult printed = run_cli({"--print"}, d.path());

    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(lines_of(printed.err), not_ours("another user owns it"));
    EXPECT_EQ(read_bytes(d.file("bvq.exe")), before);
    EXPECT_TRUE(region_is(read_bytes(d.file("bvq.exe")), 0, {'M', 'Z'}));
    EXPECT_EQ(modified_ns(d.file("bvq.exe")), time_before);
    EXPECT_EQ(read_bytes(d.file(JOURNAL)), read_bytes(d.file("payload")));
}

// A save killed at its seal leaves its journal; another program then changes a
// setting, so no start applies that journal. A save of lines per page is then
// refused, not run unguarded, and nothing is rolled back later: what the other
// program wrote stays until the user removes the journal and saves.
TEST(SaveJournal, AJournalLeftBecauseTheFileChangedIsNeverAppliedLater) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    TempDir d;
    make_demo_target(d.file("bvq.exe"));
    // The changing setting's own bytes written back, the journal, its new
    // bytes: the fourth write is the seal.
    const CliResult killed = traced("pwrite64:signal=SIGKILL:when=4",
                                    {"--set", "lines_per_page=42"}, d.path());
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(fs::exists(d.file(JOURNAL)));
    // Another program's change: lines per page 50.
    Bytes now = read_bytes(d.file("bvq.exe"));
    now[target::LINES_PER_PAGE.offset] = 50;
    now[target::LINES_PER_PAGE.offset + 1] = 0;
    write_bytes(d.file("bvq.exe"), now);
    const std::vector<std::string> changed = {
        "bvqconfg: bvq.exe changed after the save bvq.exe-journal records: not applied.",
        "bvqconfg: Check the settings; remove bvq.exe-journal once they are as you want."};

    const CliResult first = run_cli({"--print"}, d.path());
    EXPECT_EQ(lines_of(first.err), changed);
    EXPECT_NE(first.out.find("lines_per_page=\"50\""), std::string::npos) << first.out;

    const CliResult set = run_cli({"--set", "lines_per_page=60"}, d.path());
    EXPECT_EQ(set.status, 75) << set.err;
    std::vector<std::string> told = changed;
    told.push_back(IN_WAY);
    EXPECT_EQ(lines_of(set.err), told);
    EXPECT_EQ(read_bytes(d.file("bvq.exe")), now);

    const CliResult later = run_cli({"--print"}, d.path());
    EXPECT_NE(later.out.find("lines_per_page=\"50\""), std::string::npos) << later.out;
    EXPECT_EQ(read_bytes(d.file("bvq.exe")), now) << "nothing rolled back";

    ASSERT_TRUE(fs::remove(d.file(JOURNAL)));
    EXPECT_EQ(run_cli({"--set", "lines_per_page=60"}, d.path()).status, 0);
    const CliResult last = run_cli({"--print"}, d.path());
    EXPECT_EQ(last.err, "");
    EXPECT_NE(last.out.find("lines_per_page=\"60\""), std::string::npos) << last.out;
}

// The save's five flushes: the journal's, its folder's, the file's, the seal's,
// the folder's after the removal. A failed folder flush after the journal's
// creation stops the save with nothing changed; one after its removal is told,
// and the save stands.
TEST(SaveJournal, AFailedFolderFlushStopsTheSaveBeforeItAndIsToldAfterIt) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    TempDir d;
    make_demo_target(d.file("bvq.exe"));
    const Bytes before = read_bytes(d.file("bvq.exe"));

    const CliResult created = traced("fsync:error=EIO:when=2", {"--set", "drive=E"}, d.path());
    EXPECT_EQ(created.status, 1);
    EXPECT_EQ(created.err,
              "bvqconfg: bvq.exe could not be written: bvq.exe-journal: Input/output error; "
              "nothing was changed\n");
    EXPECT_EQ(read_bytes(d.file("bvq.exe")), before);
    EXPECT_FALSE(fs::exists(d.file(JOURNAL)));

    const CliResult removed = traced("fsync:error=EIO:when=5", {"--set", "drive=E"}, d.path());
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.err,
              "bvqconfg: bvq.exe was saved; the folder could not be flushed after its journal "
              "went (Input/output error): a power cut may bring back bvq.exe-journal, finished, "
              "which undoes nothing.\n");
    EXPECT_TRUE(region_is(read_bytes(d.file("bvq.exe")), target::DRIVE.offset, {'E'}));
    // A finished journal brought back, as the power cut could: gone without a word.
    const CliResult next = run_cli({"--print"}, d.path());
    EXPECT_EQ(next.err, "");
    EXPECT_NE(next.out.find("drive=\"E\""), std::string::npos);
}

// A --print while a slow save runs (each of its writes delayed) waits for the
// save's lock: it prints the file all new once the save is done, or, when the
// save holds the lock longer than its wait, refuses with 75 and reads nothing.
TEST(SaveJournal, AReaderDuringASlowSaveWaitsForItOrRefuses) {
    if (!strace_works()) GTEST_SKIP() << "no strace here, or no tracing allowed";
    struct Case {
        int delay_ms;
        bool refused;
    } cases[] = {{40, false}, {1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delay_ms) + " ms a write");
        TempDir d;
        make_demo_target(d.file("bvq.exe"));
        CliResult save;
        std::thread saving([&] {
            save = traced("pwrite64:delay_exit=" + std::to_string(c.delay_ms * 1000),
                          {"--set", "drive=E", "lines_per_page=42", "catalog_filename=NEWCAT",
                           "security_level_3=Zeta"},
                          d.path());
        });
        // The journal is there once the save holds its lock and has begun.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(d.file(JOURNAL)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const CliResult printed = run_cli({"--print"}, d.path());
        saving.join();
        ASSERT_EQ(save.status, 0) << save.err;
        if (c.refused) {
            EXPECT_EQ(printed.status, 75);
            // The start's look for a journal waited once, the read again.
            EXPECT_EQ(printed.err,
                      "bvqconfg: bvq.exe is in use by another program: bvq.exe-journal was left "
                      "for now.\nbvqconfg: bvq.exe is locked by another program; nothing was "
                      "read\n");
            EXPECT_EQ(printed.out, "");
        } else {
            EXPECT_EQ(printed.status, 0) << printed.err;
            for (const char* line : {"drive=\"E\"", "lines_per_page=\"42\"",
                                     "catalog_filename=\"NEWCAT\"", "security_level_3=\"Zeta\""})
                EXPECT_NE(printed.out.find(line), std::string::npos) << printed.out;
        }
    }
}

// The form meets a file in the journal's place at F10: a screen says what it is
// and what to do, and any key goes back to the form with the edit kept.
TEST(SaveJournal, TheFormSaysAJournalIsInTheWayAndGoesBackToTheForm) {
    RunOptions o;
    o.prepare = [](const TempDir& d) { fs::create_symlink("elsewhere", d.file(JOURNAL)); };
    ProgramRun run(o);
    Session& s = run.session();
    ASSERT_TRUE(run.wait_notice());
    EXPECT_TRUE(s.wait_for_row(6, "bvq.exe-journal is not this program's journal: a symbolic link."));
    s.send(" ");
    ASSERT_TRUE(run.wait_form());
    s.send("f");
    ASSERT_TRUE(
        s.wait_for([&] { return s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1) == "f"; }));
    press(s, {keys::F10});
    EXPECT_TRUE(s.wait_for_row(1, "bvq.exe-journal is in the way; nothing was written."));
    EXPECT_TRUE(s.wait_for_row(3, "bvq.exe-journal is not this program's journal: a symbolic link."));
    EXPECT_TRUE(s.wait_for_row(6, "Press any key to go back to the form"));
    s.send(" ");
    ASSERT_TRUE(run.wait_form());
    EXPECT_EQ(s.text_at(field::DRIVE.at.row, field::DRIVE.at.col, 1), "f");
    press(s, {keys::ESC});
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(run.target_unchanged());
    EXPECT_EQ(fs::read_symlink(run.dir().file(JOURNAL)), "elsewhere");
}

}  // namespace
}  // namespace e2e
