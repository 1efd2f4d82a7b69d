// Terminal input bytes to PC key codes, read key by key and kept between
// reads while a sequence is still arriving. Pure: no terminal needed, so it is
// tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// What the front of the input decodes to.
struct Decoded {
    size_t used = 0;       // bytes taken; 0 means more bytes are needed to tell
    uint16_t key = 0;      // the PC key code; 0 when the bytes mean no key
    int locks = -1;        // lock bits (pc::SHIFT_LOCKS) a report carried; -1 none
    int kitty_flags = -1;  // the answer to a keyboard protocol query; -1 none
};

// Decode one key from in; complete as for read_key.
Decoded decode_key(std::string_view in, bool complete);

// Keeps the bytes of a sequence that has not fully arrived between reads.
class KeyDecoder {
public:
    // Take newly read bytes; every key they complete goes to keys.
    void feed(std::string_view bytes, std::vector<Decoded>& keys);
    // No more bytes came in time: resolve whatever is still held.
    void flush(std::vector<Decoded>& keys);
    // Bytes are held, waiting for the rest of a sequence.
    bool pending() const { return !held_.empty(); }

private:
    void run(bool complete, std::vector<Decoded>& keys);
    std::string held_;
};

}  // namespace terminal
