// The real file system calls behind read_target and write_target.
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "settings/settings.h"

namespace settings {

namespace {

int real_open(const char* path, int flags) {
    return ::open(path, flags);
}

void real_pause_ms(unsigned ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // An interrupted pause only makes the next try come sooner.
    ::nanosleep(&ts, nullptr);
}

}  // namespace

TargetIo real_target_io() {
    return {real_open, ::fstat, ::pread, ::pwrite,     ::fallocate,
            ::flock,   ::fsync, ::close, real_pause_ms};
}

}  // namespace settings
