// bvqconfg.exe's command line under wine, from a script: every option gives what the
// Linux program gives (output, status, the bytes of bvq.exe), but for the help's words on
// Windows' shells and '\' in folder names; -C into a folder with a non-ASCII name, a lock
// another Windows program holds, a reader of the output that has gone, and --print's lines
// given back with --load in wine's cmd.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/child.h"
#include "e2e/cli_hostile.h"
#include "e2e/wine_program.h"

namespace e2e {
namespace {

// The Windows program's text with its line ends as the Linux program writes them.
std::string unix_lines(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    bool with_target = true;
    bool same_errors = true;  // the Windows program's reasons are its system's own words
};

TEST(WineCli, EveryOptionGivesWhatTheLinuxProgramGives) {
    SKIP_WITHOUT_WINE();
    const Case cases[] = {
        {"--version", {"--version"}},
        {"--print", {"--print"}},
        {"--set", {"--set", "label_spacing=9", "--set", "drive=e"}},
        {"--set with --print", {"--set=auto_label=Y", "--print"}},
        {"--dry-run", {"--dry-run", "--print", "--set", "security_level_0=Nobody"}},
        {"a text beyond ASCII", {"--set", "catalog_filename=\u00C7AT\u00C9"}},
        {"a value refused", {"--set", "label_spacing=300"}},
        {"an unknown name", {"--set", "spacing=3"}},
        {"an unknown option", {"--bogus"}},
        {"--set without a value", {"--set"}},
        {"--load of an empty standard input", {"--load", "-"}},
        {"--load of no file", {"--load", "nowhere.settings"}, true, false},
        {"no bvq.exe", {"--print"}, false, false},
        {"no such folder", {"-C", "nowhere", "--print"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliResult got[2];
        Bytes after[2];
        for (int windows = 0; windows < 2; ++windows) {
            TempDir dir;
            if (c.with_target) make_demo_target(dir.file("bvq.exe"));
            got[windows] =
                windows ? wine::run_cli(c.args, dir.path()) : run_cli(c.args, dir.path());
            if (c.with_target) after[windows] = read_bytes(dir.file("bvq.exe"));
        }
        EXPECT_EQ(got[1].status, got[0].status) << got[1].err;
        EXPECT_EQ(unix_lines(got[1].out), got[0].out);
        if (c.same_errors)
            EXPECT_EQ(unix_lines(got[1].err), got[0].err);
        else
            EXPECT_EQ(got[1].err.empty(), got[0].err.empty()) << got[1].err;
        EXPECT_EQ(after[1], after[0]) << "bvq.exe differs";
    }
}

TEST(WineCli, IntoAFolderWithANonAsciiName) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    const std::string folder = "Donn\u00E9es \u0424\u0430\u0439\u043B\u044B";
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    make_demo_target(dir.file(folder + "/bvq.exe"));
    const CliResult listed = wine::run_cli({"-C", folder, "--print"}, dir.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(unix_lines(listed.out), run_cli({"-C", folder, "--print"}, dir.path()).out);
    const CliResult set = wine::run_cli({"-C", folder, "--set", "lines_per_page=77"}, dir.path());
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(region_is(read_bytes(dir.file(folder + "/bvq.exe")), target::LINES_PER_PAGE.offset,
                          {77, 0}));
}

TEST(WineCli, ALockAnotherProgramHoldsRefusesTheSet) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    {
        wine::LockHolder holder(dir.file("bvq.exe"), dir, 15000);
        ASSERT_TRUE(holder.holding());
        const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
        EXPECT_EQ(r.status, 75) << r.err;
        EXPECT_NE(r.err.find("locked by another program"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
    }
    // Once the other program has let go, the same set goes through.
    const CliResult r = wine::run_cli({"--set", "label_spacing=9"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(region_is(read_bytes(dir.file("bvq.exe")), target::LABEL_SPACING.offset, {9}));
}

// A batch file run by wine's cmd in dir, with the cross build's bvqconfg.exe on the PATH
// as the README's examples take it to be.
CliResult run_batch(const TempDir& dir, const std::vector<std::string>& lines) {
    std::string batch =
        "@echo off\r\nset PATH=" + wine::windows_path(BVQ_WINDOWS_BUILD) + ";%PATH%\r\n";
    for (const std::string& line : lines) batch += line + "\r\n";
    write_bytes(dir.file("replay.bat"), to_bytes(batch));
    // cmd is wine's own: the prefix is the one the tests' runs of the program use.
    const char* prefix = std::getenv("WINEPREFIX");
    return run_cli(
        {"cmd", "/c", "replay.bat"}, dir.path(), false, BVQ_WINE_RUN,
        {"WINEPREFIX=" + std::string(prefix ? prefix : BVQ_WINDOWS_BUILD "/wineprefix")});
}

// The README's replay in cmd: lab1's --print saved by cmd's >, then read by --load, from
// the file and from cmd's <, gives lab2 every byte of lab1's settings, hostile or not.
TEST(WineCli, PrintedLinesLoadedInCmdGiveBackEveryByte) {
    SKIP_WITHOUT_WINE();
    // Files whose texts no form could type, which lab2 holds already (the form's rules
    // would refuse them as new values), and hostile values set as the form takes them.
    std::vector<std::vector<std::string>> files = hostile_files();
    files.push_back({});
    for (const std::vector<std::string>& hostile : files) {
        const bool typed = hostile.empty();
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("lab1").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("lab2").c_str(), 0755), 0);
        make_demo_target(dir.file("lab1/bvq.exe"), hostile);
        if (typed) {
            std::vector<std::string> set = {"-C", "lab1", "--set"};
            for (const std::string& v : hostile_typed_values()) set.push_back(v);
            ASSERT_EQ(run_cli(set, dir.path()).status, 0);
        }
        const Bytes lab1 = read_bytes(dir.file("lab1/bvq.exe"));
        std::vector<std::string> others = hostile;
        for (const char* o : {"--spacing", "9", "--lines", "12", "--auto", "1"})
            others.push_back(o);
        for (const char* load : {"--load lab1.settings", "--load - < lab1.settings"}) {
            SCOPED_TRACE(std::string(load) + (typed ? ", typed values" : ", hostile bytes"));
            make_demo_target(dir.file("lab2/bvq.exe"), others);
            ASSERT_NE(hex(read_bytes(dir.file("lab2/bvq.exe"))), hex(lab1));
            const CliResult r = run_batch(
                dir, {"bvqconfg -C lab1 --print > lab1.settings",
                      std::string("bvqconfg -C lab2 ") + load, "echo status %errorlevel%"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(unix_lines(r.out), "status 0\n");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_bytes(dir.file("lab1.settings")),
                      to_bytes(run_cli({"-C", "lab1", "--print"}, dir.path()).out));
            EXPECT_EQ(hex(read_bytes(dir.file("lab2/bvq.exe"))), hex(lab1));
        }
    }
}

// A bad line under cmd: the status a batch file sees, and bvq.exe as it was.
TEST(WineCli, ABadLineLoadedInCmdWritesNothing) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    const Bytes before = read_bytes(dir.file("bvq.exe"));
    write_bytes(dir.file("saved"), to_bytes("drive=\"D\"\r\nauto_label=Y\r\n"));
    const CliResult r = run_batch(dir, {"bvqconfg --load saved", "echo status %errorlevel%"});
    EXPECT_EQ(unix_lines(r.out), "status 64\n");
    EXPECT_EQ(lines_of(unix_lines(r.err)).at(0),
              "bvqconfg: saved:2: the value of auto_label is not in double quotes");
    EXPECT_EQ(read_bytes(dir.file("bvq.exe")), before);
}

// The help as the Linux program gives it, but for what it says of the shells: cmd's and
// PowerShell's quoting on Windows, a POSIX shell's on Linux. /?, -h and --help alike.
TEST(WineCli, TheHelpSpeaksOfCmdAndPowerShell) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    const CliResult linux_help = run_cli({"--help"}, dir.path());
    ASSERT_EQ(linux_help.status, 0);
    const std::string help = unix_lines(wine::run_cli({"/?"}, dir.path()).out);
    for (const char* option : {"-h", "--help"}) {
        const CliResult r = wine::run_cli({option}, dir.path());
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(unix_lines(r.out), help) << option;
    }
    for (const char* word : {"In cmd, ", "in PowerShell, ", "  /?, -h, --help "})
        EXPECT_NE(help.find(word), std::string::npos) << word << " in\n" << help;
    for (const char* word : {"shell", "$", "`"})
        EXPECT_EQ(help.find(word), std::string::npos) << word << " in\n" << help;
    // The rest is the Linux program's: the usage, the NAMEs and the statuses.
    const auto from = [](const std::string& text, const char* start) {
        const size_t at = text.find(start);
        return at == std::string::npos ? std::string() : text.substr(at);
    };
    EXPECT_EQ(help.substr(0, help.find("      --print")),
              linux_help.out.substr(0, linux_help.out.find("      --print")));
    EXPECT_NE(from(help, "NAMEs:"), "");
    EXPECT_EQ(from(help, "NAMEs:").substr(0, from(help, "NAMEs:").find("\n\n")),
              from(linux_help.out, "NAMEs:").substr(0, from(linux_help.out, "NAMEs:").find("\n\n")));
    EXPECT_EQ(from(help, "Exit status:"), from(linux_help.out, "Exit status:"));
    for (const std::string& line : lines_of(help)) {
        size_t columns = 0;
        for (char c : line) columns += (uint8_t(c) & 0xC0) != 0x80;  // one for each character
        EXPECT_LT(columns, 80u) << line;
    }
}

// The messages name -C's folders with '\' between them and before bvq.exe, whichever
// separator was typed.
TEST(WineCli, MessagesNameFoldersWithBackslashes) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("sub/inner").c_str(), 0755), 0);
    make_demo_target(dir.file("sub/inner/bvq.exe"));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string start;
    } cases[] = {
        {{"-C", "sub/inner", "--set", "label_spacing=300"}, 65, "bvqconfg: sub\\inner\\bvq.exe: "},
        {{"-C", "sub", "-Cinner/", "--set", "label_spacing=300"},
         65,
         "bvqconfg: sub\\inner\\bvq.exe: "},
        {{"--directory=sub", "-C", "..\\nowhere", "--print"}, 1, "bvqconfg: -C \"sub\\..\\nowhere\": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const CliResult r = wine::run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.start.size()), c.start) << r.err;
        EXPECT_EQ(r.err.find('/'), std::string::npos) << r.err;
    }
}

// A reader of standard output that has gone before the program writes: the failure in the
// system's words on the program's own line, and a status that says it failed.
TEST(WineCli, AReaderThatHasGoneIsToldInWindowsWords) {
    SKIP_WITHOUT_WINE();
    TempDir dir;
    make_demo_target(dir.file("bvq.exe"));
    std::vector<std::string> argv_s = wine::command({"--print"});
    std::vector<char*> argv = c_strings(argv_s);
    std::vector<std::string> env_s = child_environment(std::nullopt, dir.path(), {});
    std::vector<char*> envp = c_strings(env_s);
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    close(out_pipe[0]);
    const std::string err_file = dir.file("err.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int null_fd = open("/dev/null", O_RDONLY);
        const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        // As a shell leaves it for its commands: a write to the pipe fails, no signal.
        signal(SIGPIPE, SIG_IGN);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Bytes err_bytes = read_bytes(err_file);
    const std::string err = unix_lines(std::string(err_bytes.begin(), err_bytes.end()));
    // Windows says "The pipe is being closed", wine "Pipe not connected": the system's words,
    // not the C library's.
    EXPECT_EQ(err.rfind("bvqconfg: standard output: ", 0), 0u) << err;
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_EQ(err.find("Broken pipe"), std::string::npos) << err;
    EXPECT_EQ(err.find("Input/output error"), std::string::npos) << err;
    EXPECT_NE(err.find("ipe"), std::string::npos) << err;
}

}  // namespace
}  // namespace e2e
