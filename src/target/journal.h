// The save's rollback journal beside the target: created and flushed with its
// folder before the first new byte, turned finished once the new bytes are on
// the disk, then removed; and what a start (or a save) does with one it finds.
// Inside the transaction only.
#pragma once

#include "platform/file.h"
#include "target/journal_format.h"
#include "target/open.h"
#include "target/target.h"

namespace target::journal {

// A save's journal from its creation to its removal. Its file stays open, so
// that its state is written into the save's own journal whatever the name
// holds meanwhile; its nonce tells the save its own journal by name.
class Live {
public:
    Live() = default;
    ~Live() { close(); }
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    void close();

    platform::Handle h = platform::NO_HANDLE;
    uint8_t nonce[NONCE_SIZE] = {};
    bool written = false;  // the whole record went in
};

enum class Begun {
    GUARDED,    // whole on the disk, and its name in the folder
    UNGUARDED,  // the folder takes no file (read-only, no right to write in it): err says why
    IN_WAY,     // something is in its place (err): nothing was made
    FAILED,     // a step failed (err): what was made of it is gone again
};
struct BeginResult {
    Begun how;
    platform::Error err;
};

// Creates the journal exclusively with rec (and a fresh nonce in it), flushes
// it, then its folder.
BeginResult begin(const TargetFile& file, Record& rec, Live& live);

// Turns the journal finished and flushes it: from then it undoes nothing.
platform::Error seal(Live& live);
// Turns it live again and flushes it, after a seal that may have reached the disk.
platform::Error unseal(Live& live);

// Closes the journal and removes it, when its name still holds this save's
// journal, finished; then flushes the folder.
struct Finished {
    platform::Error err = 0;  // why it could not be removed, or (removed) why not flushed
    bool removed = false;
    bool replaced = false;  // another file had taken its name: left as it is
};
Finished finish(Live& live);

// A save's journal that must go whatever state it reached: turned finished
// as far as it can be, then finished.
void discard(Live& live);

// On the open, locked target: a journal there is looked at and applied, removed
// or left, as recover_target() says.
RecoveryResult settle(TargetFile& file);

}  // namespace target::journal
