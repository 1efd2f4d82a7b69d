// The Windows journal calls on real files in a scratch folder: a journal made
// only where nothing is, seen by a start as a regular file of one name that its
// owner alone may write; a folder, a device and a second name told as such;
// its removal while it is open; the nonce's randomness.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "win32_files.h"

using platform::Access;
using platform::ErrorKind;
using platform::NO_HANDLE;

namespace {

using namespace win32_test;

TEST_F(Win32Files, JournalIsCreatedOnlyWhereNothingIs) {
    platform::Handle h = NO_HANDLE;
    ASSERT_EQ(io.create_new("bvq.jnl", h), 0);
    size_t n = 0;
    EXPECT_EQ(io.write_at(h, "journal", 7, 0, n), 0);
    EXPECT_EQ(io.flush(h), 0);
    EXPECT_EQ(io.close(h), 0);
    EXPECT_EQ(io.flush_folder("bvq.jnl"), 0);

    ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
    for (const char* there : {"bvq.jnl", "folder", "NUL"}) {
        platform::Handle again = NO_HANDLE;
        const platform::Error err = io.create_new(there, again);
        EXPECT_EQ(platform::error_kind(err), ErrorKind::EXISTS) << there << ": " << err;
        EXPECT_EQ(again, NO_HANDLE);
    }
    EXPECT_EQ(read_file("bvq.jnl"), "journal") << "an existing file is never overwritten";

    // Our own, as a start finds it: a regular file of one name, ours, that
    // nobody else may write.
    write_file("bvq.exe", "target");
    const platform::OpenResult target = io.open_target("bvq.exe", Access::READ);
    ASSERT_NE(target.handle, NO_HANDLE);
    platform::JournalFacts facts;
    platform::Handle j = NO_HANDLE;
    ASSERT_EQ(io.open_journal("bvq.jnl", Access::UPDATE, target.handle, j, facts), 0);
    ASSERT_NE(j, NO_HANDLE);
    EXPECT_EQ(int(facts.kind), int(platform::PlaceKind::REGULAR));
    EXPECT_EQ(facts.links, 1u);
    EXPECT_EQ(facts.info.length, 7);
    EXPECT_TRUE(facts.owner_trusted);
    EXPECT_FALSE(facts.others_may_write);
    char buf[16];
    size_t got = 0;
    EXPECT_EQ(io.read_at(j, buf, sizeof buf, 0, got), 0);
    EXPECT_EQ(std::string(buf, got), "journal");
    EXPECT_EQ(io.write_at(j, "J", 1, 0, got), 0) << "a start seals it through its handle";
    io.close(j);
    EXPECT_EQ(read_file("bvq.jnl"), "Journal");

    // A folder, a device and a file with a second name are told as such, never opened.
    j = NO_HANDLE;
    EXPECT_EQ(io.open_journal("folder", Access::READ, target.handle, j, facts), 0);
    EXPECT_EQ(j, NO_HANDLE);
    EXPECT_EQ(int(facts.kind), int(platform::PlaceKind::FOLDER));
    EXPECT_EQ(io.open_journal("NUL", Access::READ, target.handle, j, facts), 0);
    EXPECT_EQ(int(facts.kind), int(platform::PlaceKind::NOT_REGULAR));
    if (CreateHardLinkW(L"second.jnl", L"bvq.jnl", nullptr)) {
        EXPECT_EQ(io.open_journal("bvq.jnl", Access::READ, target.handle, j, facts), 0);
        EXPECT_EQ(facts.links, 2u);
        if (j != NO_HANDLE) io.close(j);
        DeleteFileW(L"second.jnl");
    }
    io.close(target.handle);

    EXPECT_NE(io.remove("folder"), 0) << "never a folder";
    EXPECT_NE(GetFileAttributesW(L"folder"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(io.remove("bvq.jnl"), 0);
    EXPECT_EQ(platform::error_kind(io.open_journal("bvq.jnl", Access::READ, NO_HANDLE, j, facts)),
              ErrorKind::NOT_FOUND);
    EXPECT_EQ(platform::error_kind(io.remove("bvq.jnl")), ErrorKind::NOT_FOUND);
    EXPECT_EQ(io.flush_folder("folder\\bvq.jnl"), 0);

    // The nonce's bytes differ from call to call.
    uint8_t one[16] = {}, two[16] = {};
    EXPECT_EQ(io.random_bytes(one, sizeof one), 0);
    EXPECT_EQ(io.random_bytes(two, sizeof two), 0);
    EXPECT_NE(std::string(one, one + 16), std::string(two, two + 16));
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


}  // namespace
