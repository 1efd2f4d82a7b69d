// The transaction on bvq.exe: the read, the start's look for an interrupted
// save, and the save (lock, compare, make room, journal, write, put back on
// failure), over the platform's calls.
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

// Fields closer than this are made room for in one range.
constexpr uint32_t RANGE_GAP = 4096;

// Held from before a save to the end of the program; see hold_save_signals().
// Never destroyed at exit, which would let the pending signals in after all.
SignalsHeld* held_to_the_end = nullptr;

// Makes sure every page the writes touch has its blocks, so that no write
// can fail for want of space: holes are allocated without changing the
// file's length, one range for fields that lie close together. 0, or the
// errno that makes the save impossible.
Error make_room(Handle h) {
    struct Range {
        uint32_t begin, end;
    };
    Range ranges[TARGET_FIELDS];
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        ranges[i] = {layout::places[i].offset, layout::places[i].offset + layout::places[i].width};
    std::sort(std::begin(ranges), std::end(ranges),
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (size_t i = 0; i < TARGET_FIELDS;) {
        Range r = ranges[i++];
        for (; i < TARGET_FIELDS && ranges[i].begin <= r.end + RANGE_GAP; ++i)
            r.end = std::max(r.end, ranges[i].end);
        if (const Error err = file_calls::make_room(h, r.begin, r.end - r.begin)) return err;
    }
    return 0;
}

// Reads every field into bytes, each at its place there: 0 or the error.
// Bytes past the end of the file stay as they were; whole says whether every
// field was there in full.
Error read_fields(Handle h, uint8_t* bytes, bool& whole) {
    whole = true;
    for (size_t i = 0; i < TARGET_FIELDS; ++i) {
        const layout::Place& f = layout::places[i];
        size_t got = 0;
        if (const Error err =
                file_calls::read_at(h, bytes + target_bytes_offset(i), f.width, f.offset, got))
            return err;
        if (got != f.width) whole = false;
    }
    return 0;
}

// Writes field i of bytes in place: 0 or the error; put as for write_at.
Error write_field(Handle h, size_t i, const uint8_t* bytes, size_t* put = nullptr) {
    const layout::Place& f = layout::places[i];
    return file_calls::write_at(h, bytes + target_bytes_offset(i), f.width, f.offset, put);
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
}

FileResult read_target(TargetSnapshot& snap) {
    TargetFile file(Access::READ);
    if (!file.is_open()) return file.open_failure();

    // Bytes past the end of the file stay zero.
    uint8_t bytes[TARGET_BYTES] = {};
    bool whole;
    if (const Error err = read_fields(file.handle(), bytes, whole))
        return {FileStatus::CANNOT_READ, err, 0};
    std::memcpy(snap.bytes, bytes, TARGET_BYTES);
    snap.device = file.info().volume;
    snap.inode = file.info().index;
    snap.length = file.info().length;
    return {};
}

FileResult check_target_update() {
    TargetFile file(Access::UPDATE);
    return file.is_open() ? FileResult() : file.open_failure();
}

RecoveryResult recover_target() {
    // Most starts find nothing: a look without the lock, then the real one
    // under it, so that a save in progress is never taken for an interrupted one.
    uint8_t probe[1];
    size_t got = 0;
    const Error err = calls.read_whole(TARGET_JOURNAL_NAME, probe, sizeof probe, got);
    if (platform::error_kind(err) == platform::ErrorKind::NOT_FOUND) return {};

    SignalsHeld signals_held;
    TargetFile file(Access::UPDATE);
    if (!file.is_open()) return {RecoveryStatus::CANNOT_USE, file.open_failure().err};
    bool held;
    if (const Error e = file.lock(held, nullptr)) return {RecoveryStatus::CANNOT_USE, e};
    if (held) return {RecoveryStatus::IN_USE, 0};
    return journal::settle(file);
}

FileResult write_target(const TargetSnapshot& snap, const uint8_t (&new_bytes)[TARGET_BYTES],
                        bool overwrite, void (*wait)(unsigned ms)) {
    SignalsHeld signals_held;

    TargetFile file(Access::UPDATE);
    if (!file.is_open()) return file.open_failure();
    bool held;
    if (const Error err = file.lock(held, wait)) return {FileStatus::NOT_CHANGED, err, 0};
    if (held) return {FileStatus::BUSY, 0, 0};
    // A journal here now is one whose save died after this program read the
    // file: it is dealt with as a start would, before the file is compared.
    journal::settle(file);
    // What the lock guards is the file as it is now, not as it was opened.
    if (const Error err = file.refresh()) return {FileStatus::NOT_CHANGED, err, 0};
    const platform::FileInfo now = file.info();
    if (!overwrite && (now.volume != snap.device || now.index != snap.inode))
        return {FileStatus::CHANGED, 0, 0};
    // Writing at the fixed offsets would lengthen a file that ends before them.
    if (now.length < int64_t(TARGET_MIN_LENGTH)) return {FileStatus::TOO_SHORT, 0, 0};

    const Handle h = file.handle();
    journal::Record rec;
    rec.info = now;
    uint8_t* const original = rec.old_bytes;
    uint8_t* const wanted = rec.new_bytes;
    bool whole;
    if (const Error err = read_fields(h, original, whole)) return {FileStatus::CANNOT_READ, err, 0};
    if (!whole) return {FileStatus::TOO_SHORT, 0, 0};  // shortened meanwhile
    if (!overwrite && std::memcmp(original, snap.bytes, TARGET_BYTES) != 0)
        return {FileStatus::CHANGED, 0, 0};

    std::memcpy(wanted, new_bytes, TARGET_BYTES);
    // The file holds them already: nothing to write, and no new time for it.
    if (std::memcmp(wanted, original, TARGET_BYTES) == 0) return {};

    // A save that ends with the file's own bytes gives it back its times too,
    // so that nobody sees a change where there is none.
    rec.times_known = calls.get_times(h, rec.times) == 0;
    Error journal_err = 0;
    const auto unchanged = [&](Error err) -> FileResult {
        if (rec.times_known) calls.put_times(h, rec.times);
        return {FileStatus::NOT_CHANGED, err, 0, false, journal_err};
    };

    // Before anything changes: room for every byte, and the file's own bytes
    // written back, which fails just as the new ones would (a file size
    // limit, a full disk, a read-only mount) and changes nothing when it does.
    if (const Error err = make_room(h)) return unchanged(err);
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        if (const Error err = write_field(h, i, original)) return unchanged(err);

    // The journal, whole on the disk before the first new byte; where it
    // cannot be written, the save goes on without it and says so.
    journal_err = journal::write(rec);
    const bool guarded = journal_err == 0;

    // Fields that took some of their new bytes; one whose new bytes are its
    // old ones is the same on the disk whichever it kept.
    uint16_t touched = 0;
    Error err = 0;
    for (size_t i = 0; i < TARGET_FIELDS && err == 0; ++i) {
        size_t put = 0;
        err = write_field(h, i, wanted, &put);
        const bool differs =
            std::memcmp(wanted + target_bytes_offset(i), original + target_bytes_offset(i),
                        layout::places[i].width) != 0;
        if (put > 0 && differs) touched |= uint16_t(1u << i);
    }
    if (err == 0) err = file_calls::flush(h);
    // The save is done when its journal is gone; a journal that stays would
    // undo it at the next start, so it is undone now instead.
    if (err == 0 && guarded) err = journal::remove();
    if (err == 0) return {FileStatus::OK, 0, 0, false, journal_err};

    // Put back what changed; a field that cannot be put back, or all of them
    // when the put-back bytes cannot be made to last, may be new.
    uint16_t maybe_new = 0;
    for (size_t i = 0; i < TARGET_FIELDS; ++i)
        if ((touched & (1u << i)) && write_field(h, i, original) != 0)
            maybe_new |= uint16_t(1u << i);
    if (maybe_new == 0 && touched != 0 && file_calls::flush(h) != 0) maybe_new = touched;
    if (maybe_new == 0) {
        // The file holds its old bytes: a journal left now only says so again.
        if (guarded) journal::remove();
        return unchanged(err);
    }
    // The journal stays, and the next start puts the old bytes back.
    return {FileStatus::PARTLY_CHANGED, err, maybe_new, false, journal_err, guarded};
}

}  // namespace target
