// --print read by real shells, by sourcing and by eval, and its values given back to --set:
// hostile files that hold every byte keep every byte, and nothing is written.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/cli_hostile.h"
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
// positional parameters a script builds from its lines.
const std::vector<std::string> SCRIPTS = {
    "\"$0\" --print > ../printed && . ../printed && " + set_from_variables(),
    "eval \"$(\"$0\" --print)\" && " + set_from_variables(),
    "eval \"set -- $(\"$0\" --print | tr '\\n' ' ')\" && exec \"$0\" --set \"$@\"",
};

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
