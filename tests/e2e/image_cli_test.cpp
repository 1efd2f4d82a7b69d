// The command line on bvq.exe inside a disk image (-C IMAGE::DIR), in every kind of
// image the real tools make: --print reads what a plain copy holds; --set writes the
// bytes a save of a plain copy gives, as mcopy reads them back, the directory entry
// dated today, the file system clean and nothing else of the image changed;
// --dry-run and a save that changes nothing write nothing; --load works there too.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/images.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> PAIRS = {"drive=E", "lines_per_page=42", "catalog_filename=NEWCAT",
                                        "security_level_1=Zeta", "auto_label=Y"};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// What a save of a plain copy gives: the demo in a folder of its own, saved with args.
Bytes plain_save(const TempDir& d, const std::vector<std::string>& args) {
    const std::string folder = d.file("plain");
    fs::create_directory(folder);
    make_demo_target(folder + "/bvq.exe");
    const CliResult r = run_cli(args, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_bytes(folder + "/bvq.exe");
}

size_t bytes_differing(const Bytes& a, const Bytes& b) {
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
}

class ImageCli : public testing::TestWithParam<images::Kind> {};

TEST_P(ImageCli, PrintSetAndDryRunWorkThereAsOnAFolder) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mdir", "sfdisk", "qemu-img", "fsck.fat");
    TempDir d;
    make_demo_target(d.file("demo.exe"));
    const Bytes demo = read_bytes(d.file("demo.exe"));
    const images::Image image = images::make(d, GetParam(), d.file("demo.exe"));
    const Bytes image_before = read_bytes(image.path);
    EXPECT_NE(images::listing(d, image).find("1995-06-01"), std::string::npos)
        << images::listing(d, image);
    EXPECT_FALSE(images::archived(d, image));

    // --print: what it prints of the plain file.
    fs::create_directory(d.file("plain_print"));
    write_bytes(d.file("plain_print/bvq.exe"), demo);
    const CliResult expected_print = run_cli({"--print"}, d.file("plain_print"));
    const CliResult printed = run_cli({"-C", image.argument, "--print"}, d.path());
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(printed.out, expected_print.out);

    // --dry-run: the changes, nothing written.
    const CliResult dry = run_cli(with({"-C", image.argument, "--dry-run", "--set"}, PAIRS), d.path());
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("drive=\"E\" (now \"C\")"), std::string::npos) << dry.out;
    EXPECT_EQ(read_bytes(image.path), image_before);

    // --set: the plain copy's bytes, read back by mcopy; the entry dated today.
    const CliResult set = run_cli(with({"-C", image.argument, "--set"}, PAIRS), d.path());
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.err, "");
    const Bytes expected = plain_save(d, with({"--set"}, PAIRS));
    EXPECT_EQ(images::take(d, image), expected);
    const Bytes image_after = read_bytes(image.path);
    EXPECT_EQ(image_after.size(), image_before.size());
    // The settings' changed bytes and the entry's five: nothing else.
    EXPECT_LE(bytes_differing(image_before, image_after), bytes_differing(demo, expected) + 5);
    EXPECT_NE(images::listing(d, image).find(images::today()), std::string::npos)
        << images::listing(d, image);
    EXPECT_TRUE(images::archived(d, image));
    EXPECT_EQ(images::fsck_problems(d, image), "");
    EXPECT_FALSE(fs::exists(image.path + "-journal"));

    // The same values again: nothing is written, not even the entry's date.
    const CliResult again = run_cli(with({"-C", image.argument, "--set"}, PAIRS), d.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_bytes(image.path), image_after);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageCli, testing::ValuesIn(images::KINDS),
                         [](const testing::TestParamInfo<images::Kind>& i) {
                             return std::string(i.param.name);
                         });

// --print's lines loaded back into another image's copy give its settings there.
TEST(ImageCliLoad, PrintedLinesLoadIntoAnImage) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    TempDir d;
    make_demo_target(d.file("demo.exe"), {"--drive", "Q", "--catalog", "LOADED"});
    fs::create_directory(d.file("from"));
    write_bytes(d.file("from/bvq.exe"), read_bytes(d.file("demo.exe")));
    const CliResult printed = run_cli({"--print"}, d.file("from"));
    ASSERT_EQ(printed.status, 0);
    write_bytes(d.file("saved.txt"), to_bytes(printed.out));

    make_demo_target(d.file("plain.exe"));
    const images::Image image = images::make(d, images::KINDS[0], d.file("plain.exe"));
    const CliResult loaded = run_cli({"-C", image.argument, "--load", "saved.txt"}, d.path());
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(images::take(d, image), plain_save(d, {"--load", d.file("saved.txt")}));
}

// Messages name the image and the path inside it; what is not there is the missing
// file's status, and nothing is written.
TEST(ImageCliMessages, WhatIsNotThereIsNamedInsideTheImage) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    TempDir d;
    make_demo_target(d.file("demo.exe"));
    const images::Image image = images::make(d, images::KINDS[0], d.file("demo.exe"));
    const Bytes before = read_bytes(image.path);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-C", "floppy_fat12.img::/nope", "--print"},
         1,
         "bvqconfg: floppy_fat12.img::\\nope\\BVQ.EXE: there is no folder NOPE in \\\n"},
        {{"-C", "floppy_fat12.img::", "--set", "drive=E"},
         1,
         "bvqconfg: floppy_fat12.img::\\BVQ.EXE: there is no BVQ.EXE in \\\n"},
        {{"-C", "floppy_fat12.img@2::games", "--print"},
         1,
         "bvqconfg: floppy_fat12.img@2::\\games\\BVQ.EXE: the disk has no partition table, only "
         "one file system from its first sector on: leave out @2\n"},
        {{"-C", "floppy_fat12.img::games", "-C", "games", "--print"},
         64,
         "bvqconfg: no -C can follow -C \"floppy_fat12.img::games\", which names a folder inside "
         "an image\nTry 'bvqconfg --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliResult r = run_cli(c.args, d.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_bytes(image.path), before);
    }

    // A bvq.exe too short to hold the settings, as in a folder.
    write_bytes(d.file("short.exe"), Bytes(4000, 'x'));
    image_test::put_file(image.path, 0, "SHORT", d.file("short.exe"), "BVQ.EXE");
    const CliResult shorter = run_cli({"-C", "floppy_fat12.img::short", "--set", "drive=E"},
                                      d.path());
    EXPECT_EQ(shorter.status, 1);
    EXPECT_EQ(shorter.err,
              "bvqconfg: floppy_fat12.img::\\short\\BVQ.EXE is too short to hold the settings\n");
}

// Other formats are refused with their name and the conversion that works.
TEST(ImageCliMessages, AQcow2ImageIsRefusedWithTheConversionThatWorks) {
    SKIP_WITHOUT_TOOLS("qemu-img");
    TempDir d;
    image_test::run_tool({"qemu-img", "create", "-q", "-f", "qcow2", d.file("hd.qcow2"), "64M"});
    const Bytes before = read_bytes(d.file("hd.qcow2"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-C", "hd.qcow2::", "--print"},
          std::vector<std::string>{"-C", "hd.qcow2::", "--set", "drive=E"}}) {
        const CliResult r = run_cli(args, d.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "bvqconfg: hd.qcow2::\\BVQ.EXE: it is a qcow2 image, which bvqconfg cannot edit "
                  "in place; qemu-img convert -O raw makes a raw image of it that it can\n");
        EXPECT_EQ(read_bytes(d.file("hd.qcow2")), before);
    }
}

// The journal's place is beside the image: something there stops the save as it
// would beside bvq.exe.
TEST(ImageCliMessages, AFolderInTheImagesJournalPlaceStopsTheSave) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    TempDir d;
    make_demo_target(d.file("demo.exe"));
    const images::Image image = images::make(d, images::KINDS[0], d.file("demo.exe"));
    const Bytes before = read_bytes(image.path);
    fs::create_directory(image.path + "-journal");
    const CliResult r = run_cli({"-C", image.argument, "--set", "drive=E"}, d.path());
    EXPECT_EQ(r.status, 75);
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "bvqconfg: " + image.shown + ": floppy_fat12.img-journal is not this program's "
                                               "journal: a folder.",
                  "bvqconfg: " + image.shown +
                      ": It was left as it is; nothing is saved while it is there. It may be "
                      "removed.",
                  "bvqconfg: " + image.shown +
                      " was not saved: floppy_fat12.img-journal is in the way; nothing was "
                      "written"}));
    EXPECT_EQ(read_bytes(image.path), before);
}

}  // namespace
}  // namespace e2e
