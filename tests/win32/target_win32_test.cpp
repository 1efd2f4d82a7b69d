// The Windows file calls behind the target file and its journal, on real
// files in a scratch folder: what opens and what is refused (a folder, a
// read-only file, a device name, a file another program holds without
// sharing), identity, reads and writes at offsets, the lock against another
// program's, times, the journal's calls, -C's folder change with a non-ASCII
// name, the reasons' words, and the save's hold of console control events.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/utf16.h"
#include "own_console.h"
#include "platform/file.h"

using platform::Access;
using platform::ErrorKind;
using platform::LockResult;
using platform::NO_HANDLE;
using platform::OpenFailure;

namespace {

// UTF-8 test text as the wide string the Windows calls take. wchar_t holds one UTF-16 unit on
// Windows, so copying unit by unit keeps surrogate pairs whole.
std::wstring wide(const std::string& utf8) {
    const std::u16string w = host::utf8_to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
}

std::string utf8(const std::wstring& w) {
    return host::utf16_to_utf8(std::u16string(w.begin(), w.end()));
}

// Creates path, or empties it first when it exists, and writes the bytes past the calls under
// test. It shares nothing while open, so it fails when another handle to the file is still open. A
// failed ASSERT here leaves only this helper, and the test that called it goes on.
void write_file(const std::string& path, const std::string& bytes) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr));
    CloseHandle(h);
}

std::string read_file(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(h);
    bytes.resize(got);
    return bytes;
}

// A scratch folder of its own for each test, the working folder while it
// runs, removed with everything in it afterwards.
class Win32Files : public ::testing::Test {
protected:
    void SetUp() override {
        io = platform::real_calls();
        wchar_t temp[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
        wchar_t cwd[MAX_PATH + 1];
        GetCurrentDirectoryW(MAX_PATH + 1, cwd);
        old_cwd_ = cwd;
        // CreateDirectoryW fails on a name that is there already, so success means an empty folder
        // that no other test is using. A leftover from an earlier run with the same process id
        // only moves the number on; after number 100 has failed too, the test gives up.
        for (int i = 0;; ++i) {
            dir_ = std::wstring(temp) + L"bvq_win32_" + std::to_wstring(GetCurrentProcessId()) +
                   L"_" + std::to_wstring(i);
            if (CreateDirectoryW(dir_.c_str(), nullptr)) break;
            ASSERT_LT(i, 100);
        }
        // From here on the tests can use bare names such as bvq.exe, and the calls under test
        // resolve them against this folder.
        ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
    }
    void TearDown() override {
        // Windows does not remove a folder that is some process's working folder, so the old one
        // is restored before the tree goes.
        SetCurrentDirectoryW(old_cwd_.c_str());
        remove_tree(dir_);
    }

    // Empties the folder depth first, because RemoveDirectoryW takes only an empty one. Failures
    // are not reported: what cannot be deleted stays behind and the test's result is unchanged.
    static void remove_tree(const std::wstring& path) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Following these two entries would recurse into the same folder without end, or
                // climb out of the scratch folder and delete its neighbours.
                if (name == L"." || name == L"..") continue;
                const std::wstring full = path + L"\\" + name;
                // DeleteFileW refuses a read-only file, and one test leaves readonly.exe behind,
                // so the attributes are cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(full);
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(find, &found));
            // The search keeps the folder open, so it has to end before the folder can be removed.
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }

    platform::Calls io{};

private:
    std::wstring dir_, old_cwd_;
};

// --- another program holding the file ------------------------------------

// This test binary run again as the other program: it opens the file named
// in BVQ_WIN32_HOLD ("share" opens it without sharing, "lock" locks its first
// bytes), says so, and holds it until told to let go.
constexpr const char* HOLD_VARIABLE = "BVQ_WIN32_HOLD";

// The DISABLED_ prefix keeps this out of ordinary runs; OtherProgram starts it by name with the
// flag that allows it. An ASSERT that fails before the ready event ends the process, which the
// waiting parent notices as well.
TEST(Win32Holder, DISABLED_HoldsTheFileUntilToldToLetGo) {
    const char* hold_request = std::getenv(HOLD_VARIABLE);
    ASSERT_NE(hold_request, nullptr);
    const std::string s = hold_request;
    // The request is mode|path|events, cut at the first and the last bar. In "lock|bvq.exe|ev" the
    // bars are at 4 and 12, so the mode is the first 4 characters and the path the 12 - 4 - 1 = 7
    // from position 5. A Windows file name cannot contain a bar, so the cuts are unambiguous.
    const size_t bar = s.find('|');
    const std::string mode = s.substr(0, bar), path = s.substr(bar + 1, s.rfind('|') - bar - 1);
    const std::wstring events = wide(s.substr(s.rfind('|') + 1));
    // A share mode of 0 makes every other open fail while this handle lives. In lock mode others
    // may still open the file, so that they meet the lock and not a sharing violation.
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 mode == "share" ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    if (mode == "lock") {
        // The zeroed OVERLAPPED starts the locked range at offset 0; it covers the first 16 bytes
        // and nothing beyond them.
        OVERLAPPED ov{};
        ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 16, 0, &ov));
    }
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"_ready").c_str());
    const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, (events + L"_go").c_str());
    ASSERT_TRUE(ready && go);
    // Set only once the file is open and, in lock mode, locked, so the parent cannot test before
    // the hold is in place.
    SetEvent(ready);
    // The time limit keeps a holder whose parent has died from sitting on the file for ever.
    // Closing the handle afterwards also gives up the lock.
    WaitForSingleObject(go, 30000);
    CloseHandle(h);
}

// The other program, started and holding path in mode until let_go().
class OtherProgram {
public:
    // Starts the holder and returns once it has the file, has ended early, or 30 seconds have gone
    // by. Tests must ask holding() before they rely on the hold, since a constructor has no other
    // way here to say that it failed.
    OtherProgram(const std::string& mode, const std::string& path) {
        const std::wstring events = L"bvq_win32_hold_" + std::to_wstring(GetCurrentProcessId()) +
                                    L"_" + std::to_wstring(GetTickCount64());
        // Both events exist before the child starts, because it only opens them and would fail on
        // a missing name. They are manual-reset, so a signal given before the other side waits is
        // not lost.
        ready_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"_ready").c_str());
        go_ = CreateEventW(nullptr, TRUE, FALSE, (events + L"_go").c_str());
        const std::string hold_request = mode + "|" + path + "|" + utf8(events);
        // The child is created with a null environment block and so gets a copy of ours; the
        // variable has to be set before that and is cleared right after it.
        SetEnvironmentVariableW(wide(HOLD_VARIABLE).c_str(), wide(hold_request).c_str());
        wchar_t self[MAX_PATH + 1];
        GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests"
                               L" --gtest_filter=Win32Holder.*";
        // Its own report would only mix into ours.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // The handle is inheritable and CreateProcessW is told to pass handles on; without both,
        // the child could not use it as its standard streams.
        const HANDLE nul =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &si, &pi_);
        CloseHandle(nul);
        SetEnvironmentVariableW(wide(HOLD_VARIABLE).c_str(), nullptr);
        if (started_) {
            // Waiting on the process too ends the wait at once when the child fails, instead of
            // after 30 seconds. Only index 0, the ready event, counts as holding; an exit gives
            // WAIT_OBJECT_0 + 1.
            const HANDLE either[] = {ready_, pi_.hProcess};
            holding_ = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
        }
    }
    ~OtherProgram() {
        let_go();
        CloseHandle(ready_);
        CloseHandle(go_);
    }
    bool holding() const { return holding_; }
    // Tells the holder to finish and waits for its exit, up to 30 seconds, so that its handle and
    // lock are gone when the test tries the file again. A second call, such as the destructor's
    // after a test's own, does nothing because started_ is already false.
    void let_go() {
        if (!started_) return;
        SetEvent(go_);
        WaitForSingleObject(pi_.hProcess, 30000);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
        started_ = false;
    }

private:
    HANDLE ready_, go_;
    // The handles in pi_ are open only while started_ is true.
    PROCESS_INFORMATION pi_{};
    bool started_ = false, holding_ = false;
};

// --- opening ----------------------------------------------------------------

TEST_F(Win32Files, OpensARegularFileForReadingAndForUpdate) {
    write_file("bvq.exe", "0123456789");
    for (const Access access : {Access::READ, Access::UPDATE}) {
        const platform::OpenResult r = io.open_target("bvq.exe", access);
        ASSERT_NE(r.handle, NO_HANDLE);
        EXPECT_EQ(r.failure, OpenFailure::NONE);
        EXPECT_EQ(io.close(r.handle), 0);
    }
}

// What cannot be opened says why, in a way the callers tell apart, and
// nothing is created or changed.
TEST_F(Win32Files, RefusesWhatIsNoFileToChange) {
    ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
    write_file("readonly.exe", "ro");
    ASSERT_TRUE(SetFileAttributesW(L"readonly.exe", FILE_ATTRIBUTE_READONLY));
    struct Case {
        const char* path;
        Access access;
        OpenFailure failure;
    };
    // A missing folder on the way counts as not found, just like a missing file. Device names are
    // refused in any letter case, with an extension and behind a folder, because Windows can take
    // nul.exe or folder\con for the device itself.
    const Case cases[] = {
        {"bvq.exe", Access::READ, OpenFailure::NOT_FOUND},
        {"missing\\bvq.exe", Access::UPDATE, OpenFailure::NOT_FOUND},
        {"folder", Access::READ, OpenFailure::IS_DIRECTORY},
        {"folder", Access::UPDATE, OpenFailure::IS_DIRECTORY},
        {"readonly.exe", Access::UPDATE, OpenFailure::OTHER},
        {"CON", Access::READ, OpenFailure::NOT_REGULAR},
        {"NUL", Access::UPDATE, OpenFailure::NOT_REGULAR},
        {"nul.exe", Access::UPDATE, OpenFailure::NOT_REGULAR},
        {"folder\\con", Access::READ, OpenFailure::NOT_REGULAR},
        {"COM1", Access::UPDATE, OpenFailure::NOT_REGULAR},
        {"conout$", Access::UPDATE, OpenFailure::NOT_REGULAR},
        {"\\\\.\\NUL", Access::READ, OpenFailure::NOT_REGULAR},
    };
    for (const Case& c : cases) {
        const platform::OpenResult r = io.open_target(c.path, c.access);
        EXPECT_EQ(r.handle, NO_HANDLE) << c.path;
        // Should an open succeed against expectation, the handle must not stay open and disturb
        // later cases or the removal of the folder.
        if (r.handle != NO_HANDLE) io.close(r.handle);
        // Compared as int so that a failure prints readable numbers.
        EXPECT_EQ(int(r.failure), int(c.failure)) << c.path;
        EXPECT_NE(r.err, 0) << c.path;
        const std::string why = platform::error_text(r.err);
        EXPECT_FALSE(why.empty()) << c.path;
        if (c.failure == OpenFailure::NOT_FOUND) {
            EXPECT_EQ(platform::error_kind(r.err), ErrorKind::NOT_FOUND);
        }
        // Windows itself answers a write open of a read-only file with access denied. The more
        // exact code is asked for here, so that the user learns the reason.
        if (std::string(c.path) == "readonly.exe") {
            EXPECT_EQ(r.err, ERROR_FILE_READ_ONLY) << why;
            EXPECT_NE(why.find("read"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(GetFileAttributesW(L"bvq.exe"), INVALID_FILE_ATTRIBUTES) << "nothing is created";
    EXPECT_EQ(read_file("readonly.exe"), "ro");
    // Reading a read-only file is what it is for.
    const platform::OpenResult r = io.open_target("readonly.exe", Access::READ);
    ASSERT_NE(r.handle, NO_HANDLE);
    io.close(r.handle);
}

// The holder shares nothing, so even an open for reading must fail, and with the system's own
// sharing error handed through. Once it has let go, the same open succeeds and the content is
// untouched.
TEST_F(Win32Files, AFileAnotherProgramHoldsWithoutSharingIsRefused) {
    write_file("bvq.exe", "held");
    OtherProgram other("share", "bvq.exe");
    ASSERT_TRUE(other.holding());
    for (const Access access : {Access::READ, Access::UPDATE}) {
        const platform::OpenResult r = io.open_target("bvq.exe", access);
        EXPECT_EQ(r.handle, NO_HANDLE);
        EXPECT_EQ(int(r.failure), int(OpenFailure::OTHER));
        EXPECT_EQ(r.err, ERROR_SHARING_VIOLATION) << platform::error_text(r.err);
    }
    other.let_go();
    const platform::OpenResult r = io.open_target("bvq.exe", Access::UPDATE);
    ASSERT_NE(r.handle, NO_HANDLE);
    io.close(r.handle);
    EXPECT_EQ(read_file("bvq.exe"), "held");
}

// --- identity, reads and writes --------------------------------------------

TEST_F(Win32Files, IdentityFollowsTheFileNotTheName) {
    // Same length and same bytes, so that nothing but the index can tell the two files apart.
    write_file("bvq.exe", std::string(300, 'a'));
    write_file("other.exe", std::string(300, 'a'));
    // Opens and closes the file each time, so equal results show that the identity belongs to the
    // file and not to one handle. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    auto info_of = [&](const char* path) {
        platform::FileInfo info;
        const platform::OpenResult r = io.open_target(path, Access::READ);
        EXPECT_NE(r.handle, NO_HANDLE) << path;
        EXPECT_EQ(io.file_info(r.handle, info), 0);
        io.close(r.handle);
        return info;
    };
    const platform::FileInfo first = info_of("bvq.exe");
    EXPECT_EQ(first.length, 300);
    const platform::FileInfo again = info_of("bvq.exe");
    EXPECT_EQ(first.volume, again.volume);
    EXPECT_EQ(first.index, again.index);
    const platform::FileInfo other = info_of("other.exe");
    EXPECT_EQ(first.volume, other.volume);
    EXPECT_NE(first.index, other.index);
    // Another file moved into the name is another file.
    ASSERT_TRUE(MoveFileExW(L"other.exe", L"bvq.exe", MOVEFILE_REPLACE_EXISTING));
    // The index came along with the moved file: the name bvq.exe now reports what other.exe
    // reported before.
    const platform::FileInfo replaced = info_of("bvq.exe");
    EXPECT_EQ(replaced.index, other.index);
}

TEST_F(Win32Files, ReadsAndWritesAtOffsetsWithoutMovingTheEnd) {
    write_file("bvq.exe", std::string(64, '.'));
    const platform::OpenResult r = io.open_target("bvq.exe", Access::UPDATE);
    ASSERT_NE(r.handle, NO_HANDLE);
    size_t n = 0;
    EXPECT_EQ(io.write_at(r.handle, "AB", 2, 10, n), 0);
    EXPECT_EQ(n, 2u);
    // Offset 63 is the last of the 64 bytes, so this write ends exactly at the end of the file and
    // must not lengthen it.
    EXPECT_EQ(io.write_at(r.handle, "Z", 1, 63, n), 0);
    char buf[8] = {};
    // Four bytes from offset 9 take in the written pair and one untouched dot on each side, which
    // would show a write that landed one byte off.
    EXPECT_EQ(io.read_at(r.handle, buf, 4, 9, n), 0);
    EXPECT_EQ(std::string(buf, n), ".AB.");
    // At the end, and past it: nothing there, and no error.
    EXPECT_EQ(io.read_at(r.handle, buf, 8, 62, n), 0);
    EXPECT_EQ(std::string(buf, n), ".Z");
    EXPECT_EQ(io.read_at(r.handle, buf, 8, 64, n), 0);
    EXPECT_EQ(n, 0u);
    // This offset needs more than 32 bits, and its low 32 bits are all zero. If the upper half
    // were dropped, the read would start at offset 0 and return 8 bytes instead of none.
    EXPECT_EQ(io.read_at(r.handle, buf, 8, int64_t(1) << 33, n), 0);
    EXPECT_EQ(n, 0u);
    // The range asked for lies within the file, so the length checked below must still be 64.
    EXPECT_EQ(io.make_room(r.handle, 0, 64), 0);
    EXPECT_EQ(io.flush(r.handle), 0);
    platform::FileInfo info;
    EXPECT_EQ(io.file_info(r.handle, info), 0);
    EXPECT_EQ(info.length, 64);
    EXPECT_EQ(io.close(r.handle), 0);
    // 10 dots, 2 letters, 51 dots and the last letter make 64 bytes. The file is read only after
    // the close, since read_file does not share with an open writer.
    EXPECT_EQ(read_file("bvq.exe"), std::string(10, '.') + "AB" + std::string(51, '.') + "Z");

    // A handle opened for reading takes no write.
    const platform::OpenResult ro = io.open_target("bvq.exe", Access::READ);
    ASSERT_NE(ro.handle, NO_HANDLE);
    EXPECT_NE(io.write_at(ro.handle, "x", 1, 0, n), 0);
    EXPECT_EQ(n, 0u);
    io.close(ro.handle);
}

TEST_F(Win32Files, TimesGoBackAsTheyCame) {
    write_file("bvq.exe", "t");
    const platform::OpenResult r = io.open_target("bvq.exe", Access::UPDATE);
    ASSERT_NE(r.handle, NO_HANDLE);
    // 1 January 2001, 12:00 and 13:00, in FILETIME units.
    const platform::FileTimes old{126227664000000000LL, 126227700000000000LL};
    EXPECT_EQ(io.put_times(r.handle, old), 0);
    platform::FileTimes now;
    EXPECT_EQ(io.get_times(r.handle, now), 0);
    EXPECT_EQ(now.modified, old.modified);
    EXPECT_EQ(now.accessed, old.accessed);
    // Put back after a write, the modification time stays put past the close.
    size_t n;
    // A write moves the modification time, so the old times have to be put back after the last
    // write and before the close. Reopening then shows whether the close changed them; only the
    // modification time is compared there.
    EXPECT_EQ(io.write_at(r.handle, "u", 1, 0, n), 0);
    EXPECT_EQ(io.put_times(r.handle, old), 0);
    io.close(r.handle);
    const platform::OpenResult again = io.open_target("bvq.exe", Access::READ);
    ASSERT_NE(again.handle, NO_HANDLE);
    EXPECT_EQ(io.get_times(again.handle, now), 0);
    EXPECT_EQ(now.modified, old.modified);
    io.close(again.handle);
}

// --- the lock -----------------------------------------------------------------

TEST_F(Win32Files, ALockAnotherProgramHoldsOnAnyPartIsHeld) {
    write_file("bvq.exe", std::string(100, 'x'));
    {
        // The other program locks 16 bytes of 100, so HELD shows that the range tried here
        // overlaps even such a partial lock. The refused handle stays usable: the same one gets
        // the lock after let_go().
        OtherProgram other("lock", "bvq.exe");
        ASSERT_TRUE(other.holding());
        const platform::OpenResult r = io.open_target("bvq.exe", Access::UPDATE);
        ASSERT_NE(r.handle, NO_HANDLE);
        platform::Error err = 0;
        EXPECT_EQ(int(io.try_lock(r.handle, err)), int(LockResult::HELD));
        other.let_go();
        EXPECT_EQ(int(io.try_lock(r.handle, err)), int(LockResult::LOCKED));
        io.close(r.handle);
    }
    // Ours goes with the close: the next save gets it at once.
    const platform::OpenResult a = io.open_target("bvq.exe", Access::UPDATE);
    const platform::OpenResult b = io.open_target("bvq.exe", Access::UPDATE);
    ASSERT_TRUE(a.handle != NO_HANDLE && b.handle != NO_HANDLE);
    platform::Error err = 0;
    EXPECT_EQ(int(io.try_lock(a.handle, err)), int(LockResult::LOCKED));
    EXPECT_EQ(int(io.try_lock(b.handle, err)), int(LockResult::HELD));
    // The holder reads and writes under its own lock.
    size_t n = 0;
    // Windows enforces these locks on reads and writes as well, so the data has to go through the
    // handle that holds the lock.
    EXPECT_EQ(io.write_at(a.handle, "y", 1, 50, n), 0);
    io.close(a.handle);
    EXPECT_EQ(int(io.try_lock(b.handle, err)), int(LockResult::LOCKED));
    io.close(b.handle);
    EXPECT_EQ(read_file("bvq.exe")[50], 'y');
}

// --- the journal ----------------------------------------------------------------

TEST_F(Win32Files, JournalIsCreatedOnlyWhereNothingIs) {
    platform::Handle h = NO_HANDLE;
    ASSERT_EQ(io.create_new("bvq.jnl", h), 0);
    size_t n = 0;
    EXPECT_EQ(io.write_at(h, "journal", 7, 0, n), 0);
    EXPECT_EQ(io.flush(h), 0);
    EXPECT_EQ(io.close(h), 0);
    // Takes the journal's path and not the folder's. The last check of this test passes a path
    // whose file does not exist, and it still succeeds because the folder does.
    EXPECT_EQ(io.flush_folder("bvq.jnl"), 0);

    ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
    // A file, a folder and a device name must all give the same kind of error, so a caller needs
    // one test for a name that is taken. The handle stays NO_HANDLE, leaving nothing to close.
    for (const char* there : {"bvq.jnl", "folder", "NUL"}) {
        platform::Handle again = NO_HANDLE;
        const platform::Error err = io.create_new(there, again);
        EXPECT_EQ(platform::error_kind(err), ErrorKind::EXISTS) << there << ": " << err;
        EXPECT_EQ(again, NO_HANDLE);
    }
    EXPECT_EQ(read_file("bvq.jnl"), "journal") << "an existing file is never overwritten";

    char buf[16];
    size_t got = 0;
    EXPECT_EQ(io.read_whole("bvq.jnl", buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "journal");
    // A buffer smaller than the file gets the first bytes and no error: here 3 of 7. A full buffer
    // alone therefore does not tell a caller that it has the whole file.
    EXPECT_EQ(io.read_whole("bvq.jnl", buf, 3, got), 0);
    EXPECT_EQ(std::string(buf, got), "jou");

    // The folder is empty, so it is refused for being a folder and not for having something in it.
    EXPECT_NE(io.remove("folder"), 0) << "never a folder";
    EXPECT_NE(GetFileAttributesW(L"folder"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(io.remove("bvq.jnl"), 0);
    EXPECT_EQ(platform::error_kind(io.read_whole("bvq.jnl", buf, sizeof buf, got)),
              ErrorKind::NOT_FOUND);
    EXPECT_EQ(platform::error_kind(io.remove("bvq.jnl")), ErrorKind::NOT_FOUND);
    EXPECT_NE(io.read_whole("folder", buf, sizeof buf, got), 0);
    EXPECT_EQ(io.flush_folder("folder\\bvq.jnl"), 0);
}

// A journal that is still open can go, as on POSIX; the name is free again.
TEST_F(Win32Files, AnOpenJournalCanBeRemoved) {
    platform::Handle h = NO_HANDLE;
    ASSERT_EQ(io.create_new("bvq.jnl", h), 0);
    EXPECT_EQ(io.remove("bvq.jnl"), 0);
    EXPECT_EQ(io.close(h), 0);
    platform::Handle again = NO_HANDLE;
    EXPECT_EQ(io.create_new("bvq.jnl", again), 0);
    io.close(again);
}

// --- -C's folder change and the words for reasons ---------------------------

TEST_F(Win32Files, ChangesIntoAFolderWithANonAsciiName) {
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the b of the next word is one.
    const std::string name =
        "Katalog \xC3\x9C"
        "bersicht \xE2\x95\x94 \xE7\x9B\xAE\xE5\xBD\x95";
    ASSERT_TRUE(CreateDirectoryW(wide(name).c_str(), nullptr));
    write_file(name + "\\bvq.exe", "inside");
    ASSERT_EQ(platform::change_directory(name.c_str()), 0);
    wchar_t cwd[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    const std::string now = utf8(cwd);
    // Only the end is compared, since the folders above depend on the machine.
    EXPECT_EQ(now.substr(now.size() - name.size()), name);
    // Reads through the calls under test rather than read_file, to show that they follow the
    // changed working folder and also take a path with non-ASCII characters in it.
    auto read_through_calls = [&](const std::string& path) {
        const platform::OpenResult r = io.open_target(path.c_str(), Access::READ);
        if (r.handle == NO_HANDLE) return std::string("<not opened>");
        char buf[16];
        size_t got = 0;
        io.read_at(r.handle, buf, sizeof buf, 0, got);
        io.close(r.handle);
        return std::string(buf, got);
    };
    EXPECT_EQ(read_through_calls("bvq.exe"), "inside");
    EXPECT_EQ(platform::change_directory(".."), 0);
    EXPECT_EQ(read_through_calls(name + "\\bvq.exe"), "inside");

    write_file("plain.txt", "");
    // A missing folder, a plain file, two devices and an empty name: each must give an error that
    // has words, since the user is shown the reason.
    for (const char* bad : {"missing", "plain.txt", "NUL", "CON", ""}) {
        const platform::Error err = platform::change_directory(bad);
        EXPECT_NE(err, 0) << bad;
        EXPECT_FALSE(platform::error_text(err).empty()) << bad;
    }
    EXPECT_EQ(platform::error_kind(platform::change_directory("missing")), ErrorKind::NOT_FOUND);
}

TEST(Win32Errors, ReasonsAreOneLineWithoutAFullStop) {
    const platform::Error codes[] = {ERROR_FILE_NOT_FOUND,
                                     ERROR_ACCESS_DENIED,
                                     ERROR_SHARING_VIOLATION,
                                     ERROR_LOCK_VIOLATION,
                                     ERROR_DISK_FULL,
                                     ERROR_FILE_READ_ONLY,
                                     336,
                                     platform::io_error()};
    // The system's own messages end in a full stop and a line break, which would spoil a sentence
    // that goes on after the reason. The "system error" wording is kept for codes without a
    // message, so none of these may fall back to it.
    for (const platform::Error err : codes) {
        const std::string text = platform::error_text(err);
        EXPECT_FALSE(text.empty()) << err;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), ' ') << text;
        EXPECT_EQ(text.find("system error"), std::string::npos) << text;
    }
    // A code the system has no text for is given as a decimal number: 0x2345678 is 36984440.
    EXPECT_EQ(platform::error_text(0x2345678), "system error 36984440");
    EXPECT_NE(platform::error_text(ERROR_FILE_NOT_FOUND),
              platform::error_text(ERROR_ACCESS_DENIED));
}

// --- the save's hold of console control events -------------------------------

std::atomic<int> events_seen{0};

// Counts each event that gets this far. Without the TRUE, Windows would go on to the default
// handler, which ends the process.
BOOL WINAPI host_handler(DWORD) {
    ++events_seen;
    return TRUE;  // handled: the test goes on
}

// Waits until count events have been seen in all since the counter was reset, not count further
// ones. It looks every 10 ms and returns early on success; the last look catches an event that
// came during the final sleep. A check that nothing comes, as with 300 ms below, always takes the
// full time.
bool wait_for_events(int count, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (events_seen >= count) return true;
        Sleep(10);
    }
    return events_seen >= count;
}

// The host's handler, installed first, hears of Ctrl+C only after the save
// has let go of it, nested holds included, and before the program goes on.
TEST(Win32Hold, ConsoleEventsWaitForTheSave) {
    // The events below go to process group 0, which is every process on the console, so the test
    // runs only where it has a console to itself. The first process starts the copy and takes over
    // its result.
    if (!win32_test::in_own_console()) return win32_test::run_in_own_console();
    // Windows calls the handler installed last first, so any handler added after this one hears of
    // an event before it does.
    ASSERT_TRUE(SetConsoleCtrlHandler(host_handler, TRUE));
    events_seen = 0;

    // No save: the event goes straight on.
    platform::release_signals(platform::hold_signals());
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    ASSERT_TRUE(wait_for_events(1, 5000)) << "this console sends no control events";

    // Two holds nest and are released in the reverse order. The event is sent under both, and
    // giving up the inner one must not let it through.
    platform::SignalState* outer = platform::hold_signals();
    platform::SignalState* inner = platform::hold_signals();
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_FALSE(wait_for_events(2, 300)) << "an event came through a hold";
    platform::release_signals(inner);
    EXPECT_FALSE(wait_for_events(2, 300)) << "an event came through the outer hold";
    // As a signal let in by the mask, the held event has acted before the
    // release returns.
    platform::release_signals(outer);
    // Checked without waiting, because the release itself has to wait for the handler. Exactly 2
    // also means that the one held event was delivered once and not once per hold.
    EXPECT_EQ(events_seen, 2) << "the event had not yet reached the host's handler";
    // Tells a late event from a lost one: if only the check above fails, the event did arrive, but
    // after the release had returned.
    EXPECT_TRUE(wait_for_events(2, 5000)) << "the event was lost";
    SetConsoleCtrlHandler(host_handler, FALSE);
}

}  // namespace
