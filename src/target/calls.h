// The platform's calls as the target file and its journal use them: each tried
// again while it is interrupted, reads and writes carried on after a short
// one, and every retry bounded by platform::CALL_TRIES, so that a call that
// keeps failing ends as an error, never a spin. Inside the transaction only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace target::file_calls {

using platform::Error;
using platform::Handle;

using platform::CALL_TRIES;

// A call without a count (returning an Error), tried again while it is
// interrupted.
template <typename Call>
Error retried(Call call) {
    Error err = 0;
    for (int tries = 0; tries < CALL_TRIES; ++tries)
        if (platform::error_kind(err = call()) != platform::ErrorKind::INTERRUPTED) break;
    return err;
}

// Up to n bytes at offset; got says how many were there (fewer only at the end
// of the file).
Error read_at(Handle h, uint8_t* dest, size_t n, int64_t offset, size_t& got);

// All n bytes at offset. put, when given, says how many went in before a failure.
Error write_at(Handle h, const uint8_t* src, size_t n, int64_t offset, size_t* put = nullptr);

Error flush(Handle h);
Error make_room(Handle h, int64_t offset, int64_t length);
Error file_info(Handle h, platform::FileInfo& info);

// open_target, tried again while interrupted.
platform::OpenResult open_target(const char* path, platform::Access access);

}  // namespace target::file_calls
