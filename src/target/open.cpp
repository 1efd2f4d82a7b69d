// The open target file: opened, identified, locked, its ranges, closed on
// every way out.
#include "target/open.h"

namespace target {

using platform::calls;
using platform::Error;
using platform::LockResult;

namespace {

// A plain file's ranges: the nine settings where the table puts them.
Ranges plain_file_ranges() {
    Ranges r;
    for (size_t i = 0; i < TARGET_FIELDS; ++i) {
        const layout::Place& p = layout::places[i];
        r.list[r.count++] = {int64_t(p.offset), p.width, uint16_t(target_bytes_offset(i)),
                             uint8_t(i)};
    }
    return r;
}

}  // namespace

bool Waiting::pause() {
    if (waited >= LOCK_WAIT_MS) return false;
    (wait ? wait : calls.pause_ms)(LOCK_POLL_MS);
    waited += LOCK_POLL_MS;
    return true;
}

TargetFile::~TargetFile() {
    if (h_ != platform::NO_HANDLE) calls.close(h_);
}

FileResult TargetFile::open(platform::Access access, Waiting& waiting) {
    platform::OpenResult r;
    for (;;) {
        r = file_calls::open_target(TARGET_FILE_NAME, access);
        if (r.failure != platform::OpenFailure::IN_USE) break;
        if (!waiting.pause()) return {FileStatus::BUSY, r.err, 0};
    }
    if (r.handle == platform::NO_HANDLE)
        return {FileStatus::CANNOT_OPEN, r.err, 0, r.failure == platform::OpenFailure::NOT_REGULAR};
    h_ = r.handle;
    if (const Error err = refresh()) {
        calls.close(h_);
        h_ = platform::NO_HANDLE;
        return {FileStatus::CANNOT_OPEN, err, 0};
    }
    ranges_ = plain_file_ranges();
    return {};
}

FileResult TargetFile::open_locked(platform::Access access, platform::LockKind kind,
                                   void (*wait)(unsigned ms)) {
    Waiting waiting{wait};
    const FileResult opened = open(access, waiting);
    if (opened.status != FileStatus::OK) return opened;
    int interruptions = 0;
    for (;;) {
        Error err = 0;
        LockResult r;
        // An interrupted try is tried again at once, within the bound.
        while ((r = calls.try_lock(h_, kind, err)) == LockResult::FAILED &&
               platform::error_kind(err) == platform::ErrorKind::INTERRUPTED &&
               ++interruptions < file_calls::CALL_TRIES) {
        }
        if (r == LockResult::LOCKED) return {};
        if (r == LockResult::FAILED) return {FileStatus::NOT_CHANGED, err, 0};
        if (!waiting.pause()) return {FileStatus::BUSY, 0, 0};
    }
}

}  // namespace target
