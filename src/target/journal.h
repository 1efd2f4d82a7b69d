// The save's rollback journal: written beside the target before its first new
// byte, removed after its last; a later start that finds one puts the old
// bytes back. Inside the transaction only.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "target/open.h"
#include "target/target.h"

namespace target::journal {

// What a save is about to do: to which file, and the nine fields' bytes
// before and after, in layout::places order.
struct Record {
    platform::FileInfo info;
    platform::FileTimes times;
    bool times_known = false;
    uint8_t old_bytes[TARGET_BYTES];
    uint8_t new_bytes[TARGET_BYTES];
};

// Creates the journal, exclusively, writes the record and flushes it and its
// folder: 0, or why there is none (nothing of ours is left then).
platform::Error write(const Record& record);

// Removes the journal and flushes its folder: 0, or why it is still there.
platform::Error remove();

// On the open, locked target: a journal there is looked at and applied, removed
// or left, as recover_target() says.
RecoveryResult settle(TargetFile& file);

}  // namespace target::journal
