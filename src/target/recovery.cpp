// What a start, or a save before it begins, does with a file in the journal's
// place: applies it only when it is a journal this program wrote, whole, for
// this file as it is, over exactly this file's ranges; removes it only when it
// is ours and undoes nothing (cut short, or finished); leaves anything else as
// it is, and says which.
#include <cstring>

#include "target/calls.h"
#include "target/journal.h"

namespace target::journal {

namespace {

using platform::calls;
using platform::Error;
using file_calls::retried;

// The journal's file as settle opened it; closed on every way out.
struct OpenJournal {
    platform::Handle h = platform::NO_HANDLE;
    ~OpenJournal() { close(); }
    void close() {
        if (h != platform::NO_HANDLE) calls.close(h);
        h = platform::NO_HANDLE;
    }
};

RecoveryResult not_ours(NotOurs why) {
    return {RecoveryStatus::NOT_OURS, 0, why};
}

// Whether the file itself says that no journal in its place is ours: anybody
// but us and bvq.exe's owner could have written it.
NotOurs strange(const platform::JournalFacts& f) {
    switch (f.kind) {
        case platform::PlaceKind::LINK:
            return NotOurs::LINK;
        case platform::PlaceKind::FOLDER:
            return NotOurs::FOLDER;
        case platform::PlaceKind::NOT_REGULAR:
            return NotOurs::NOT_REGULAR;
        case platform::PlaceKind::REGULAR:
            break;
    }
    if (f.links != 1) return NotOurs::HARD_LINK;
    if (!f.owner_trusted) return NotOurs::OWNER;
    if (f.others_may_write) return NotOurs::WRITABLE;
    if (f.info.length < 0 || uint64_t(f.info.length) > format::MAX_SIZE) return NotOurs::FORMAT;
    return NotOurs::NONE;
}

// Removes a journal of ours that undoes nothing: status, or CANNOT_USE when it
// is still there (and stands in a save's way).
RecoveryResult remove_ours(OpenJournal& j, RecoveryStatus status) {
    j.close();
    const Error err = retried([] { return calls.remove(journal_path()); });
    if (err != 0) return {RecoveryStatus::CANNOT_USE, err};
    // A removal a power cut undoes brings back what undoes nothing.
    retried([] { return calls.flush_folder(journal_path()); });
    return {status, 0};
}

// Puts the old bytes of a whole journal of ours back, when every byte is its
// old or its new one: anything else is a change made since, which the old
// bytes must not undo. Then the journal is sealed with its own handle and goes.
RecoveryResult apply(TargetFile& file, OpenJournal& j, const Record& rec) {
    if (file.info().length != rec.info.length) return {RecoveryStatus::TARGET_CHANGED, 0};
    uint8_t current[RANGE_BYTES] = {};
    for (const Range& r : file.ranges()) {
        size_t n = 0;
        if (const Error e = file_calls::read_at(file.handle(), current + r.at, r.width, r.offset, n))
            return {RecoveryStatus::FAILED, e};
        if (n != r.width) return {RecoveryStatus::TARGET_CHANGED, 0};
    }
    for (const Range& r : file.ranges())
        for (size_t i = r.at; i < size_t(r.at) + r.width; ++i)
            if (current[i] != rec.old_bytes[i] && current[i] != rec.new_bytes[i])
                return {RecoveryStatus::TARGET_CHANGED, 0};

    bool wrote = false;
    for (const Range& r : file.ranges()) {
        if (std::memcmp(current + r.at, rec.old_bytes + r.at, r.width) == 0) continue;
        if (const Error e =
                file_calls::write_at(file.handle(), rec.old_bytes + r.at, r.width, r.offset))
            return {RecoveryStatus::FAILED, e};
        wrote = true;
    }
    // The old bytes on the disk before the journal stops saying so.
    if (wrote)
        if (const Error e = file_calls::flush(file.handle())) return {RecoveryStatus::FAILED, e};
    if (rec.times_known) calls.put_times(file.handle(), rec.times);

    Live live;
    live.h = j.h;
    live.written = true;
    j.h = platform::NO_HANDLE;
    std::memcpy(live.nonce, rec.nonce, NONCE_SIZE);
    // A journal that cannot be sealed stays live; it undoes nothing more, and
    // the next start seals it.
    if (const Error e = seal(live)) return {RecoveryStatus::FAILED, e};
    finish(live);
    return {RecoveryStatus::UNDONE, 0};
}

}  // namespace

RecoveryResult settle(TargetFile& file) {
    OpenJournal j;
    platform::JournalFacts facts;
    const Error err = retried([&] {
        return calls.open_journal(journal_path(), platform::Access::UPDATE, file.handle(), j.h,
                                  facts);
    });
    if (platform::error_kind(err) == platform::ErrorKind::NOT_FOUND) return {};
    if (err) return {RecoveryStatus::CANNOT_USE, err};
    if (const NotOurs why = strange(facts); why != NotOurs::NONE) return not_ours(why);
    if (j.h == platform::NO_HANDLE) return not_ours(NotOurs::NOT_REGULAR);

    // Never more than a journal of ours can hold, whatever the file holds.
    uint8_t bytes[format::MAX_SIZE];
    const size_t size = size_t(facts.info.length);
    size_t got = 0;
    if (const Error e = file_calls::read_at(j.h, bytes, size, 0, got))
        return {RecoveryStatus::CANNOT_USE, e};
    if (const Error e = file.refresh()) return {RecoveryStatus::FAILED, e};

    Record rec;
    switch (format::judge(bytes, got, file.info(), file.inside(), file.ranges(), rec)) {
        case format::Verdict::FORMAT:
            return not_ours(NotOurs::FORMAT);
        case format::Verdict::RANGES:
            return not_ours(NotOurs::RANGES);
        case format::Verdict::OTHER_FILE:
            return {RecoveryStatus::OTHER_FILE, 0};
        case format::Verdict::TORN:
            // Nothing is written to the target before its journal is whole on
            // the disk: one that is not was never acted on.
            return remove_ours(j, RecoveryStatus::TORN);
        case format::Verdict::FINISHED:
            return remove_ours(j, RecoveryStatus::FINISHED);
        case format::Verdict::WHOLE:
            break;
    }
    return apply(file, j, rec);
}

}  // namespace target::journal
