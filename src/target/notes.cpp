// What the transaction has to tell the user of the journal: what a start
// found in its place, and what became of it after a save that wrote. The
// form and the command line show the same lines; those a start shows fit the
// screen's 80 columns for bvq.exe in a folder, and name the image and the path
// inside it for one in an image.
#include "platform/file.h"
#include "target/target.h"

namespace target {

namespace {

const char* why_not_ours(NotOurs why) {
    switch (why) {
        case NotOurs::LINK:
            return "a symbolic link";
        case NotOurs::FOLDER:
            return "a folder";
        case NotOurs::NOT_REGULAR:
            return "not a regular file";
        case NotOurs::HARD_LINK:
            return "a file with other names too";
        case NotOurs::OWNER:
            return "another user owns it";
        case NotOurs::WRITABLE:
            return "others may write it";
        case NotOurs::FORMAT:
            return "not in its format";
        case NotOurs::RANGES:
            return "not the settings' bytes";
        case NotOurs::NONE:
            break;
    }
    return "";
}

}  // namespace

std::string recovery_note(const RecoveryResult& r) {
    const std::string why = !r.text.empty() ? r.text
                            : r.err         ? platform::error_text(r.err)
                                            : std::string();
    const std::string& file = target_name();
    const std::string& journal = journal_name();
    switch (r.status) {
        case RecoveryStatus::NONE:
        case RecoveryStatus::FINISHED:
            return {};
        case RecoveryStatus::UNDONE:
            return "An interrupted save was undone: " + file + " holds its settings from before it.\n";
        case RecoveryStatus::TORN:
            return "An interrupted save had not begun: its unfinished " + journal + " was removed.\n";
        case RecoveryStatus::OTHER_FILE:
            return journal + " is of another file: not applied, nothing was written.\n" +
                   "If " + file + " holds the settings you want, remove " + journal + ".\n";
        case RecoveryStatus::TARGET_CHANGED:
            return file + " changed after the save " + journal + " records: not applied.\n" +
                   "Check the settings; remove " + journal + " once they are as you want.\n";
        case RecoveryStatus::IN_USE:
            return file + " is in use by another program: " + journal + " was left for now.\n";
        case RecoveryStatus::NOT_OURS:
            return journal + " is not this program's journal: " + why_not_ours(r.why) +
                   ".\n"
                   "It was left as it is; nothing is saved while it is there. It may be removed.\n";
        // The reason on a line of its own, so that every line fits the screen.
        case RecoveryStatus::CANNOT_USE:
            return journal + " could not be used, and was left as it is:\n" + why + ".\n";
        case RecoveryStatus::FAILED:
            return journal + " could not be applied; the next start tries again:\n" + why + ".\n";
    }
    return {};
}

std::string save_note(const FileResult& r) {
    if (r.status != FileStatus::OK) return {};
    const std::string& file = target_name();
    const std::string& journal = journal_name();
    if (r.journal_err)
        return file + " was saved without its crash guard: its folder takes no " + journal + " (" +
               platform::error_text(r.journal_err) + ").\n";
    if (r.finish_replaced)
        return file + " was saved; another file had taken the name " + journal +
               ": it was left as it is.\n";
    if (r.finish_err && !r.finish_removed)
        return file + " was saved; its finished " + journal + " could not be removed (" +
               platform::error_text(r.finish_err) + "): the next start removes it.\n";
    if (r.finish_err)
        return file + " was saved; the folder could not be flushed after its journal went (" +
               platform::error_text(r.finish_err) + "): a power cut may bring back " + journal +
               ", finished, which undoes nothing.\n";
    return {};
}

}  // namespace target
