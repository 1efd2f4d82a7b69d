// bvqconfg.exe under wine on bvq.exe inside a disk image (-C IMAGE::DIR): the command
// line and the form write into the image the bytes the Linux program writes into a copy
// of it, as mcopy reads them back, the entry archived, the file system clean.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/images.h"
#include "e2e/wine_program.h"

namespace e2e {
namespace {

const std::vector<std::string> PAIRS = {"drive=W", "lines_per_page=42", "catalog_filename=WINE",
                                        "security_level_2=Windows"};

// Two copies of the image of kind k: one for each program.
struct Twins {
    Twins(const images::Kind& k) {
        make_demo_target(d.file("demo.exe"));
        linux_copy = images::make(d, k, d.file("demo.exe"), "linux");
        windows_copy = images::make(d, k, d.file("demo.exe"), "windows");
    }
    TempDir d;
    images::Image linux_copy, windows_copy;
};

class WineImage : public testing::TestWithParam<images::Kind> {};

TEST_P(WineImage, TheCommandLineWritesWhatTheLinuxProgramWrites) {
    SKIP_WITHOUT_WINE();
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib", "sfdisk", "qemu-img", "fsck.fat");
    Twins t(GetParam());
    std::vector<std::string> set = {"-C", t.linux_copy.argument, "--set"};
    set.insert(set.end(), PAIRS.begin(), PAIRS.end());
    const CliResult on_linux = e2e::run_cli(set, t.d.path());
    ASSERT_EQ(on_linux.status, 0) << on_linux.err;
    // The Windows way of naming the folder inside: backslashes.
    std::string inside = t.windows_copy.argument;
    for (char& c : inside)
        if (c == '/') c = '\\';
    set[1] = inside;
    const CliResult on_windows = wine::run_cli(set, t.d.path());
    EXPECT_EQ(on_windows.status, 0) << on_windows.err;
    EXPECT_EQ(on_windows.err, "");
    const Bytes written = images::take(t.d, t.windows_copy);
    EXPECT_EQ(written, images::take(t.d, t.linux_copy));
    EXPECT_TRUE(images::archived(t.d, t.windows_copy));
    EXPECT_EQ(images::fsck_problems(t.d, t.windows_copy), "");

    const CliResult printed = wine::run_cli({"-C", inside, "--print"}, t.d.path());
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("catalog_filename=\"WINE\""), std::string::npos) << printed.out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WineImage,
                         testing::Values(images::KINDS[1], images::KINDS[2], images::KINDS[8]),
                         [](const testing::TestParamInfo<images::Kind>& i) {
                             return std::string(i.param.name);
                         });

TEST(WineImageForm, AnEditAndF10WriteWhatTheLinuxProgramWrites) {
    SKIP_WITHOUT_WINE();
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib");
    const auto form_save = [](const std::vector<std::string>& program, images::Image& image) {
        RunOptions o;
        o.with_target = false;
        o.command = program;
        o.prepare = [&](const TempDir& d) {
            make_demo_target(d.file("demo.exe"));
            image = images::make(d, images::KINDS[0], d.file("demo.exe"), "fd");
        };
        o.command.insert(o.command.end(), {"-C", "fd.img::\\GAMES"});
        auto run = std::make_unique<ProgramRun>(o);
        Session& s = run->session();
        EXPECT_TRUE(start_editing(*run));
        press(s, {"w", keys::TAB, keys::TAB, keys::TAB, keys::CTRL_END, "Wine"});
        EXPECT_TRUE(s.wait_for([&] { return s.text_at(14, 27, 4) == "Wine"; }, "the level"));
        press(s, {keys::F10});
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        return std::make_pair(std::move(run), images::take(run->dir(), image));
    };
    images::Image on_linux_image, on_windows_image;
    const auto on_linux = form_save({BVQ_BINARY}, on_linux_image);
    const auto on_windows = form_save(wine::command({}), on_windows_image);
    EXPECT_EQ(on_windows.second, on_linux.second);
    EXPECT_TRUE(region_is(on_windows.second, target::DRIVE.offset, {'W'}));
    EXPECT_TRUE(images::archived(on_windows.first->dir(), on_windows_image));
}

}  // namespace
}  // namespace e2e
