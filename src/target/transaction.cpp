// The transaction on bvq.exe: the read, the start's look for an interrupted
// save, and the save (lock, compare, make room, journal, write, seal, put back
// on failure), over the platform's calls.
#include "target/target.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/file.h"
#include "target/calls.h"
#include "target/journal.h"
#include "target/open.h"

namespace target {

namespace {

using platform::Access;
using platform::calls;
using platform::Error;
using platform::Handle;
using platform::LockKind;

// Ranges closer than this are made room for in one go.
constexpr int64_t RANGE_GAP = 4096;

// Held from before a save to the end of the program; see hold_save_signals().
// Never destroyed at exit, which would let the pending signals in after all.
SignalsHeld* held_to_the_end = nullptr;

// Makes sure every page the writes to these ranges touch has its blocks, so
// that no write can fail for want of space: holes are allocated without
// changing the file's length, one run for ranges that lie close together. 0,
// or the error that makes the save impossible.
Error make_room(const TargetFile& file, const Ranges& ranges) {
    struct Run {
        int64_t begin, end;
    };
    Run runs[MAX_RANGES];
    size_t n = 0;
    for (const Range& r : ranges) runs[n++] = {r.offset, r.offset + r.width};
    std::sort(runs, runs + n, [](const Run& a, const Run& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < n;) {
        Run run = runs[i++];
        for (; i < n && runs[i].begin <= run.end + RANGE_GAP; ++i)
            run.end = std::max(run.end, runs[i].end);
        if (const Error err = file_calls::make_room(file.handle(), run.begin, run.end - run.begin))
            return err;
    }
    return 0;
}

// Reads every range into bytes, each at its place there: 0 or the error.
// Bytes past the end of the file stay as they were; whole says whether every
// range was there in full.
Error read_ranges(const TargetFile& file, uint8_t* bytes, bool& whole) {
    whole = true;
    for (const Range& r : file.ranges()) {
        size_t got = 0;
        if (const Error err = file_calls::read_at(file.handle(), bytes + r.at, r.width, r.offset, got))
            return err;
        if (got != r.width) whole = false;
    }
    return 0;
}

// Writes range r of bytes in place: 0 or the error; put as for write_at.
Error write_range(const TargetFile& file, const Range& r, const uint8_t* bytes,
                  size_t* put = nullptr) {
    return file_calls::write_at(file.handle(), bytes + r.at, r.width, r.offset, put);
}

FileResult in_way(const RecoveryResult& found) {
    FileResult r;
    r.status = FileStatus::JOURNAL_IN_WAY;
    r.in_way = found;
    return r;
}

}  // namespace

void hold_save_signals() {
    if (!held_to_the_end) held_to_the_end = new SignalsHeld;
}

void release_save_signals() {
    delete held_to_the_end;
    held_to_the_end = nullptr;
}

void reset_state() {
    release_save_signals();
    platform::calls = platform::real_calls();
    set_where(image::Location{});
}

FileResult read_target(TargetSnapshot& snap, void (*wait)(unsigned ms)) {
    // Under the shared lock: never a save's bytes half written.
    TargetFile file;
    const FileResult opened = file.open_locked(Access::READ, LockKind::SHARED, wait);
    if (opened.status == FileStatus::NOT_CHANGED) return {FileStatus::CANNOT_READ, opened.err, 0};
    if (opened.status != FileStatus::OK) return opened;

    // Bytes past the end of the file stay zero.
    uint8_t bytes[RANGE_BYTES] = {};
    bool whole;
    if (const Error err = read_ranges(file, bytes, whole)) return {FileStatus::CANNOT_READ, err, 0};
    std::memcpy(snap.bytes, bytes, TARGET_BYTES);
    snap.device = file.info().volume;
    snap.inode = file.info().index;
    snap.length = file.length();
    snap.inside = file.inside();
    return {};
}

FileResult check_target_update() {
    TargetFile file;
    Waiting waiting;
    return file.open(Access::UPDATE, waiting);
}

RecoveryResult recover_target(void (*wait)(unsigned ms)) {
    // Most starts find nothing: a look without the lock, then the real one
    // under it, so that a save in progress is never taken for an interrupted one.
    Handle probe = platform::NO_HANDLE;
    platform::JournalFacts facts;
    const Error err =
        calls.open_journal(journal_path(), Access::READ, platform::NO_HANDLE, probe, facts);
    if (probe != platform::NO_HANDLE) calls.close(probe);
    if (platform::error_kind(err) == platform::ErrorKind::NOT_FOUND) return {};

    SignalsHeld signals_held;
    TargetFile file;
    const FileResult opened = file.open_locked(Access::UPDATE, LockKind::EXCLUSIVE, wait);
    if (opened.status == FileStatus::BUSY) return {RecoveryStatus::IN_USE, 0};
    if (opened.status != FileStatus::OK)
        return {RecoveryStatus::CANNOT_USE, opened.err, NotOurs::NONE, opened.text};
    return journal::settle(file);
}

FileResult write_target(const TargetSnapshot& snap, const uint8_t (&new_bytes)[TARGET_BYTES],
                        bool overwrite, void (*wait)(unsigned ms)) {
    SignalsHeld signals_held;

    TargetFile file;
    if (const FileResult opened = file.open_locked(Access::UPDATE, LockKind::EXCLUSIVE, wait);
        opened.status != FileStatus::OK)
        return opened;
    // A journal here now is dealt with as a start would, before the file is
    // compared; one that stays stops the save: with it there, a power cut
    // during this save could not be undone, and it might undo this save later.
    const RecoveryResult found = journal::settle(file);
    switch (found.status) {
        case RecoveryStatus::NONE:
        case RecoveryStatus::UNDONE:
        case RecoveryStatus::TORN:
        case RecoveryStatus::FINISHED:
            break;
        default:
            return in_way(found);
    }
    // What the lock guards is the file as it is now, not as it was opened.
    if (const Error err = file.refresh()) return {FileStatus::NOT_CHANGED, err, 0};
    const platform::FileInfo now = file.info();
    if (!overwrite &&
        (now.volume != snap.device || now.index != snap.inode || file.inside() != snap.inside))
        return {FileStatus::CHANGED, 0, 0};
    // Writing at the fixed offsets would lengthen a file that ends before them.
    if (file.length() < int64_t(TARGET_MIN_LENGTH)) return {FileStatus::TOO_SHORT, 0, 0};

    const Handle h = file.handle();
    journal::Record rec;
    rec.info = now;
    rec.inside = file.inside();
    uint8_t* const original = rec.old_bytes;
    uint8_t* const wanted = rec.new_bytes;
    bool whole;
    if (const Error err = read_ranges(file, original, whole))
        return {FileStatus::CANNOT_READ, err, 0};
    if (!whole) return {FileStatus::TOO_SHORT, 0, 0};  // shortened meanwhile
    if (!overwrite && std::memcmp(original, snap.bytes, TARGET_BYTES) != 0)
        return {FileStatus::CHANGED, 0, 0};

    std::memcpy(wanted, new_bytes, TARGET_BYTES);
    // The file holds them already: nothing to write, and no new time for it,
    // nor a new date in its directory entry.
    if (std::memcmp(wanted, original, TARGET_BYTES) == 0) return {};
    // Inside an image the entry takes the date DOS gives a file written to,
    // after the settings, as DOS closes a file after writing it.
    if (file.in_image()) {
        uint8_t closed[where::ENTRY_BYTES];
        file.closing_bytes(closed);
        std::memcpy(wanted + TARGET_BYTES, closed, sizeof closed);
    }

    // A save that ends with the file's own bytes gives it back its times too,
    // so that nobody sees a change where there is none.
    rec.times_known = calls.get_times(h, rec.times) == 0;
    const auto unchanged = [&](Error err) -> FileResult {
        if (rec.times_known) calls.put_times(h, rec.times);
        return {FileStatus::NOT_CHANGED, err, 0};
    };

    // Only what changes is written: inside an image nothing else of it is
    // touched. The journal records every range all the same.
    Ranges changing;
    for (const Range& r : file.ranges())
        if (std::memcmp(wanted + r.at, original + r.at, r.width) != 0)
            changing.list[changing.count++] = r;

    // Before anything changes: room for every byte, and the file's own bytes
    // written back, which fails just as the new ones would (a file size
    // limit, a full disk, a read-only mount) and changes nothing when it does.
    if (const Error err = make_room(file, changing)) return unchanged(err);
    for (const Range& r : changing)
        if (const Error err = write_range(file, r, original)) return unchanged(err);

    // The journal, whole on the disk with its name before the first new byte.
    // Only where its folder takes no file does the save go on without it.
    journal::Live live;
    const journal::BeginResult begun = journal::begin(file, rec, live);
    const bool guarded = begun.how == journal::Begun::GUARDED;
    if (begun.how == journal::Begun::IN_WAY) {
        unchanged(0);
        return in_way({RecoveryStatus::CANNOT_USE, begun.err});
    }
    if (begun.how == journal::Begun::FAILED) {
        FileResult r = unchanged(begun.err);
        r.journal_failed = true;
        return r;
    }

    // Settings that took some of their new bytes (and the entry, in an image).
    uint16_t touched = 0;
    Error err = 0;
    for (const Range& r : changing) {
        if (err != 0) break;
        size_t put = 0;
        err = write_range(file, r, wanted, &put);
        if (put > 0) touched |= uint16_t(1u << r.place);
    }
    if (err == 0) err = file_calls::flush(h);
    // The save is done when its journal undoes nothing, whatever becomes of
    // its name: once sealed, a journal that a power cut brings back is removed.
    const bool seal_tried = err == 0 && guarded;
    if (seal_tried) err = journal::seal(live);
    if (err == 0) {
        FileResult ok;
        ok.journal_err = guarded ? 0 : begun.err;
        if (guarded) {
            const journal::Finished f = journal::finish(live);
            ok.finish_err = f.err;
            ok.finish_removed = f.removed;
            ok.finish_replaced = f.replaced;
        }
        return ok;
    }

    // A seal that failed may still have reached the disk: the journal is made
    // live again before the old bytes go back, so that it covers them.
    const bool journal_live = guarded && (!seal_tried || journal::unseal(live) == 0);
    // Put back what changed; a setting that cannot be put back, or all of them
    // when the put-back bytes cannot be made to last, may be new.
    uint16_t maybe_new = 0;
    for (const Range& r : changing)
        if ((touched & (1u << r.place)) && write_range(file, r, original) != 0)
            maybe_new |= uint16_t(1u << r.place);
    if (maybe_new == 0 && touched != 0 && file_calls::flush(h) != 0) maybe_new = touched;
    if (maybe_new == 0) {
        // The file holds its old bytes: a journal left now only says so again.
        if (guarded) journal::discard(live);
        return unchanged(err);
    }
    // The journal stays, and the next start puts the old bytes back.
    return {FileStatus::PARTLY_CHANGED, err, maybe_new, false, 0, journal_live};
}

}  // namespace target
