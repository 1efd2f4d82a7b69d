// The target file as the load, the save and the journal's recovery open it:
// opened, locked, the byte ranges a save writes, and the save's signal hold.
// Inside the transaction only.
#pragma once

#include "platform/file.h"
#include "target/calls.h"
#include "target/target.h"

namespace target {

// The platform's signal hold for as long as the object lives.
class SignalsHeld {
public:
    SignalsHeld() : state_(platform::hold_signals()) {}
    ~SignalsHeld() { platform::release_signals(state_); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    platform::SignalState* state_;
};

// One run of the file's bytes that a save writes and its journal records:
// where it lies in the file, and where its bytes sit among the nine settings'
// bytes side by side (layout order). A setting may be more than one range.
struct Range {
    int64_t offset;
    uint16_t width;
    uint16_t at;    // among the TARGET_BYTES bytes
    uint8_t place;  // the index in layout::places of the setting it belongs to
};
constexpr size_t MAX_RANGES = 2 * TARGET_FIELDS;
struct Ranges {
    Range list[MAX_RANGES];
    size_t count = 0;
    const Range* begin() const { return list; }
    const Range* end() const { return list + count; }
};

// The pauses while another program keeps the file from us, bounded by LOCK_WAIT_MS.
struct Waiting {
    void (*wait)(unsigned ms) = nullptr;
    unsigned waited = 0;
    // Waits LOCK_POLL_MS, or says that the time is up.
    bool pause();
};

// The open target file; closed on every way out.
class TargetFile {
public:
    TargetFile() = default;
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Opens the file for access, never creating it; only a regular file
    // counts. One another program keeps from us (opened without sharing, on
    // Windows) is tried again until the wait is over: OK, BUSY or CANNOT_OPEN.
    FileResult open(platform::Access access, Waiting& waiting);
    // Opens it and takes the lock of that kind, trying until the wait is over,
    // never waiting on the lock itself, so that a holder that hangs cannot hang
    // us: OK, BUSY, CANNOT_OPEN, or NOT_CHANGED with the lock's own error.
    FileResult open_locked(platform::Access access, platform::LockKind kind,
                           void (*wait)(unsigned ms));

    bool is_open() const { return h_ != platform::NO_HANDLE; }
    platform::Handle handle() const { return h_; }
    const platform::FileInfo& info() const { return info_; }
    // The runs of bytes a save writes here and its journal records: the one
    // source of both, and of the ranges a recovery accepts.
    const Ranges& ranges() const { return ranges_; }

    // Refreshes info(); 0 or the error.
    platform::Error refresh() { return file_calls::file_info(h_, info_); }

private:
    platform::Handle h_ = platform::NO_HANDLE;
    platform::FileInfo info_{};
    Ranges ranges_;
};

}  // namespace target
