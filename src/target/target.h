// The file transaction on bvq.exe: the read, the start's look for an
// interrupted save, and the save (lock, identity and content check, room,
// journal, write, put back on failure), over the platform's file calls. It
// works on the nine settings' bytes and knows nothing of the program's
// values or screens; the settings program and the command line share it.
#pragma once

#include <cstdint>
#include <string>

#include "layout/layout.h"

namespace target {

using layout::TARGET_BYTES;
using layout::TARGET_FIELDS;
using layout::TARGET_FILE_NAME;
using layout::TARGET_MIN_LENGTH;
using layout::target_bytes_offset;

// What a read found: the fields' raw bytes and which file they came from, so
// that a save can tell whether anybody changed the file since.
struct TargetSnapshot {
    uint8_t bytes[TARGET_BYTES] = {};
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t length = 0;
};

enum class FileStatus {
    OK,
    CANNOT_OPEN,     // err says why (no such file, a folder, no regular file, refused)
    CANNOT_READ,     // a read failed; err says why
    TOO_SHORT,       // save: the file ends before the settings; nothing written
    CHANGED,         // save: the file was changed or replaced since it was read; nothing written
    BUSY,            // save: another program held the lock too long; nothing written
    NOT_CHANGED,     // save: a step failed; the file holds its original bytes again
    PARTLY_CHANGED,  // save: a step failed and so did putting the bytes back
};

struct FileResult {
    FileStatus status = FileStatus::OK;
    int err = 0;                // the platform's code of the failure (platform::Error), or 0
    uint16_t maybe_new = 0;     // PARTLY_CHANGED: bit i set when layout::places[i] may be new
    bool not_regular = false;   // CANNOT_OPEN: something that is no regular file is there
    int journal_err = 0;        // OK, NOT_CHANGED, PARTLY_CHANGED: ran without a journal, for this
    bool journal_kept = false;  // PARTLY_CHANGED: the journal is left for the next start
};

// Reads the nine fields' raw bytes and the file's identity into snap; bytes
// past the end of a short file stay zero. Never shows anything.
FileResult read_target(TargetSnapshot& snap);

// Writes wanted (the nine fields' bytes, in layout order) into the file as
// one transaction: under a lock, only while the file is still the one snap
// was read from and still holds snap's bytes (unless overwrite), all nine
// fields or none of them. Signals wait until it is over. Never shows anything
// itself: wait, when given, does the pauses while another program holds the
// lock, so that the caller can say so. A file that already holds the values
// is left as it is.
FileResult write_target(const TargetSnapshot& snap, const uint8_t (&wanted)[TARGET_BYTES],
                        bool overwrite, void (*wait)(unsigned ms) = nullptr);

// Whether write_target could open the file: it is opened for update exactly
// as the save opens it, and closed again. OK, or CANNOT_OPEN with the reason.
FileResult check_target_update();

// The save's rollback journal, beside the target: it exists only while a save
// runs, or after one was interrupted.
constexpr const char* TARGET_JOURNAL_NAME = "bvq.exe-journal";

enum class RecoveryStatus {
    NONE,            // no journal
    UNDONE,          // an interrupted save's old bytes are back; the journal is gone
    TORN,            // a journal cut short (its save never began) was removed
    OTHER_FILE,      // the journal is of another file: left, nothing written
    TARGET_CHANGED,  // the file changed since the journal's save: left, nothing written
    IN_USE,          // another program held the lock: left for the next start
    CANNOT_USE,      // the journal or the file could not be used (err): left
    FAILED,          // putting the old bytes back failed (err): left for the next start
};
struct RecoveryResult {
    RecoveryStatus status = RecoveryStatus::NONE;
    int err = 0;
};

// What every start that opens the target does first: looks for the journal of
// an interrupted save and, under the save's lock, puts the old bytes back when
// it is whole and of this file as it is. Signals wait meanwhile. Never shows
// anything.
RecoveryResult recover_target();
// What to tell the user of it: one or two lines, each ending in a line end;
// empty for NONE.
std::string recovery_note(const RecoveryResult& r);
// What to tell the user after a save that ran without its journal.
std::string unguarded_note(int journal_err);

// write_target holds every signal but the synchronous faults (and has a
// write past the file size limit fail, to be rolled back), and puts both
// back as it found them. A program that ends after its save holds them from
// before the save to its end with hold_save_signals(), so that a completed
// save ends as one and a failed one always shows its message;
// release_save_signals() undoes it, for a screen that asks the user something.
void hold_save_signals();
void release_save_signals();

// How long write_target tries for the lock before it reports BUSY.
constexpr unsigned LOCK_WAIT_MS = 2000;
constexpr unsigned LOCK_POLL_MS = 10;

// Back to the state at program start: the real file calls, no signals held
// (for tests, and the program's own reset).
void reset_state();

}  // namespace target
