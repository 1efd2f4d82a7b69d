// A save under a hail of stop signals: whenever a signal is handled, the file
// holds the nine values of one save or of the one before, never a mix.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "settings_fixture.h"

namespace settings_test {
namespace {

// A handler run on the saving thread itself reads the target through a descriptor opened
// beforehand and compares the first bytes of the settings, while a second thread keeps sending
// signals during 40 saves. The handler only records what it saw in these globals, and the test
// judges them once the signals have stopped.
int watch_fd = -1;
std::atomic<int> handled{0};
volatile sig_atomic_t mixed = 0;

// Every setting's first byte holds the letter of the save that wrote it.
extern "C" void look_at_file(int) {
    ++handled;
    uint8_t first = 0;
    for (const Place& p : setting_places()) {
        uint8_t b = 0;
        if (pread(watch_fd, &b, 1, off_t(p.offset)) != 1) return;
        // Zero can mean "none read yet" because the bytes written are the letters Z, A and B.
        if (first == 0) first = b;
        if (b != first) mixed = 1;
    }
}

void fill_settings(char letter) {
    settings::TargetSettings& t = settings::target_settings;
    t.cataloging_drive = uint8_t(letter);
    // Both bytes carry the letter, 'A' giving 0x4141, so the first one matches in either byte
    // order.
    t.lines_per_page = int16_t(letter | (letter << 8));
    t.auto_label = uint8_t(letter);
    t.label_spacing = uint8_t(letter);
    std::memset(t.catalog_filename, letter, sizeof t.catalog_filename - 1);
    for (char* level : t.security_level) std::memset(level, letter, 27);
}

TEST_F(SettingsTest, SignalsDuringASaveNeverSeeSomeValuesNewAndOthersOld) {
    TargetImage image;
    for (const Place& p : setting_places())
        for (uint32_t k = 0; k < p.width; ++k) image.bytes[p.offset + k] = 'Z';
    image.write();
    watch_fd = open("bvq.exe", O_RDONLY);
    ASSERT_GE(watch_fd, 0);

    for (int sig : {SIGTERM, SIGHUP}) {
        struct sigaction sa {};
        sa.sa_handler = look_at_file;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ASSERT_EQ(sigaction(sig, &sa, nullptr), 0);
    }

    const pthread_t saver = pthread_self();
    std::atomic<bool> saving{true};
    std::thread hail([&] {
        for (unsigned n = 0; saving; ++n) {
            pthread_kill(saver, n % 2 ? SIGTERM : SIGHUP);
            std::this_thread::sleep_for(std::chrono::microseconds(5));
        }
    });
    for (int round = 0; round < 40; ++round) {
        fill_settings(round % 2 ? 'B' : 'A');
        ASSERT_EQ(settings_test::save_target_settings(true).status,
                  target::FileStatus::OK);
    }
    saving = false;
    hail.join();

    for (int sig : {SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    close(watch_fd);
    EXPECT_GT(handled, 0);
    EXPECT_EQ(mixed, 0) << "a signal was handled in the middle of a save";
    const std::vector<uint8_t> after = file_bytes();
    for (const Place& p : setting_places()) EXPECT_EQ(after[p.offset], 'B') << p.offset;
}

}  // namespace
}  // namespace settings_test
