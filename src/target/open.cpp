// The open target file: where it is, opened, identified, locked, its ranges,
// closed on every way out.
#include "target/open.h"

#include <cstring>

namespace target {

using platform::calls;
using platform::Error;
using platform::LockResult;

namespace {

Where where_state;

}  // namespace

void set_where(const image::Location& location) {
    where_state.location = location;
    where_state.file = where::file_path(location);
    where_state.journal = where::journal_path(location);
    where_state.shown = where::describe(location);
}

const Where& where_now() {
    return where_state;
}

const std::string& target_name() {
    return where_state.shown;
}

const std::string& journal_name() {
    return where_state.journal;
}

bool Waiting::pause() {
    if (waited >= LOCK_WAIT_MS) return false;
    (wait ? wait : calls.pause_ms)(LOCK_POLL_MS);
    waited += LOCK_POLL_MS;
    return true;
}

TargetFile::~TargetFile() {
    close();
}

void TargetFile::close() {
    if (h_ != platform::NO_HANDLE) calls.close(h_);
    h_ = platform::NO_HANDLE;
}

FileResult TargetFile::open_file(platform::Access access, Waiting& waiting) {
    platform::OpenResult r;
    for (;;) {
        r = file_calls::open_target(where_state.file.c_str(), access);
        if (r.failure != platform::OpenFailure::IN_USE) break;
        if (!waiting.pause()) return {FileStatus::BUSY, r.err, 0};
    }
    if (r.handle == platform::NO_HANDLE)
        return {FileStatus::CANNOT_OPEN, r.err, 0, r.failure == platform::OpenFailure::NOT_REGULAR};
    h_ = r.handle;
    if (const Error err = refresh()) {
        close();
        return {FileStatus::CANNOT_OPEN, err, 0};
    }
    return {};
}

// The ranges where bvq.exe is, as the file holds it now.
FileResult TargetFile::find_ranges() {
    where::Mapping m = where::map_target(h_, info_.length, where_state.location);
    FileResult r;
    switch (m.found) {
        case where::Found::OK:
            break;
        case where::Found::NOT_FOUND:
            r.status = FileStatus::CANNOT_OPEN;
            break;
        case where::Found::READ_FAILED:
            r.status = FileStatus::CANNOT_READ;
            r.err = m.err ? m.err : platform::io_error();
            break;
        case where::Found::REFUSED:
            r.status = FileStatus::IMAGE_REFUSED;
            break;
    }
    // The settings on each side of a cluster's end, and the entry's two: never more.
    if (r.status == FileStatus::OK && m.ranges.size() > MAX_RANGES) {
        r.status = FileStatus::IMAGE_REFUSED;
        m.text = "its settings lie in more pieces than clusters can make";
    }
    if (r.status != FileStatus::OK) {
        r.text = std::move(m.text);
        return r;
    }
    ranges_.count = 0;
    for (const Range& range : m.ranges) ranges_.list[ranges_.count++] = range;
    in_image_ = m.in_image;
    entry_ = m.entry;
    inside_ = in_image_ ? Inside{m.entry.image_offset, m.entry.start_cluster, m.entry.size}
                        : Inside{};
    return {};
}

void TargetFile::closing_bytes(uint8_t (&bytes)[where::ENTRY_BYTES]) const {
    const std::array<uint8_t, where::ENTRY_BYTES> b =
        where::closing_bytes(entry_, image::local_time_now());
    std::memcpy(bytes, b.data(), b.size());
}

FileResult TargetFile::open(platform::Access access, Waiting& waiting) {
    const FileResult opened = open_file(access, waiting);
    if (opened.status != FileStatus::OK) return opened;
    return find_ranges();
}

FileResult TargetFile::open_locked(platform::Access access, platform::LockKind kind,
                                   void (*wait)(unsigned ms)) {
    Waiting waiting{wait};
    const FileResult opened = open_file(access, waiting);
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
        // What the lock guards is where bvq.exe lies as the image is now.
        if (r == LockResult::LOCKED) return find_ranges();
        if (r == LockResult::FAILED) return {FileStatus::NOT_CHANGED, err, 0};
        if (!waiting.pause()) return {FileStatus::BUSY, 0, 0};
    }
}

}  // namespace target
