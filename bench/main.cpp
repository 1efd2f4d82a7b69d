// make bench: bvqconfg and its peer in an 80 x 25 pseudo-terminal on a demo target, then the
// form engine with no terminal; one Markdown table on standard output, progress on standard
// error. Figures only: nothing here passes or fails.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/engine.h"
#include "bench/image.h"
#include "bench/save.h"
#include "bench/subject.h"
#include "bench/table.h"

// Measures two programs side by side and then the form engine and the save on their own. main
// makes a temporary directory, builds one Subject for each program and keeps a TerminalFigures for
// each, whose ok() is asked before most stages so that one program can drop out while the other
// goes on. The stages run in order: start-ups in throwaway sessions, keys in one session that
// stays open, idle waiting and peak memory in that same session, then the engine and the saves.
// The directory is the working directory of both programs and of the saves, so it is removed last.
extern char** environ;

namespace {

using namespace bench;

constexpr int STARTUP_RUNS = 20;
constexpr int SAVES = 200;
constexpr int IMAGE_RUNS = 50;
constexpr std::chrono::seconds IDLE_TIME{10};
constexpr Millis SCREEN_TIMEOUT{5000};

// Tries each colon-separated piece of PATH in turn. min() turns "no more colons" into the end of
// the string, and the step past it ends the loop: in "/usr/bin:/bin" the pieces start at 0 and 9,
// and the next start, 14, is past the size of 13.
std::string in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = std::min(rest.find(':', at), rest.size());
        const std::string candidate = rest.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    // Found nowhere: the bare name goes on to the peer, whose missing() tests it with access().
    return name;
}

bool make_demo_target(const std::string& tool, const std::string& path) {
    // Copies, because argv wants pointers to writable characters and the parameters are const.
    std::string tool_s = tool, path_s = path;
    char* argv[] = {tool_s.data(), path_s.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, tool_s.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int st = 0;
    // A tool ended by a signal counts as a failure too, as WIFEXITED is false for it.
    return waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

void startup_run(const Subject& subject, TerminalFigures& f) {
    auto s = subject.start();
    if (!settle(
            *s, [&] { return subject.first_screen(*s); }, SCREEN_TIMEOUT)) {
        f.error = "its first screen did not show";
        std::fprintf(stderr, "%s: first screen not shown\n%s", subject.name().c_str(),
                     s->dump().c_str());
        return;
    }
    // The clock stops at the last chunk's arrival, so waiting after it to see whether the screen
    // has settled adds nothing.
    f.startup_ms.push_back(
        std::chrono::duration<double, std::milli>(s->last_arrival() - s->started()).count());
    // Overwritten by each run, so the last one's count stays, while the times pile up.
    f.start_bytes = s->mark();
}

// Hands the session back still running, for the idle stage; null when the first screen did not
// come. drive_keys may set an error and the session is returned all the same, so the caller checks
// both.
std::unique_ptr<PtySession> key_session(const Subject& subject, TerminalFigures& f) {
    auto s = subject.start();
    if (!settle(
            *s, [&] { return subject.first_screen(*s); }, SCREEN_TIMEOUT)) {
        f.error = "its first screen did not show";
        return nullptr;
    }
    subject.drive_keys(*s, f);
    return s;
}

}  // namespace

// An argument names another build of the program to measure in place of this one's.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "bvq-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("bench: mkdtemp");
        return 1;
    }

    auto ours = make_ours(argc > 1 ? argv[1] : BVQ_BINARY, dir);
    auto peer = make_peer(in_path("dialog"), dir);
    TerminalFigures fo, fp;
    fo.error = ours->missing();
    fp.error = peer->missing();
    if (fo.ok() && !make_demo_target(BVQ_DEMO_TOOL, dir + "/bvq.exe")) fo.error = "no demo target";

    std::fprintf(stderr, "bench: %d start-ups each\n", STARTUP_RUNS);
    for (int run = 0; run < STARTUP_RUNS; ++run) {
        // Taken in turn, so that a noisy moment of the machine falls on both.
        if (fo.ok()) startup_run(*ours, fo);
        if (fp.ok()) startup_run(*peer, fp);
    }

    std::fprintf(stderr, "bench: keys\n");
    std::unique_ptr<PtySession> so, sp;
    if (fo.ok()) so = key_session(*ours, fo);
    if (fp.ok()) sp = key_session(*peer, fp);

    std::fprintf(stderr, "bench: %lld s waiting for a key\n", (long long)IDLE_TIME.count());
    std::thread to, tp;
    if (so && fo.ok()) to = std::thread([&] { fo.idle = idle(*so, IDLE_TIME); });
    if (sp && fp.ok()) tp = std::thread([&] { fp.idle = idle(*sp, IDLE_TIME); });
    if (to.joinable()) to.join();
    if (tp.joinable()) tp.join();
    if (so) fo.hwm_kb = sample_process(so->pid()).hwm_kb;
    if (sp) fp.hwm_kb = sample_process(sp->pid()).hwm_kb;
    so.reset();
    sp.reset();

    std::fprintf(stderr, "bench: engine\n");
    const EngineFigures engine = run_engine_benchmark();

    std::fprintf(stderr, "bench: %d saves\n", SAVES);
    const SaveFigures save = fo.ok() ? run_save_benchmark(dir, SAVES) : SaveFigures();

    std::fprintf(stderr, "bench: bvq.exe in a 2 GiB image\n");
    const ImageFigures image =
        run_image_benchmark(dir, BVQ_DEMO_TOOL, argc > 1 ? argv[1] : BVQ_BINARY, IMAGE_RUNS);

    std::fflush(stderr);
    std::printf("\n");
    print_table(fo, fp, engine, stdout);
    if (save.ok)
        std::printf(
            "\nThe save alone (%d saves of a changed drive, each flushed to the disk): "
            "median %.2f ms, 99th percentile %.2f ms; without its journal %.2f ms and "
            "%.2f ms.\n",
            save.saves, save.median_ms, save.p99_ms, save.unguarded_median_ms,
            save.unguarded_p99_ms);
    if (image.ok())
        std::printf(
            "\nbvq.exe (%llu bytes) opened and read, median of %d: as a plain file in %u reads, "
            "%.3f ms; in a 2 GiB FAT32 image %llu bytes more to find it, %u reads, %.3f ms; in "
            "the same as a dynamic VHD %llu bytes more, %u reads, %.3f ms.\n",
            image.plain.bytes_read, image.runs, image.plain.calls, image.plain.median_ms,
            image.raw.open_bytes, image.raw.calls, image.raw.median_ms, image.vhd.open_bytes,
            image.vhd.calls, image.vhd.median_ms);
    if (image.ok() && image.print_plain.median_ms > 0)
        std::printf(
            "\nbvqconfg --print, start to end, median of %d: -C FOLDER %.2f ms, %llu bytes read "
            "(the program's libraries included); -C large.img::GAMES (2 GiB, FAT32) %.2f ms, "
            "%llu bytes; -C large.vhd::GAMES (dynamic VHD) %.2f ms, %llu bytes.\n",
            image.runs, image.print_plain.median_ms, image.print_plain.bytes_read,
            image.print_raw.median_ms, image.print_raw.bytes_read, image.print_vhd.median_ms,
            image.print_vhd.bytes_read);
    if (!image.ok())
        std::printf("\nbvq.exe in a disk image: not measured, %s.\n", image.error.c_str());
    std::printf("\n%s %dx%d, TERM=%s, output quiet after %lld µs; medians of noisy runs.\n",
                "Pseudo-terminal", 80, 25, TERM_TYPE, (long long)QUIET.count());

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
