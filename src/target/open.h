// The target file as the load, the save and the journal's recovery open it:
// where it is, opened, locked, the byte ranges a save writes, and the save's
// signal hold. Inside the transaction only.
#pragma once

#include <string>

#include "platform/file.h"
#include "target/calls.h"
#include "target/target.h"
#include "where/where.h"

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

// Where the transaction works now (set_where): bvq.exe's location, the file
// opened, locked and identified, and its journal's path, which messages give
// as it is.
struct Where {
    image::Location location;
    std::string file = TARGET_FILE_NAME;
    std::string journal = TARGET_JOURNAL_NAME;
    std::string shown = TARGET_FILE_NAME;
};
const Where& where_now();
inline const char* journal_path() {
    return where_now().journal.c_str();
}

// One run of the file's bytes that a save writes and its journal records:
// where it lies in the file, and where its bytes sit among the bytes of the
// ranges side by side: the nine settings' (layout order), then inside an image
// the directory entry's (place where::ENTRY_PLACE). A setting may be more than
// one range: inside an image, one on each side of a cluster's end.
using where::Range;
constexpr size_t ENTRY_RANGES = 2;
constexpr size_t MAX_RANGES = 2 * TARGET_FIELDS + ENTRY_RANGES;
// The bytes of every range side by side, the settings' first.
constexpr size_t RANGE_BYTES = TARGET_BYTES + where::ENTRY_BYTES;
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
    // Then finds bvq.exe's ranges in it: inside an image, CANNOT_OPEN when it
    // is not there, CANNOT_READ or IMAGE_REFUSED.
    FileResult open(platform::Access access, Waiting& waiting);
    // Opens it, takes the lock of that kind, trying until the wait is over,
    // never waiting on the lock itself, so that a holder that hangs cannot hang
    // us, and finds the ranges under it: OK, BUSY, CANNOT_OPEN, NOT_CHANGED
    // with the lock's own error, or a failure of the ranges as for open.
    FileResult open_locked(platform::Access access, platform::LockKind kind,
                           void (*wait)(unsigned ms));

    bool is_open() const { return h_ != platform::NO_HANDLE; }
    platform::Handle handle() const { return h_; }
    const platform::FileInfo& info() const { return info_; }
    // The runs of bytes a save writes here and its journal records: the one
    // source of both, and of the ranges a recovery accepts. Found again at
    // every open.
    const Ranges& ranges() const { return ranges_; }
    // bvq.exe's length (inside an image, its size there) and which one it is
    // inside an image, as the ranges were found.
    int64_t length() const { return in_image_ ? int64_t(inside_.size) : info_.length; }
    const Inside& inside() const { return inside_; }
    bool in_image() const { return in_image_; }
    // Inside an image: the bytes of the entry's ranges once DOS has closed
    // the file written now.
    void closing_bytes(uint8_t (&bytes)[where::ENTRY_BYTES]) const;

    // Refreshes info(); 0 or the error.
    platform::Error refresh() { return file_calls::file_info(h_, info_); }

private:
    FileResult open_file(platform::Access access, Waiting& waiting);
    FileResult find_ranges();
    void close();

    platform::Handle h_ = platform::NO_HANDLE;
    platform::FileInfo info_{};
    Ranges ranges_;
    bool in_image_ = false;
    Inside inside_;
    image::DirectoryEntry entry_;
};

}  // namespace target
