// --print read by real shells, by sourcing and by eval, and its values given back to --set:
// hostile files that hold every byte keep every byte, and nothing is written.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/cli_run.h"
#include "e2e/program.h"
#include "support/portable.h"

namespace e2e {
namespace {

// --set with each setting's shell variable, as a script writes it.
std::string set_from_variables() {
    std::string args;
    for (const char* name :
         {"drive", "label_spacing", "lines_per_page", "auto_label", "security_level_0",
          "security_level_1", "security_level_2", "security_level_3", "catalog_filename"})
        args += std::string(" \"") + name + "=$" + name + "\"";
    return "exec \"$0\" --set" + args;
}

// The ways a script reads --print: sourcing a saved copy, eval of the output, and the
// positional parameters the README builds.
const std::vector<std::string> SCRIPTS = {
    "\"$0\" --print > ../printed && . ../printed && " + set_from_variables(),
    "eval \"$(\"$0\" --print)\" && " + set_from_variables(),
    "eval \"set -- $(\"$0\" --print | tr '\\n' ' ')\" && exec \"$0\" --set \"$@\"",
};

// Texts with the bytes a shell or --set could take for something else: every byte from
// 0x01 to 0xFF over three files, texts without their NUL, the look of escapes and of
// quoting, blanks in front and behind.
std::vector<std::vector<std::string>> hostile_files() {
    std::vector<Bytes> texts;
    Bytes all;
    for (int b = 1; b < 256; ++b) all.push_back(uint8_t(b));
    const auto text = [](const std::string& s, size_t width) {
        Bytes b(s.begin(), s.end());
        b.resize(width, 0);
        return b;
    };
    std::vector<std::vector<std::string>> files;
    for (size_t from = 0; from < all.size(); from += 121) {
        Bytes chunk(all.begin() + long(from), all.begin() + long(std::min(from + 121, all.size())));
        chunk.resize(121, '~');
        // The four levels and the catalog file name lie side by side: 121 bytes, no NUL.
        std::vector<std::string> options = demo_poke(target::SECURITY_LEVEL[0].offset, chunk);
        const auto drive = demo_poke(target::DRIVE.offset, {chunk[from / 121 * 7 % 121]});
        options.insert(options.end(), drive.begin(), drive.end());
        files.push_back(options);
    }
    std::vector<std::string> quoting;
    for (const auto& [at, value] : std::vector<std::pair<size_t, Bytes>>{
             {target::SECURITY_LEVEL[0].offset, text("\"A\"", 28)},
             {target::SECURITY_LEVEL[1].offset, text("\\x82 \\\\ \\\" $HOME `id` '", 28)},
             {target::SECURITY_LEVEL[2].offset, text("\"\\\"abc", 28)},
             {target::SECURITY_LEVEL[3].offset, text("  lead and trail  ", 28)},
             {target::CATALOG_FILENAME.offset, text("-C x", 9)},
             {target::DRIVE.offset, {'"'}},
         }) {
        const auto poke = demo_poke(at, value);
        quoting.insert(quoting.end(), poke.begin(), poke.end());
    }
    files.push_back(quoting);
    return files;
}

struct Shell {
    const char* program;
    const char* locale;
};

TEST(CliShell, SourcedOrEvaluatedPrintSetsTheSameBytesAndWritesNothing) {
    const Shell shells[] = {
        {"/bin/sh", "C"}, {"/bin/sh", "C.UTF-8"}, {"/bin/bash", "C"}, {"/bin/bash", "C.UTF-8"}};
    for (const std::vector<std::string>& hostile : hostile_files()) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("copy").c_str(), 0755), 0);
        const std::string path = dir.file("copy/bvq.exe");
        make_demo_target(path, hostile);
        const Bytes before = read_bytes(path);
        struct stat st_before {};
        ASSERT_EQ(stat(path.c_str(), &st_before), 0);
        for (const Shell& shell : shells) {
            for (const std::string& script : SCRIPTS) {
                SCOPED_TRACE(std::string(shell.program) + " " + shell.locale + ": " + script);
                const CliResult r = run_cli({"-c", script, BVQ_BINARY}, dir.file("copy"), false,
                                            shell.program, {std::string("LC_ALL=") + shell.locale});
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(hex(read_bytes(path)), hex(before));
                struct stat st {};
                ASSERT_EQ(stat(path.c_str(), &st), 0);
                EXPECT_EQ(support::modified_ns(st), support::modified_ns(st_before));
            }
        }
    }
}

// And a value changed in the shell changes that setting alone.
TEST(CliShell, AChangedVariableChangesItsSettingAlone) {
    TempDir dir;
    const std::string path = dir.file("bvq.exe");
    make_demo_target(path, hostile_files().back());
    const Bytes before = read_bytes(path);
    const CliResult r = run_cli(
        {"-c", "eval \"$(\"$0\" --print)\" && drive=k && " + set_from_variables(), BVQ_BINARY},
        dir.path(), false, "/bin/bash");
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes after = read_bytes(path);
    EXPECT_TRUE(only_ranges_differ(before, after, {target::DRIVE}));
    EXPECT_TRUE(region_is(after, target::DRIVE.offset, {'K'}));
}

}  // namespace
}  // namespace e2e
