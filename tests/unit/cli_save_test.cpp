// --set when the save goes wrong: a failed write, one that cannot be undone, and another
// program's change between the read and the save. The file system calls fail on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "settings/settings.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t DRIVE_AT = 0xBEB0;

// Which pwrite calls fail (counted from 1), and whether another program changes the drive
// byte just before the save opens the file.
struct Faults {
    int fail_from = 0;  // 0: none
    int fail_to = 0;    // last failing call; 0: every one from fail_from on
    bool change_before_save = false;
    int pwrites = 0;
    int opens = 0;
} faults;

const platform::Calls real = platform::real_calls();

platform::Error faulty_write(platform::Handle h, const void* buf, size_t n,
                                       int64_t offset, size_t& put) {
    const int k = ++faults.pwrites;
    if (faults.fail_from && k >= faults.fail_from && (!faults.fail_to || k <= faults.fail_to)) {
        put = 0;
        return EIO;
    }
    return real.write_at(h, buf, n, offset, put);
}

platform::OpenResult meddling_open(const char* path, platform::Access a) {
    if (++faults.opens == 2 && faults.change_before_save) {
        const int fd = ::open(path, O_WRONLY);
        const uint8_t other = 'X';
        EXPECT_EQ(::pwrite(fd, &other, 1, DRIVE_AT), 1);
        ::close(fd);
    }
    return real.open_target(path, a);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class CliSave : public testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "cli-save-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        before_ = fs::current_path();
        fs::current_path(dir_);
        original_.assign(0x10000, 0);
        for (size_t i = 0; i < original_.size(); ++i) original_[i] = uint8_t(i * 7 + 1);
        original_[DRIVE_AT] = 'C';
        original_[0x0254] = 1;  // a label spacing the check takes
        std::ofstream(settings::TARGET_FILE_NAME, std::ios::binary)
            .write(reinterpret_cast<const char*>(original_.data()), long(original_.size()));
        settings::reset_program_state();
        faults = {};
        platform::calls = real;
        platform::calls.write_at = faulty_write;
        platform::calls.open_target = meddling_open;
    }
    void TearDown() override {
        settings::reset_program_state();
        fs::current_path(before_);
        fs::remove_all(dir_);
    }

    // --set with these pairs; the status, and standard error in err.
    int set(std::vector<std::string> pairs, std::vector<std::string> options = {}) {
        std::vector<std::string> args = {"bvqconfg"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("--set");
        args.insert(args.end(), pairs.begin(), pairs.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStderr();
        const cli::Outcome o = cli::run_command_line(int(argv.size()), argv.data());
        err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(o.run_form);
        return o.status;
    }
    Bytes now() const { return read_file(settings::TARGET_FILE_NAME); }

    std::string err;
    Bytes original_;

private:
    std::string dir_;
    fs::path before_;
};

TEST_F(CliSave, FailedWriteThatIsUndoneSaysNothingChanged) {
    // The writes of the two changing fields' own bytes come first, then the journal's; the
    // second new field's write fails.
    faults.fail_from = faults.fail_to = 5;
    EXPECT_EQ(set({"drive=E", "catalog_filename=NEW"}), cli::EXIT_TARGET);
    EXPECT_NE(err.find("bvq.exe could not be written: Input/output error; nothing was changed"),
              std::string::npos)
        << err;
    EXPECT_EQ(now(), original_);
}

TEST_F(CliSave, FailedWriteThatCannotBeUndoneNamesWhatMayBeNew) {
    faults.fail_from = 5;
    EXPECT_EQ(set({"drive=E", "catalog_filename=NEW"}), cli::EXIT_TARGET);
    EXPECT_NE(err.find("these settings may be new: drive; the next start puts their old values "
                       "back\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(now()[DRIVE_AT], 'E');
    // As it does, whatever command comes next.
    faults = {};
    EXPECT_EQ(set({"drive=C"}, {"--dry-run"}), cli::EXIT_OK);
    EXPECT_EQ(err,
              "bvqconfg: An interrupted save was undone: bvq.exe holds its settings from "
              "before it.\n");
    EXPECT_EQ(now(), original_);
    EXPECT_FALSE(fs::exists(target::TARGET_JOURNAL_NAME));
}

TEST_F(CliSave, AnotherProgramsChangeIsNeverWrittenOver) {
    faults.change_before_save = true;
    EXPECT_EQ(set({"catalog_filename=NEW"}), cli::EXIT_CONFLICT);
    EXPECT_NE(err.find("bvq.exe was changed by another program since it was read; nothing was "
                       "written"),
              std::string::npos)
        << err;
    Bytes expected = original_;
    expected[DRIVE_AT] = 'X';
    EXPECT_EQ(now(), expected);
    EXPECT_EQ(faults.pwrites, 0);
}

// --dry-run asks whether the save could open the file as the save opens it, for
// update in place: an append-only file can be written, but not so.
TEST_F(CliSave, DryRunRefusesAFileTheSaveCouldNotOpen) {
    if (std::system("chattr +a bvq.exe 2>/dev/null") != 0)
        GTEST_SKIP() << "no append-only attribute here (chattr +a needs root and ext2/3/4)";
    const int status = set({"drive=E"}, {"--dry-run"});
    std::system("chattr -a bvq.exe");
    EXPECT_EQ(status, cli::EXIT_TARGET);
    EXPECT_EQ(err, "bvqconfg: bvq.exe: Operation not permitted\n");
    EXPECT_EQ(now(), original_);
}

// Nothing to change asks nothing of the file beyond its reading; a change is
// refused as the save would be. As an ordinary user, in a child of its own
// (the superuser may write any file), which tells its status by its own.
TEST_F(CliSave, DryRunWithNothingToChangeTakesAReadOnlyFile) {
    ASSERT_EQ(chmod(settings::TARGET_FILE_NAME, 0444), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    struct Case {
        const char* pair;
        int status;
    } cases[] = {{"drive=C", cli::EXIT_OK}, {"drive=E", cli::EXIT_TARGET}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        const auto as_user = [&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(99);
            std::string args[] = {"bvqconfg", "--dry-run", "--set", c.pair};
            char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
            std::_Exit(cli::run_command_line(4, argv).status);
        };
        EXPECT_EXIT(as_user(), testing::ExitedWithCode(c.status), "");
    }
    EXPECT_EQ(now(), original_);
}

}  // namespace
