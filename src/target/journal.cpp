// The save's side of the rollback journal (see journal.h): its creation with
// a fresh nonce, its seal once the new bytes are on the disk, its removal.
#include "target/journal.h"

#include <cstring>

#include "target/calls.h"

namespace target::journal {

namespace {

using platform::calls;
using platform::Error;
using platform::ErrorKind;
using file_calls::retried;

// Writes the state byte and flushes: the journal's own two steps of a seal.
Error put_state(platform::Handle h, uint8_t state) {
    if (const Error err = file_calls::write_at(h, &state, 1, format::STATE_AT)) return err;
    return file_calls::flush(h);
}

// Whether the file under the journal's name is the one with this nonce (and
// finished, when asked), read through a handle of its own: 0 with ours set,
// or why it could not be told.
Error check_name(const uint8_t (&nonce)[NONCE_SIZE], bool finished, bool& ours) {
    ours = false;
    platform::Handle h = platform::NO_HANDLE;
    platform::JournalFacts facts;
    if (const Error err = retried([&] {
            return calls.open_journal(journal_path(), platform::Access::READ,
                                      platform::NO_HANDLE, h, facts);
        }))
        return err;
    if (h == platform::NO_HANDLE) return 0;
    uint8_t head[format::NONCE_AT + NONCE_SIZE];
    size_t got = 0;
    const Error err = file_calls::read_at(h, head, sizeof head, 0, got);
    calls.close(h);
    ours = err == 0 && got == sizeof head &&
           (!finished || head[format::STATE_AT] == format::FINISHED) &&
           std::memcmp(head + format::NONCE_AT, nonce, NONCE_SIZE) == 0;
    return err;
}

}  // namespace

void Live::close() {
    if (h != platform::NO_HANDLE) calls.close(h);
    h = platform::NO_HANDLE;
}

BeginResult begin(const TargetFile& file, Record& rec, Live& live) {
    if (const Error err = retried([&] { return calls.random_bytes(rec.nonce, NONCE_SIZE); }))
        return {Begun::FAILED, err};
    format::Encoded encoded;
    format::encode(rec, file.ranges(), encoded);

    platform::Handle h = platform::NO_HANDLE;
    if (const Error err = retried([&] { return calls.create_new(journal_path(), h); })) {
        const ErrorKind kind = platform::error_kind(err);
        if (kind == ErrorKind::EXISTS) return {Begun::IN_WAY, err};
        if (kind == ErrorKind::REFUSED) return {Begun::UNGUARDED, err};
        return {Begun::FAILED, err};
    }
    live.h = h;
    std::memcpy(live.nonce, rec.nonce, NONCE_SIZE);
    Error err = file_calls::write_at(h, encoded.bytes, encoded.size, 0);
    live.written = err == 0;
    if (err == 0) err = file_calls::flush(h);
    // Its name in the folder must last as well, or a power cut could take the
    // journal away from a file it has to put back.
    if (err == 0) err = retried([] { return calls.flush_folder(journal_path()); });
    if (err != 0) {
        discard(live);
        return {Begun::FAILED, err};
    }
    return {Begun::GUARDED, 0};
}

Error seal(Live& live) {
    return put_state(live.h, format::FINISHED);
}

Error unseal(Live& live) {
    return put_state(live.h, format::LIVE);
}

Finished finish(Live& live) {
    live.close();
    bool ours = false;
    Error err = check_name(live.nonce, true, ours);
    const bool gone = platform::error_kind(err) == ErrorKind::NOT_FOUND;
    if (err && !gone) return {err, false, false};
    if (!gone && !ours) return {0, false, true};
    if (!gone && (err = retried([] { return calls.remove(journal_path()); })))
        return {err, false, false};
    // A removal that a power cut undoes brings back a finished journal, which
    // the next start removes without undoing anything; it is told all the same.
    return {retried([] { return calls.flush_folder(journal_path()); }), true, false};
}

void discard(Live& live) {
    if (live.h == platform::NO_HANDLE) return;
    // A record that never went in whole can apply nothing; a seal written
    // into it would only make it something else.
    if (live.written && seal(live) == 0) {
        finish(live);
        return;
    }
    // Whatever the disk kept of it, the journal undoes nothing now: the target
    // holds its old bytes. This save's own file goes, in whatever state.
    live.close();
    bool ours = !live.written;
    if (live.written && (check_name(live.nonce, false, ours) != 0 || !ours)) return;
    retried([] { return calls.remove(journal_path()); });
    retried([] { return calls.flush_folder(journal_path()); });
}

}  // namespace target::journal
