// Keys read from the terminal's bytes and given their PC codes, the bytes of
// a sequence still arriving held between reads.
#include "terminal/key_decoder.h"

#include "host/pc_key_codes.h"

namespace terminal {

Decoded decode_key(std::string_view in, bool complete, bool strings) {
    const KeyEvent k = read_key(in, complete, strings);
    Decoded d;
    d.kind = k.kind;
    d.used = k.used;
    d.locks = k.locks;
    d.reply = k.reply;
    d.kitty_flags = k.kitty_flags;
    d.colour = k.colour;
    if (k.kind == Kind::KEY) {
        d.key = host::pc_code(k);
        if (d.key == 0) d.kind = Kind::DROPPED;
    }
    return d;
}

void KeyDecoder::run(bool complete, std::vector<Decoded>& keys) {
    size_t at = 0;
    while (at < held_.size()) {
        const Decoded d = decode_key(std::string_view(held_).substr(at), complete, strings_);
        if (d.kind == Kind::INCOMPLETE) break;
        at += d.used;
        // The device attributes come last of the replies awaited.
        if (d.reply == Reply::DEVICE_ATTRIBUTES) strings_ = false;
        if (d.kind == Kind::KEY || d.kind == Kind::REPLY || d.locks) keys.push_back(d);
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
