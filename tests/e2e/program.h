// One run of the real program in a temporary folder, with or without a demo target file:
// what most end-to-end tests start from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "e2e/files.h"
#include "e2e/harness.h"

namespace e2e {

// Where the target file keeps its nine settings.
namespace target {
constexpr ByteRange DRIVE{0xBEB0, 1};
constexpr ByteRange LINES_PER_PAGE{0x0247, 2};
constexpr ByteRange AUTO_LABEL{0x024E, 1};
constexpr ByteRange LABEL_SPACING{0x0254, 1};
constexpr ByteRange CATALOG_FILENAME{0xDC99, 9};
constexpr ByteRange SECURITY_LEVEL[4] = {{0xDC29, 28}, {0xDC45, 28}, {0xDC61, 28}, {0xDC7D, 28}};
// All nine: the only bytes a save may change.
std::vector<ByteRange> all_settings();
}  // namespace target

// The program's texts that the tests look for.
namespace texts {
inline constexpr const char* NOTICE_1 = "Be sure you have a COPY of your Brantovelquisset program";
inline constexpr const char* NOTICE_2 = "on the default drive";
inline constexpr const char* NOTICE_PROMPT = "Press any key to continue";
inline constexpr const char* NOT_FOUND[3] = {
    "The Brantovelquisset program was not found on your",
    "default drive, please fix this problem and",
    "rerun this program",
};
inline constexpr const char* FORM_TITLE = "B V Q C O N F G";
inline constexpr int FORM_TITLE_COL = 31;
}  // namespace texts

struct RunOptions {
    // Write a demo bvq.exe into the folder before the start, with these tool options.
    bool with_target = true;
    std::vector<std::string> demo_options;
    // File mode of bvq.exe. 0444 makes it one the program can read but not update; set
    // session.unprivileged as well, since the tests may run as root.
    mode_t target_mode = 0644;
    SessionOptions session;
};

class ProgramRun {
public:
    explicit ProgramRun(RunOptions options = {});

    Session& session() { return *session_; }
    Session* operator->() { return session_.get(); }
    const TempDir& dir() const { return dir_; }
    std::string target_path() const { return dir_.file("bvq.exe"); }
    // bvq.exe as it was written before the start, and as it is now.
    const Bytes& original() const { return original_; }
    Bytes target_now() const;

    // The copy notice is up, with the cursor behind its prompt.
    testing::AssertionResult wait_notice();
    // Waits for the notice and answers it with `key` (raw bytes).
    testing::AssertionResult pass_notice(const std::string& key = " ");
    // The settings form is up (its title on row 1).
    testing::AssertionResult wait_form();
    // Both: from the start to the form, ready for keys.
    testing::AssertionResult open_form();
    // The file holds the same bytes as before the start.
    testing::AssertionResult target_unchanged() const;

private:
    TempDir dir_;
    Bytes original_;
    std::unique_ptr<Session> session_;
};

}  // namespace e2e
