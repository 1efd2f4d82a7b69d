// The platform's calls with their bounded retries (see calls.h).
#include "target/calls.h"

namespace target::file_calls {

namespace {

using platform::calls;
using platform::ErrorKind;

bool interrupted(Error err) {
    return platform::error_kind(err) == ErrorKind::INTERRUPTED;
}

}  // namespace

Error read_at(Handle h, uint8_t* dest, size_t n, int64_t offset, size_t& got) {
    got = 0;
    Error last = 0;
    for (int tries = 0; got < n; ++tries) {
        if (tries == CALL_TRIES) return last;
        size_t r = 0;
        const Error err = calls.read_at(h, dest + got, n - got, offset + int64_t(got), r);
        if (interrupted(err)) {
            last = err;
            continue;
        }
        if (err) return err;
        if (r == 0) break;  // the end of the file
        got += r;
    }
    return 0;
}

Error write_at(Handle h, const uint8_t* src, size_t n, int64_t offset, size_t* put) {
    size_t done = 0;
    Error result = 0;
    // What a write that keeps taking nothing ends with.
    Error last = platform::io_error();
    for (int tries = 0; done < n; ++tries) {
        if (tries == CALL_TRIES) {
            result = last;
            break;
        }
        size_t r = 0;
        const Error err = calls.write_at(h, src + done, n - done, offset + int64_t(done), r);
        if (interrupted(err)) {
            last = err;
            continue;
        }
        if (err) {
            result = err;
            break;
        }
        done += r;
    }
    if (put) *put = done;
    return result;
}

Error flush(Handle h) {
    return retried([&] { return calls.flush(h); });
}

Error make_room(Handle h, int64_t offset, int64_t length) {
    return retried([&] { return calls.make_room(h, offset, length); });
}

Error file_info(Handle h, platform::FileInfo& info) {
    return retried([&] { return calls.file_info(h, info); });
}

platform::OpenResult open_target(const char* path, platform::Access access) {
    platform::OpenResult r;
    for (int tries = 0; tries < CALL_TRIES; ++tries) {
        r = calls.open_target(path, access);
        if (r.handle != platform::NO_HANDLE || !interrupted(r.err)) break;
    }
    return r;
}

}  // namespace target::file_calls
