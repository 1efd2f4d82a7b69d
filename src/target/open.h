// The target file as the load, the save and the journal's recovery open it,
// and the save's signal hold. Inside the transaction only.
#pragma once

#include "platform/file.h"
#include "target/calls.h"
#include "target/target.h"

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

// The open target file; closed on every way out.
class TargetFile {
public:
    // Opens the file, never creating it; only a regular file counts.
    explicit TargetFile(platform::Access access);
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    bool is_open() const { return h_ != platform::NO_HANDLE; }
    FileResult open_failure() const { return {FileStatus::CANNOT_OPEN, err_, 0, not_regular_}; }
    platform::Handle handle() const { return h_; }
    const platform::FileInfo& info() const { return info_; }

    // Refreshes info(); 0 or the error.
    platform::Error refresh() { return file_calls::file_info(h_, info_); }

    // Tries for the exclusive lock until LOCK_WAIT_MS have passed; never waits
    // on the lock itself, so a holder that hangs cannot hang us. held says
    // whether another program still held it at the end; wait, when given,
    // does the pauses between the tries.
    platform::Error lock(bool& held, void (*wait)(unsigned ms));

private:
    platform::Handle h_ = platform::NO_HANDLE;
    platform::Error err_ = 0;
    bool not_regular_ = false;
    platform::FileInfo info_{};
};

}  // namespace target
