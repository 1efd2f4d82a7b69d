/* Preloaded into the program by the terminal tests: with BVQ_REFUSE_RAW set,
 * a tcsetattr() that turns canonical mode off takes effect but reports EIO, as
 * a terminal that takes only part of the settings does; every other call goes
 * through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <termios.h>

typedef int (*tcsetattr_fn)(int, int, const struct termios*);

int tcsetattr(int fd, int when, const struct termios* t) {
    static tcsetattr_fn next = 0;
    if (!next) next = (tcsetattr_fn)dlsym(RTLD_NEXT, "tcsetattr");
    const int r = next(fd, when, t);
    if (r == 0 && getenv("BVQ_REFUSE_RAW") && !(t->c_lflag & ICANON)) {
        errno = EIO;
        return -1;
    }
    return r;
}
