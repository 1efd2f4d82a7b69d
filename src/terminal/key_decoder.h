// Terminal input bytes to PC key codes, read key by key and kept between
// reads while a sequence is still arriving. Pure: no terminal needed, so it is
// tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_sequences.h"

namespace terminal {

// What the front of the input decodes to: a key with its PC code, the start
// of a sequence still arriving, bytes dropped, a string, or a reply.
struct Decoded {
    Kind kind = Kind::INCOMPLETE;
    size_t used = 0;               // bytes taken, all but INCOMPLETE
    uint16_t key = 0;              // KEY: the PC key code
    std::optional<uint8_t> locks;  // lock bits (pc::SHIFT_LOCKS) a report carried
    Reply reply = Reply::NONE;     // REPLY: which
    int kitty_flags = 0;           // REPLY KITTY_FLAGS: the flags in force
    uint32_t colour = 0;           // REPLY CURSOR_COLOUR: the cursor's, 0xRRGGBB
};

// Decode one key from in; complete and strings as for read_key. A key the PC
// has no code for is dropped.
Decoded decode_key(std::string_view in, bool complete, bool strings = false);

// Keeps the bytes of a sequence that has not fully arrived between reads.
class KeyDecoder {
public:
    // Take newly read bytes; every key, reply or report of locks they
    // complete goes to keys.
    void feed(std::string_view bytes, std::vector<Decoded>& keys);
    // No more bytes came in time: resolve whatever is still held.
    void flush(std::vector<Decoded>& keys);
    // Bytes are held, waiting for the rest of a sequence.
    bool pending() const { return !held_.empty(); }
    // Whether ESC P, ESC X, ESC ^ and ESC _ start strings (a reply is awaited)
    // or are Alt with a key.
    void allow_strings(bool on) { strings_ = on; }

private:
    void run(bool complete, std::vector<Decoded>& keys);
    std::string held_;
    bool strings_ = false;
};

}  // namespace terminal
