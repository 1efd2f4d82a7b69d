// The file transaction on bvq.exe: the read, the start's look for an
// interrupted save, and the save (lock, identity and content check, room,
// journal, write, put back on failure), over the platform's file calls. It
// works on the nine settings' bytes and knows nothing of the program's
// values or screens; the settings program and the command line share it.
#pragma once

#include <cstdint>
#include <string>

#include "image/image.h"
#include "layout/layout.h"

namespace target {

using layout::TARGET_BYTES;
using layout::TARGET_FIELDS;
using layout::TARGET_FILE_NAME;
using layout::TARGET_MIN_LENGTH;
using layout::target_bytes_offset;

// Where the transaction works: bvq.exe in the working folder, as at the
// start, or inside a disk image (-C IMAGE::DIR): the file opened, locked and
// identified is then the image, and the journal lies beside it.
void set_where(const image::Location& location);
// How messages name bvq.exe and its journal there: "bvq.exe" and
// "bvq.exe-journal", or "dos.img::\GAMES\BVQ.EXE" and "dos.img-journal".
const std::string& target_name();
const std::string& journal_name();

// Which bvq.exe inside a disk image: its directory entry's place in the
// image, its first cluster and its size; all 0 for a plain file.
struct Inside {
    uint64_t entry_offset = 0;
    uint32_t first_cluster = 0;
    uint32_t size = 0;
    bool operator==(const Inside&) const = default;
};

// What a read found: the fields' raw bytes and which file they came from, so
// that a save can tell whether anybody changed the file since.
struct TargetSnapshot {
    uint8_t bytes[TARGET_BYTES] = {};
    uint64_t device = 0;  // the file opened: bvq.exe, or the image that holds it
    uint64_t inode = 0;
    int64_t length = 0;  // bvq.exe's
    Inside inside;
};

// What a start found of an interrupted save, and what a save found in the
// journal's place before it began.
enum class RecoveryStatus {
    NONE,            // no journal
    UNDONE,          // an interrupted save's old bytes are back; the journal is gone
    TORN,            // a journal of ours cut short (its save never began) was removed
    FINISHED,        // a journal of ours whose save had completed was removed
    OTHER_FILE,      // the journal is of another file: left, nothing written
    TARGET_CHANGED,  // the file changed since the journal's save: left, nothing written
    IN_USE,          // another program held the lock: left for the next start
    NOT_OURS,        // no journal this program wrote (why says which part): left as it is
    CANNOT_USE,      // the journal or the file could not be used (err): left
    FAILED,          // putting the old bytes back failed (err): left for the next start
};
// Why what is in the journal's place is no journal of ours.
enum class NotOurs : uint8_t {
    NONE,
    LINK,         // a symbolic link
    FOLDER,       // a folder
    NOT_REGULAR,  // a FIFO, a device, a socket
    HARD_LINK,    // a file with another name too
    OWNER,        // owned by a user who is neither the one running us nor bvq.exe's owner
    WRITABLE,     // others than its owner may write it
    FORMAT,       // not this program's format, version or size
    RANGES,       // it names bytes that are not the nine settings'
};
struct RecoveryResult {
    RecoveryStatus status = RecoveryStatus::NONE;
    int err = 0;
    NotOurs why = NotOurs::NONE;
    std::string text = {};  // CANNOT_USE: the image reader's reason, in place of err's
};

enum class FileStatus {
    OK,
    CANNOT_OPEN,     // err says why (no such file, a folder, no regular file, refused);
                     // inside an image text says which folder or file is not there
    CANNOT_READ,     // a read failed; err says why
    IMAGE_REFUSED,   // inside an image: the image reader refused the way to bvq.exe
                     // (text says why); nothing read, nothing written
    TOO_SHORT,       // save: the file ends before the settings; nothing written
    CHANGED,         // save: the file was changed or replaced since it was read; nothing written
    BUSY,            // another program held the lock, or (Windows) the file unshared, too
                     // long: nothing read, nothing written
    JOURNAL_IN_WAY,  // save: a journal it could not settle is there (in_way says what);
                     // nothing written
    NOT_CHANGED,     // save: a step failed; the file holds its original bytes again
    PARTLY_CHANGED,  // save: a step failed and so did putting the bytes back
};

struct FileResult {
    FileStatus status = FileStatus::OK;
    int err = 0;                // the platform's code of the failure (platform::Error), or 0
    uint16_t maybe_new = 0;     // PARTLY_CHANGED: bit i set when layout::places[i] may be new,
                                // bit TARGET_FIELDS when the directory entry's date may be
    bool not_regular = false;   // CANNOT_OPEN: something that is no regular file is there
    int journal_err = 0;        // OK: saved without a journal, as its folder takes none: why
    bool journal_kept = false;  // PARTLY_CHANGED: the journal is left for the next start
    bool journal_failed = false;  // NOT_CHANGED: the step that failed was the journal's
    RecoveryResult in_way = {};   // JOURNAL_IN_WAY: what the journal's place holds
    // OK: what became of the finished journal, when it is still there or may come back:
    int finish_err = 0;            // why it could not be removed, or (removed) why the
    bool finish_removed = false;   // folder could not be flushed after it
    bool finish_replaced = false;  // another file had taken its name: left as it is
    std::string text = {};         // CANNOT_OPEN, IMAGE_REFUSED: the image reader's words
};

// Reads the nine fields' raw bytes and the file's identity into snap; bytes
// past the end of a short file stay zero. Never shows anything.
// Under the shared lock, which no save holds meanwhile: wait, when given, does
// the pauses while another program holds it, as for write_target; BUSY when
// it was held for LOCK_WAIT_MS.
FileResult read_target(TargetSnapshot& snap, void (*wait)(unsigned ms) = nullptr);

// Writes wanted (the nine fields' bytes, in layout order) into the file as
// one transaction: under a lock, only while the file is still the one snap
// was read from and still holds snap's bytes (unless overwrite), all nine
// fields or none of them. Signals wait until it is over. Never shows anything
// itself: wait, when given, does the pauses while another program holds the
// lock, so that the caller can say so. A file that already holds the values
// is left as it is. A journal in the way (one recover_target would not
// apply, or could not remove) stops it before anything is written.
FileResult write_target(const TargetSnapshot& snap, const uint8_t (&wanted)[TARGET_BYTES],
                        bool overwrite, void (*wait)(unsigned ms) = nullptr);

// Whether write_target could open the file: it is opened for update exactly
// as the save opens it, and closed again. OK, or CANNOT_OPEN with the reason.
FileResult check_target_update();

// The save's rollback journal, beside the target (beside the image, inside
// one: journal_name()): it exists only while a save runs, or after one was
// interrupted.
constexpr const char* TARGET_JOURNAL_NAME = "bvq.exe-journal";

// What every start that opens the target does first: looks for the journal of
// an interrupted save and, under the save's lock, puts the old bytes back when
// it is one this program wrote, whole, and of this file as it is. Signals wait
// meanwhile; wait as for write_target. Never shows anything.
RecoveryResult recover_target(void (*wait)(unsigned ms) = nullptr);
// What to tell the user of it: one or two lines, each ending in a line end;
// empty for NONE and FINISHED.
std::string recovery_note(const RecoveryResult& r);
// What to tell the user after a save that wrote: that it ran without its
// journal, or that the finished journal is still there; empty when neither.
std::string save_note(const FileResult& r);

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

// Back to the state at program start: the real file calls, no signals held,
// bvq.exe in the working folder (for tests, and the program's own reset).
void reset_state();

}  // namespace target
