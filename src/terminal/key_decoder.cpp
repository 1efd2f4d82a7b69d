// Keys read from the terminal's bytes and given their PC codes, the bytes of
// a sequence still arriving held between reads.
#include "terminal/key_decoder.h"

#include "terminal/key_sequences.h"
#include "host/pc_key_codes.h"

namespace terminal {

Decoded decode_key(std::string_view in, bool complete) {
    const KeyEvent k = read_key(in, complete);
    Decoded d;
    d.used = k.used;
    d.key = host::pc_code(k);
    d.locks = k.locks;
    d.kitty_flags = k.kitty_flags;
    return d;
}

void KeyDecoder::run(bool complete, std::vector<Decoded>& keys) {
    size_t at = 0;
    while (at < held_.size()) {
        const Decoded d = decode_key(std::string_view(held_).substr(at), complete);
        if (d.used == 0) break;
        at += d.used;
        if (d.key != 0 || d.locks >= 0 || d.kitty_flags >= 0) keys.push_back(d);
    }
    held_.erase(0, at);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Decoded>& keys) {
    held_.append(bytes);
    run(false, keys);
}

void KeyDecoder::flush(std::vector<Decoded>& keys) {
    run(true, keys);
}

}  // namespace terminal
