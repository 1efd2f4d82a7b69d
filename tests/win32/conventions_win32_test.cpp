// The command line's Windows conventions: -C's folders joined with '\' as the
// messages name them, whatever separator was typed, a drive or a rooted
// folder starting over; /?, -h and --help asking for the help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/conventions.h"

namespace {

TEST(Win32Conventions, FoldersAreJoinedWithBackslashes) {
    const struct {
        std::vector<std::string> dirs;
        std::string shown;
    } cases[] = {
        {{"sub"}, "sub"},
        {{"..\\cli"}, "..\\cli"},
        {{"../cli"}, "..\\cli"},
        {{"a", "b/c"}, "a\\b\\c"},
        {{"a\\", "b"}, "a\\b"},
        {{"a/", "b"}, "a\\b"},
        {{"a", "C:\\data"}, "C:\\data"},
        {{"a", "d:work"}, "d:work"},
        {{"C:", "data"}, "C:data"},
        {{"C:\\", "data"}, "C:\\data"},
        {{"a", "\\top"}, "\\top"},
        {{"a", "//server/share"}, "\\\\server\\share"},
        {{"\\\\server\\share", "x"}, "\\\\server\\share\\x"},
    };
    for (const auto& c : cases) {
        std::string path;
        for (const std::string& d : c.dirs) cli::conventions::add_folder(path, d);
        EXPECT_EQ(path, c.shown) << c.dirs.front() << " ... " << c.dirs.back();
        cli::conventions::add_folder(path, "bvq.exe");
        EXPECT_EQ(path, c.shown + (c.shown.back() == '\\' || c.shown.back() == ':' ? "" : "\\") +
                            "bvq.exe");
    }
}

TEST(Win32Conventions, TheHelpOptions) {
    for (const char* arg : {"/?", "-h", "--help"}) EXPECT_TRUE(cli::conventions::is_help(arg));
    for (const char* arg : {"/h", "-?", "--hel", "?", "/??", "-H"})
        EXPECT_FALSE(cli::conventions::is_help(arg)) << arg;
}

}  // namespace
