// What the transaction has to tell the user of the journal: what a start
// found in its place, and what became of it after a save that wrote. The
// form and the command line show the same lines; those a start shows fit the
// screen's 80 columns.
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
    const std::string why = r.err ? platform::error_text(r.err) : std::string();
    switch (r.status) {
        case RecoveryStatus::NONE:
        case RecoveryStatus::FINISHED:
            return {};
        case RecoveryStatus::UNDONE:
            return "An interrupted save was undone: bvq.exe holds its settings from before it.\n";
        case RecoveryStatus::TORN:
            return "An interrupted save had not begun: its unfinished bvq.exe-journal was "
                   "removed.\n";
        case RecoveryStatus::OTHER_FILE:
            return "bvq.exe-journal is of another file: not applied, nothing was written.\n"
                   "If bvq.exe holds the settings you want, remove bvq.exe-journal.\n";
        case RecoveryStatus::TARGET_CHANGED:
            return "bvq.exe changed after the save bvq.exe-journal records: not applied.\n"
                   "Check the settings; remove bvq.exe-journal once they are as you want.\n";
        case RecoveryStatus::IN_USE:
            return "bvq.exe is in use by another program: bvq.exe-journal was left for now.\n";
        case RecoveryStatus::NOT_OURS:
            return std::string("bvq.exe-journal is not this program's journal: ") +
                   why_not_ours(r.why) +
                   ".\n"
                   "It was left as it is; nothing is saved while it is there. It may be removed.\n";
        // The reason on a line of its own, so that every line fits the screen.
        case RecoveryStatus::CANNOT_USE:
            return "bvq.exe-journal could not be used, and was left as it is:\n" + why + ".\n";
        case RecoveryStatus::FAILED:
            return "bvq.exe-journal could not be applied; the next start tries again:\n" + why +
                   ".\n";
    }
    return {};
}

std::string save_note(const FileResult& r) {
    if (r.status != FileStatus::OK) return {};
    if (r.journal_err)
        return "bvq.exe was saved without its crash guard: its folder takes no bvq.exe-journal (" +
               platform::error_text(r.journal_err) + ").\n";
    if (r.finish_replaced)
        return "bvq.exe was saved; another file had taken the name bvq.exe-journal: it was left "
               "as it is.\n";
    if (r.finish_err && !r.finish_removed)
        return "bvq.exe was saved; its finished bvq.exe-journal could not be removed (" +
               platform::error_text(r.finish_err) + "): the next start removes it.\n";
    if (r.finish_err)
        return "bvq.exe was saved; the folder could not be flushed after its journal went (" +
               platform::error_text(r.finish_err) +
               "): a power cut may bring back bvq.exe-journal, finished, which undoes nothing.\n";
    return {};
}

}  // namespace target
