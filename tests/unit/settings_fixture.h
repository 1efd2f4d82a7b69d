// Settings test support: a fresh directory per test, made target files, runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "settings/settings.h"
#include "support/scripted_host.h"

namespace settings_test {

// The save of what target_settings holds over what the load read, as
// save_settings makes it.
inline target::FileResult save_target_settings(bool overwrite) {
    uint8_t wanted[settings::TARGET_BYTES];
    settings::settings_to_bytes(wanted);
    return target::write_target(settings::loaded_target, wanted, overwrite);
}

// Where the target program keeps its settings.
constexpr uint32_t OFF_DRIVE = 0xBEB0;
constexpr uint32_t OFF_LINES = 0x0247;
constexpr uint32_t OFF_AUTO = 0x024E;
constexpr uint32_t OFF_SPACING = 0x0254;
constexpr uint32_t OFF_CATALOG = 0xDC99;
constexpr uint32_t OFF_LEVEL[4] = {0xDC29, 0xDC45, 0xDC61, 0xDC7D};
constexpr uint32_t CATALOG_WIDTH = 9;
constexpr uint32_t LEVEL_WIDTH = 28;
constexpr uint32_t SETTINGS_END = OFF_CATALOG + CATALOG_WIDTH;

struct Place {
    uint32_t offset, width;
};
// Every byte that a save may change: 1 + 2 + 1 + 1 + 9 + 4 * 28 = 126.
inline std::vector<Place> setting_places() {
    return {{OFF_DRIVE, 1},
            {OFF_LINES, 2},
            {OFF_AUTO, 1},
            {OFF_SPACING, 1},
            {OFF_CATALOG, CATALOG_WIDTH},
            {OFF_LEVEL[0], LEVEL_WIDTH},
            {OFF_LEVEL[1], LEVEL_WIDTH},
            {OFF_LEVEL[2], LEVEL_WIDTH},
            {OFF_LEVEL[3], LEVEL_WIDTH}};
}

inline bool is_setting_byte(size_t i) {
    for (const Place& p : setting_places())
        if (i >= p.offset && i < p.offset + p.width) return true;
    return false;
}

// A made-up program file: filler bytes that differ from their neighbours
// and hold no NUL, with valid settings placed over them.
struct TargetImage {
    std::vector<uint8_t> bytes;

    explicit TargetImage(size_t length = 0x10000) : bytes(length) {
        for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(0x21 + (i * 37 + (i >> 8)) % 0xDE);
        drive('C').lines(66).auto_label(0).spacing(1).catalog("CATALOG");
        level(0, "Public").level(1, "Internal").level(2, "Secret").level(3, "Top Secret");
    }
    TargetImage& put(uint32_t offset, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) {
            if (offset < bytes.size()) bytes[offset] = v;
            ++offset;
        }
        return *this;
    }
    // The text, its NUL, and zeros to the end of the width.
    TargetImage& text(uint32_t offset, uint32_t width, const std::string& s) {
        for (uint32_t k = 0; k < width && offset + k < bytes.size(); ++k)
            bytes[offset + k] = k < s.size() ? uint8_t(s[k]) : 0;
        return *this;
    }
    TargetImage& drive(uint8_t v) { return put(OFF_DRIVE, {v}); }
    TargetImage& lines(int16_t v) {
        return put(OFF_LINES, {uint8_t(uint16_t(v) & 0xFF), uint8_t(uint16_t(v) >> 8)});
    }
    TargetImage& auto_label(uint8_t v) { return put(OFF_AUTO, {v}); }
    TargetImage& spacing(uint8_t v) { return put(OFF_SPACING, {v}); }
    TargetImage& catalog(const std::string& s) { return text(OFF_CATALOG, CATALOG_WIDTH, s); }
    TargetImage& level(int i, const std::string& s) { return text(OFF_LEVEL[i], LEVEL_WIDTH, s); }

    std::vector<uint8_t> at(uint32_t offset, uint32_t width) const {
        return {bytes.begin() + offset, bytes.begin() + offset + width};
    }
    void write(const char* path = "bvq.exe") const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }
};

inline std::vector<uint8_t> file_bytes(const char* path = "bvq.exe") {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

inline std::vector<uint8_t> bytes_of(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// A field's text as the end of an editing pass leaves it: the cells, blanks
// for the rest, then the NUL.
inline std::string padded(const std::string& s, size_t cells) {
    return s + std::string(cells - s.size(), ' ');
}

// A fresh PC, a fresh program state and a fresh, empty working directory.
template <typename Host = support::ScriptedHost>
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pc::machine().reset(&host);
        settings::reset_program_state();
        old_dir_ = std::filesystem::current_path();
        // A name of its own, made with the standard library alone: the suite
        // runs on Windows too.
        std::random_device random;
        for (int tries = 0;; ++tries) {
            ASSERT_LT(tries, 100) << "no fresh working directory";
            dir_ = std::filesystem::temp_directory_path() /
                   ("bvq-settings-" + std::to_string(random()) + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(dir_, ec)) break;
        }
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);  // never follows the symlinks tests made
        pc::machine().reset(nullptr);
    }

    // Runs f; returns the exit status it ended the program with, or -1 when it
    // returned without ending it.
    template <typename F>
    int exit_status_of(F&& f) {
        try {
            f();
        } catch (const support::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    // The whole program as main runs it: its result, or the status it ended with.
    int run_program() {
        try {
            return settings::program_main();
        } catch (const support::ProgramExit& e) {
            return e.status;
        }
    }

    Host host;

private:
    std::filesystem::path old_dir_, dir_;
};

using SettingsTest = SettingsFixture<>;

inline std::string row(int r) {
    return support::trimmed(support::row_text(r));
}

}  // namespace settings_test
