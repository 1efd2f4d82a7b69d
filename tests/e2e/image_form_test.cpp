// The form on bvq.exe inside a disk image (-C IMAGE::DIR) in a terminal: its load,
// an edit and F10 write what the same keys write into a plain copy, as mcopy reads
// it back; the conflict screens name the image and the path inside it: another
// program's change since the load, a running emulator's locks; and what is not in
// the image ends the form as a missing bvq.exe does.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/images.h"
#include "e2e/program.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A short name, so that the screens' lines that name it fit the 80 columns.
const char* const NAME = "fd";

// The form started on a floppy image in its folder, the demo bvq.exe in GAMES.
struct ImageForm {
    explicit ImageForm(const std::string& inside = "") {
        RunOptions o;
        o.with_target = false;
        o.prepare = [this](const TempDir& d) {
            make_demo_target(d.file("demo.exe"));
            image = images::make(d, images::KINDS[0], d.file("demo.exe"), NAME);
        };
        // Made in prepare: the argument is known once the folder is.
        o.command = {BVQ_BINARY, "-C",
                     std::string(NAME) + ".img::" + (inside.empty() ? "/games" : inside)};
        run = std::make_unique<ProgramRun>(o);
    }
    Session& s() { return run->session(); }
    const TempDir& d() { return run->dir(); }
    std::unique_ptr<ProgramRun> run;
    images::Image image;
};

// The keys of the edit: a new drive and a new first security level.
void edit(Session& s) {
    s.send("e");
    press(s, {keys::TAB, keys::TAB, keys::TAB, keys::CTRL_END, "Imaged"});
    s.wait_for([&] { return s.text_at(14, 27, 6) == "Imaged"; }, "the typed level");
}

TEST(ImageForm, AnEditAndF10WriteWhatTheyWriteIntoAPlainCopy) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd", "mattrib", "fsck.fat");
    // The same keys on a plain copy.
    ProgramRun plain;
    ASSERT_TRUE(start_editing(plain));
    edit(plain.session());
    press(plain.session(), {keys::F10});
    ASSERT_EQ(plain->wait_exit(), 0);

    ImageForm form;
    ASSERT_TRUE(start_editing(*form.run));
    EXPECT_TRUE(screen_is(form.s(), form_rows(demo_texts())));
    edit(form.s());
    press(form.s(), {keys::F10});
    EXPECT_EQ(form.s().wait_exit(), 0) << form.s().dump();
    EXPECT_FALSE(form.s().altscreen());
    EXPECT_EQ(images::take(form.d(), form.image), plain.target_now());
    EXPECT_TRUE(region_is(images::take(form.d(), form.image), target::SECURITY_LEVEL[0].offset,
                          to_bytes("Imaged")));
    EXPECT_TRUE(images::archived(form.d(), form.image));
    EXPECT_NE(images::listing(form.d(), form.image).find(images::today()), std::string::npos);
    EXPECT_EQ(images::fsck_problems(form.d(), form.image), "");
}

// Another program saves into the image while the form is open: F10 asks, names what
// changed, and F10 again writes the form's settings over it.
TEST(ImageForm, AChangeSinceTheLoadIsAskedAboutNamingTheImage) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    ImageForm form;
    ASSERT_TRUE(start_editing(*form.run));
    edit(form.s());
    const CliResult other =
        run_cli({"-C", form.image.argument, "--set", "catalog_filename=THEIRS"}, form.d().path());
    ASSERT_EQ(other.status, 0) << other.err;
    press(form.s(), {keys::F10});
    ASSERT_TRUE(form.s().wait_for_row(
        1, "fd.img::\\games\\BVQ.EXE was changed by another program since it was read."));
    EXPECT_EQ(form.s().row_text(3),
              "F10 writes these settings over it; any other key goes back to the form.");
    press(form.s(), {keys::F10});
    EXPECT_EQ(form.s().wait_exit(), 0) << form.s().dump();
    const Bytes now = images::take(form.d(), form.image);
    EXPECT_TRUE(region_is(now, target::DRIVE.offset, {'E'}));
    EXPECT_TRUE(region_is(now, target::CATALOG_FILENAME.offset, to_bytes("CATALOG ")))
        << "the form's settings over theirs";
}

// A running emulator holds the image: F10 waits, says so, and goes back to the form
// with the edit kept; once the emulator is gone, F10 saves.
TEST(ImageForm, ARunningEmulatorsLocksSendF10BackToTheForm) {
    SKIP_WITHOUT_TOOLS("qemu-io", "mkfs.fat", "mcopy", "mmd");
    ImageForm form;
    ASSERT_TRUE(start_editing(*form.run));
    edit(form.s());
    const Bytes before = read_bytes(form.image.path);
    {
        images::QemuIo qemu(form.image.path);
        ASSERT_TRUE(qemu.running());
        press(form.s(), {keys::F10});
        EXPECT_TRUE(form.s().wait_for_row(
            1, "fd.img::\\games\\BVQ.EXE is in use by another program; waiting for it..."));
        ASSERT_TRUE(form.s().wait_for_row(
            1, "fd.img::\\games\\BVQ.EXE is in use by another program; nothing was written."));
        EXPECT_EQ(form.s().row_text(3), "Press any key to go back to the form");
        EXPECT_EQ(read_bytes(form.image.path), before);
        form.s().send(" ");
        ASSERT_TRUE(form.run->wait_form());
        EXPECT_EQ(form.s().text_at(14, 27, 6), "Imaged") << "the edit kept";
    }
    press(form.s(), {keys::F10});
    EXPECT_EQ(form.s().wait_exit(), 0) << form.s().dump();
    EXPECT_TRUE(region_is(images::take(form.d(), form.image), target::DRIVE.offset, {'E'}));
}

// A folder the image does not have ends the form as a missing bvq.exe does, with the
// reader's words.
TEST(ImageForm, AFolderNotInTheImageEndsAsAMissingFileDoes) {
    SKIP_WITHOUT_TOOLS("mkfs.fat", "mcopy", "mmd");
    ImageForm form("/nope");
    ASSERT_TRUE(form.run->pass_notice());
    expect_end_with(form.s(), 1,
                    {texts::NOT_FOUND[0], texts::NOT_FOUND[1], texts::NOT_FOUND[2],
                     "fd.img::\\nope\\BVQ.EXE: there is no folder NOPE in \\"});
}

}  // namespace
}  // namespace e2e
