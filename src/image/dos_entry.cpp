// What DOS writes into a file's directory entry when a file written to is
// closed: the write time and date from the local clock, and the archive bit.
#include <ctime>

#include "image/image.h"

namespace image {

namespace {

constexpr size_t WRITE_TIME_AT = 22;
constexpr size_t WRITE_DATE_AT = 24;
constexpr size_t ATTRIBUTES_AT = 11;
constexpr int FIRST_YEAR = 1980;
constexpr int LAST_YEAR = 2107;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

LocalTime local_time_now() {
    const std::time_t now = std::time(nullptr);
    LocalTime t;
    if (const std::tm* tm = std::localtime(&now)) {
        t.year = tm->tm_year + 1900;
        t.month = tm->tm_mon + 1;
        t.day = tm->tm_mday;
        t.hour = tm->tm_hour;
        t.minute = tm->tm_min;
        t.second = tm->tm_sec;
    }
    return t;
}

std::array<uint8_t, ENTRY_SIZE> closed_entry(const DirectoryEntry& entry, const LocalTime& now) {
    LocalTime t = now;
    // A clock outside what DOS can date gives its first or last day.
    if (t.year < FIRST_YEAR) t = LocalTime{};
    if (t.year > LAST_YEAR) t = LocalTime{LAST_YEAR, 12, 31, 23, 59, 58};
    // A leap second is written as the last even second.
    if (t.second > 59) t.second = 59;
    const uint16_t time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
    const uint16_t date = uint16_t((t.year - FIRST_YEAR) << 9 | t.month << 5 | t.day);
    std::array<uint8_t, ENTRY_SIZE> bytes = entry.bytes;
    put16(&bytes[WRITE_TIME_AT], time);
    put16(&bytes[WRITE_DATE_AT], date);
    bytes[ATTRIBUTES_AT] |= ATTR_ARCHIVE;
    return bytes;
}

}  // namespace image
