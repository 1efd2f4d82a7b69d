// The lines of a note the command line passes on (a recovery's, a save's warning): each
// one, a last one without its line end included, and never one more.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

struct NoteCase {
    std::string note;
    std::vector<std::string> lines;
};

TEST(CliNotes, EachLineOnceWithOrWithoutTheLastLineEnd) {
    const NoteCase cases[] = {
        {"", {}},
        {"one\n", {"one"}},
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"\n", {""}},
        {"one\n\nthree", {"one", "", "three"}},
    };
    for (const NoteCase& c : cases) {
        std::vector<std::string> got;
        // A split that starts over would go on for ever: it is stopped at once.
        cli::each_line(c.note, [&](std::string_view line) {
            if (got.size() > c.lines.size())
                throw std::runtime_error("more lines than the note has");
            got.emplace_back(line);
        });
        EXPECT_EQ(got, c.lines) << c.note;
    }
}

}  // namespace
