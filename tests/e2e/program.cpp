// ProgramRun: a temporary folder, a demo target file in it, and the program started there.
#include "e2e/program.h"

#include <sys/stat.h>

namespace e2e {

std::vector<ByteRange> target::all_settings() {
    return {DRIVE,
            LINES_PER_PAGE,
            AUTO_LABEL,
            LABEL_SPACING,
            CATALOG_FILENAME,
            SECURITY_LEVEL[0],
            SECURITY_LEVEL[1],
            SECURITY_LEVEL[2],
            SECURITY_LEVEL[3]};
}

ProgramRun::ProgramRun(RunOptions options) {
    if (options.with_target) {
        make_demo_target(target_path(), options.demo_options);
        original_ = read_bytes(target_path());
        write_bytes(target_path(), original_, options.target_mode);
    }
    options.session.cwd = dir_.path();
    session_ = std::make_unique<Session>(std::vector<std::string>{BVQ_BINARY}, options.session);
}

testing::AssertionResult ProgramRun::wait_notice() {
    Session& s = *session_;
    const Pos behind_prompt{4, static_cast<int>(std::string(texts::NOTICE_PROMPT).size()) + 1};
    return s.wait_for(
        [&] {
            return s.row_text(1) == texts::NOTICE_1 && s.row_text(2) == texts::NOTICE_2 &&
                   s.row_text(4) == texts::NOTICE_PROMPT && s.cursor() == behind_prompt;
        },
        "copy notice with the cursor behind its prompt");
}

testing::AssertionResult ProgramRun::pass_notice(const std::string& key) {
    auto shown = wait_notice();
    if (!shown) return shown;
    session_->send(key);
    return testing::AssertionSuccess();
}

testing::AssertionResult ProgramRun::wait_form() {
    Session& s = *session_;
    return s.wait_for(
        [&] {
            return s.text_at(1, texts::FORM_TITLE_COL,
                             static_cast<int>(std::string(texts::FORM_TITLE).size())) ==
                   texts::FORM_TITLE;
        },
        "settings form");
}

Bytes ProgramRun::target_now() const {
    // A test may have made the file unreadable for the program; the check must still see it.
    struct stat st {};
    if (stat(target_path().c_str(), &st) == 0 && !(st.st_mode & S_IRUSR)) {
        chmod(target_path().c_str(), st.st_mode | S_IRUSR);
        Bytes b = read_bytes(target_path());
        chmod(target_path().c_str(), st.st_mode);
        return b;
    }
    return read_bytes(target_path());
}

testing::AssertionResult ProgramRun::open_form() {
    auto passed = pass_notice();
    if (!passed) return passed;
    return wait_form();
}

testing::AssertionResult ProgramRun::target_unchanged() const {
    Bytes now = target_now();
    if (now == original_) return testing::AssertionSuccess();
    return only_ranges_differ(original_, now, {}) << " (bvq.exe should be unchanged)";
}

}  // namespace e2e
