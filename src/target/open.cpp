// The open target file: opened, identified, locked, closed on every way out.
#include "target/open.h"

namespace target {

using platform::calls;
using platform::Error;
using platform::LockResult;

TargetFile::TargetFile(platform::Access access) {
    const platform::OpenResult r = file_calls::open_target(TARGET_FILE_NAME, access);
    h_ = r.handle;
    err_ = r.err;
    not_regular_ = r.failure == platform::OpenFailure::NOT_REGULAR;
    if (h_ == platform::NO_HANDLE) return;
    if ((err_ = refresh()) == 0) return;
    calls.close(h_);
    h_ = platform::NO_HANDLE;
}

TargetFile::~TargetFile() {
    if (h_ != platform::NO_HANDLE) calls.close(h_);
}

Error TargetFile::lock(bool& held, void (*wait)(unsigned ms)) {
    held = false;
    int interruptions = 0;
    for (unsigned waited = 0;; waited += LOCK_POLL_MS) {
        Error err = 0;
        LockResult r;
        // An interrupted try is tried again at once, within the bound.
        while ((r = calls.try_lock(h_, err)) == LockResult::FAILED &&
               platform::error_kind(err) == platform::ErrorKind::INTERRUPTED &&
               ++interruptions < file_calls::CALL_TRIES) {
        }
        if (r == LockResult::LOCKED) return 0;
        if (r == LockResult::FAILED) return err;
        if (waited >= LOCK_WAIT_MS) {
            held = true;
            return 0;
        }
        (wait ? wait : calls.pause_ms)(LOCK_POLL_MS);
    }
}

}  // namespace target
