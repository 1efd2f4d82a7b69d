// The key decoder: terminal byte sequences to PC key codes, whole and in pieces.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "terminal/key_decoder.h"

using terminal::Decoded;
using terminal::KeyDecoder;

namespace {

// Every key the bytes give once no more bytes are coming.
std::vector<uint16_t> keys_of(const std::string& bytes) {
    KeyDecoder d;
    std::vector<Decoded> out;
    // Feeding appends whatever is already certain to out and keeps an unfinished sequence inside
    // the decoder.
    d.feed(bytes, out);
    // Stands for the pause after the last byte: what is still held must now become keys or be
    // dropped.
    d.flush(out);
    std::vector<uint16_t> keys;
    // Replies and lock changes come out as entries with key 0; they are not keystrokes and are
    // left out.
    for (const Decoded& k : out)
        if (k.key) keys.push_back(k.key);
    return keys;
}

// The same bytes arriving one at a time, with no pause long enough to time out.
std::vector<uint16_t> keys_of_bytewise(const std::string& bytes) {
    KeyDecoder d;
    std::vector<Decoded> out;
    // A string of length one is built from the character, so that a NUL byte is fed too instead of
    // ending the text.
    for (char c : bytes) d.feed(std::string(1, c), out);
    // Flushed only once, at the end. A flush between the bytes would break each sequence into its
    // Esc and the rest.
    d.flush(out);
    std::vector<uint16_t> keys;
    for (const Decoded& k : out)
        if (k.key) keys.push_back(k.key);
    return keys;
}

// The bytes are a std::string because some cases contain NUL. An empty key list means that the
// input must vanish without a trace.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
};

// Kept apart from the text that follows, since a hex escape takes in every hex digit after it: Esc
// and "a" in one literal would be read as a single number. It must stand before CASES, whose
// entries are built from it.
const std::string E = "\x1b";

// The PC's codes: characters as themselves, extended keys as 0x100 + scan code.
const std::vector<Case> CASES = {
    // Characters and the control keys.
    {"printable ASCII", "aZ1 ~", {'a', 'Z', '1', ' ', '~'}},
    {"Enter as CR; Ctrl+J (LF) is the character", "\r\n", {0x0D, 0x0A}},
    {"Backspace as DEL and as BS", "\x7f\x08", {0x08, 0x08}},
    {"Tab", "\t", {0x09}},
    {"Ctrl+letters stay control codes", "\x01\x11\x1a", {0x01, 0x11, 0x1A}},
    {"Ctrl+S is F10, as a byte and as a kitty report", "\x13" + E + "[115;5u", {0x144, 0x144}},
    {"Ctrl+@ and Ctrl+Space (NUL) are the PC's extended key", std::string(2, '\0'), {0x103, 0x103}},
    // Cursor keys, CSI and SS3 forms.
    {"arrows CSI", E + "[A" + E + "[B" + E + "[C" + E + "[D", {0x148, 0x150, 0x14D, 0x14B}},
    {"arrows SS3", E + "OA" + E + "OB" + E + "OC" + E + "OD", {0x148, 0x150, 0x14D, 0x14B}},
    {"Home and End, every form",
     E + "[H" + E + "[F" + E + "OH" + E + "OF" + E + "[1~" + E + "[4~" + E + "[7~" + E + "[8~",
     {0x147, 0x14F, 0x147, 0x14F, 0x147, 0x14F, 0x147, 0x14F}},
    {"Ctrl+Home and Ctrl+End, xterm and rxvt",
     E + "[1;5H" + E + "[1;5F" + E + "[7^" + E + "[8^",
     {0x177, 0x175, 0x177, 0x175}},
    {"Ins Del PgUp PgDn",
     E + "[2~" + E + "[3~" + E + "[5~" + E + "[6~",
     {0x152, 0x153, 0x149, 0x151}},
    {"Shift+Tab", E + "[Z", {0x10F}},
    {"Shift+Tab from the Linux console's keymaps", E + "\t", {0x10F}},
    // Function keys.
    {"F1-F4 SS3", E + "OP" + E + "OQ" + E + "OR" + E + "OS", {0x13B, 0x13C, 0x13D, 0x13E}},
    {"F1-F4 CSI tilde",
     E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~",
     {0x13B, 0x13C, 0x13D, 0x13E}},
    {"F1-F5 Linux console",
     E + "[[A" + E + "[[B" + E + "[[C" + E + "[[D" + E + "[[E",
     {0x13B, 0x13C, 0x13D, 0x13E, 0x13F}},
    {"F5-F12 skip 16 and 22",
     E + "[15~" + E + "[17~" + E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~" + E + "[23~" + E +
         "[24~",
     {0x13F, 0x140, 0x141, 0x142, 0x143, 0x144, 0x185, 0x186}},
    // Modifiers as xterm's parameters.
    {"Shift, Ctrl, Alt with F1", E + "[1;2P" + E + "[1;5P" + E + "[1;3P", {0x154, 0x15E, 0x168}},
    {"Shift, Ctrl, Alt with F10",
     E + "[21;2~" + E + "[21;5~" + E + "[21;3~",
     {0x15D, 0x167, 0x171}},
    {"Shift, Ctrl, Alt with F11 and F12",
     E + "[23;2~" + E + "[24;2~" + E + "[23;5~" + E + "[24;5~" + E + "[23;3~" + E + "[24;3~",
     {0x187, 0x188, 0x189, 0x18A, 0x18B, 0x18C}},
    {"Ctrl with Left, Right, PgUp, PgDn",
     E + "[1;5D" + E + "[1;5C" + E + "[5;5~" + E + "[6;5~",
     {0x173, 0x174, 0x184, 0x176}},
    {"older xterm modifier in SS3", E + "O5P" + E + "O2R", {0x15E, 0x156}},
    {"older VTE's SS3 with CSI's parameters",
     E + "O1;2P" + E + "O1;5R" + E + "O1;3A",
     {0x154, 0x160, 0x198}},
    {"unknown SS3 with parameters, whole", E + "O1;2z" + E + "O5~" + "x", {'x'}},
    {"Shift alone leaves cursor keys as they are", E + "[1;2A" + E + "[1;2H", {0x148, 0x147}},
    {"Alt wins over Ctrl", E + "[1;7P", {0x168}},
    {"rxvt shifted keys", E + "[2$" + E + "[7$", {0x152, 0x147}},
    {"rxvt Ctrl+F1", E + "[11^", {0x15E}},
    {"rxvt F13 as Shift+F3", E + "[25~", {0x156}},
    {"rxvt Alt in front of a sequence", E + E + "[A", {0x198}},
    // Alt+key as Esc prefix.
    {"Alt+letters", E + "a" + E + "A" + E + "z" + E + "m", {0x11E, 0x11E, 0x12C, 0x132}},
    {"Alt+digits", E + "1" + E + "9" + E + "0", {0x178, 0x180, 0x181}},
    {"Alt+punctuation", E + "-" + E + "=" + E + ",", {0x182, 0x183, 0x133}},
    {"Alt+Backspace, Alt+Enter", E + "\x7f" + E + "\r", {0x10E, 0x11C}},
    // Unknown sequences and reports vanish whole.
    {"device attributes report", "a" + E + "[?64;1;2c" + "b", {'a', 'b'}},
    {"bracketed paste markers", E + "[200~x" + E + "[201~", {'x'}},
    {"SGR mouse report", E + "[<0;10;5M" + "q", {'q'}},
    {"cursor position report", E + "[12;40R" + "r", {'r'}},
    {"unknown CSI final", E + "[99X" + E + "[3;3;3z" + "s", {'s'}},
    {"unknown tilde number", E + "[99~" + "t", {'t'}},
    {"OSC ended by BEL", E + "]11;rgb:0000/0000/0000\x07" + "u", {'u'}},
    {"OSC ended by ST", E + "]10;rgb:ffff/ffff/ffff" + E + "\\" + "v", {'v'}},
    {"the cursor colour's answer", E + "]12;rgb:aaaa/aaaa/aaaa" + E + "\\" + "w", {'w'}},
    {"the cursor colour's answer as urxvt ends it, then the device attributes",
     E + "]12;rgb:cdcd/0000/0000" + E + E + "[?1;2c" + "x",
     {'x'}},
    {"Linux console unknown", E + "[[Z" + "y", {'y'}},
    {"long unknown CSI", E + "[" + std::string(200, '1') + "x" + "y", {'y'}},
    {"kitty query answer", E + "[?1u" + "z", {'z'}},
    // kitty keyboard protocol reports.
    {"kitty Esc, Enter, Tab, Backspace",
     E + "[27u" + E + "[13u" + E + "[9u" + E + "[127u",
     {0x1B, 0x0D, 0x09, 0x08}},
    {"kitty Ctrl+a and Alt+a", E + "[97;5u" + E + "[97;3u", {0x01, 0x11E}},
    {"kitty associated text",
     E + "[49;2;33u" + E + "[233;1;233u" + E + "[8364;1;8364u",
     {'!', 0x82}},
    {"kitty key release", E + "[97;1:3u", {}},
    {"kitty Ctrl+Space is the PC's Ctrl+@", E + "[32;5u", {0x103}},
    {"kitty keypad digit and arrow", E + "[57400u" + E + "[57419u", {'1', 0x148}},
    // UTF-8 characters to code page 437.
    {"accented letters", "\xc3\xa9\xc3\x87\xc3\xbc", {0x82, 0x80, 0x81}},
    {"one half, pound, sharp s", "\xc2\xbd\xc2\xa3\xc3\x9f", {0xAB, 0x9C, 0xE1}},
    {"box drawing", "\xe2\x94\x80\xe2\x95\x94\xe2\x96\x88", {0xC4, 0xC9, 0xDB}},
    {"no-break space", "\xc2\xa0", {0xFF}},
    {"characters the PC lacks are dropped",
     "\xe2\x82\xac"
     "a\xf0\x9f\x98\x80"
     "b",
     {'a', 'b'}},
    {"pictures of control codes do not type controls",
     "\xe2\x98\xba\xe2\x99\xaa"
     "c",
     {'c'}},
    {"invalid bytes are dropped",
     "\xff\x80"
     "d\xc3"
     "e",
     {'d', 'e'}},
    {"overlong encoding is dropped",
     "\xc0\xaf\xe0\x80\xaf"
     "f",
     {'f'}},
};

TEST(KeyDecoder, SequencesGiveTheirPcCodes) {
    // The modifier parameter is 1 plus the sum of Shift 1, Alt 2 and Ctrl 4. So "[1;5P" is 1 + 4,
    // Ctrl+F1, giving 0x15E, and "[1;7P" is 1 + 2 + 4, where Alt wins over Ctrl and gives 0x168.
    for (const Case& c : CASES) EXPECT_EQ(keys_of(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, BytesArrivingOneByOneGiveTheSameKeys) {
    // Differs from the test above where a prefix has a meaning of its own: after Esc and "["
    // alone, the decoder must wait and not report Alt+[.
    for (const Case& c : CASES) EXPECT_EQ(keys_of_bytewise(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, AllSequencesBackToBackSplitAnywhere) {
    // Joining the cases works only while each of them ends with a finished sequence. One that
    // ended in a lone Esc would take the start of the next case with it and change the expected
    // keys.
    std::string all;
    std::vector<uint16_t> expected;
    for (const Case& c : CASES) {
        all += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    // Both ends are included, so an empty first piece and an empty second piece are tried as well.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        KeyDecoder d;
        std::vector<Decoded> out;
        d.feed(all.substr(0, cut), out);
        d.feed(all.substr(cut), out);
        d.flush(out);
        std::vector<uint16_t> keys;
        for (const Decoded& k : out)
            if (k.key) keys.push_back(k.key);
        // Stops at the first bad cut, as its neighbours would probably fail for the same reason.
        ASSERT_EQ(keys, expected) << "cut at byte " << cut;
    }
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
    KeyDecoder d;
    std::vector<Decoded> out;
    d.feed(E, out);
    // Esc alone is ambiguous, being a key and also the start of most sequences, so nothing may be
    // reported yet.
    EXPECT_TRUE(out.empty());
    // This is how a caller learns that it has to time the pause and then flush.
    EXPECT_TRUE(d.pending());
    d.flush(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, 0x1B);
    EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, EscFollowedInTimeBecomesPartOfTheSequence) {
    KeyDecoder d;
    std::vector<Decoded> out;
    d.feed(E, out);
    d.feed("[", out);
    d.feed("A", out);
    // Three feeds give one entry: the Esc held from the first has been used up and does not appear
    // as a key of its own.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, 0x148);
    EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, TimeoutResolvesPartialInput) {
    // The held bytes must give nothing when fed and exactly these keys at the timeout. A prefix
    // that is also an Alt combination turns into that key, while a sequence already carrying
    // parameters is dropped.
    struct Partial {
        const char* what;
        std::string held;
        std::vector<uint16_t> at_timeout;
    };
    const std::vector<Partial> partials = {
        {"two Esc presses", E + E, {0x1B, 0x1B}},
        {"Alt+[", E + "[", {0x11A}},
        {"Alt+O", E + "O", {0x118}},
        {"cut-off CSI is dropped", E + "[1;5", {}},
        {"cut-off OSC is dropped", E + "]11;rgb:00", {}},
        {"cut-off UTF-8 is dropped", "\xe2\x94", {}},
    };
    for (const Partial& p : partials) {
        KeyDecoder d;
        std::vector<Decoded> out;
        d.feed(p.held, out);
        // An entry here would mean that the decoder settled before the timeout.
        EXPECT_TRUE(out.empty()) << p.what;
        d.flush(out);
        std::vector<uint16_t> keys;
        for (const Decoded& k : out) {
            // Every entry is examined, without leaving out key 0 as the helpers do, so a dropped
            // sequence must produce no entry at all.
            EXPECT_EQ(k.kind, terminal::Kind::KEY) << p.what;
            keys.push_back(k.key);
        }
        EXPECT_EQ(keys, p.at_timeout) << p.what;
        // What comes after the timeout starts afresh.
        d.feed("A", out);
        // back() needs an element, and the dropped cases have none until this key arrives.
        ASSERT_FALSE(out.empty()) << p.what;
        EXPECT_EQ(out.back().key, 'A') << p.what;
    }
}

TEST(KeyDecoder, KittyReportsCarryLockStates) {
    // A key of 0 marks a report that only tells the lock states. The locks are those that hold
    // after the report.
    struct Report {
        std::string bytes;
        uint16_t key;
        int locks;
    };
    // Caps lock adds 64 and num lock 128 to the modifier parameter, again on top of 1. So 65 is
    // caps lock alone and types 'A'; 66 adds Shift and gives 'a'. For the caps lock key itself,
    // 193 is 1 + 64 + 128, both on before the press, so only num lock remains.
    const std::vector<Report> reports = {
        {E + "[97;65u", 'A', pc::SHIFT_CAPS},  // caps lock types capitals
        {E + "[97;66u", 'a', pc::SHIFT_CAPS},  // and Shift undoes it
        {E + "[13;129u", 0x0D, pc::SHIFT_NUM},
        {E + "[97u", 'a', 0},  // no modifiers given: no lock on
        // A lock key's own press carries the state before it: the decoder toggles it.
        {E + "[57358u", 0, pc::SHIFT_CAPS},
        {E + "[57358;193u", 0, pc::SHIFT_NUM},
        {E + "[57360;129u", 0, 0},
        {E + "[57360;193u", 0, pc::SHIFT_CAPS},
        {E + "[57358;1:3u", 0, 0},  // its release carries the state after
        {E + "[1;129A", 0x148, pc::SHIFT_NUM},
    };
    for (const Report& r : reports) {
        // The second argument says that no more bytes will come.
        const Decoded d = terminal::decode_key(r.bytes, true);
        // Each report must be consumed whole, or its tail would be typed as characters.
        EXPECT_EQ(d.used, r.bytes.size());
        // The Esc is cut from the message, so that it does not disturb the terminal that shows it.
        EXPECT_EQ(d.key, r.key) << r.bytes.substr(1);
        // Compared as an optional, because "no lock is on" (0) and "nothing known about the locks"
        // (empty) are different answers.
        EXPECT_EQ(d.locks, std::optional<uint8_t>(uint8_t(r.locks))) << r.bytes.substr(1);
    }
    // A plain arrow carries no modifiers, so it must not claim that the locks are off.
    EXPECT_FALSE(terminal::decode_key(E + "[A", true).locks.has_value());
    // Flags of 0 are still an answer and must be told apart from no reply.
    for (int flags : {9, 0}) {
        const Decoded d = terminal::decode_key(E + "[?" + std::to_string(flags) + "u", true);
        EXPECT_EQ(d.kind, terminal::Kind::REPLY);
        EXPECT_EQ(d.reply, terminal::Reply::KITTY_FLAGS);
        EXPECT_EQ(d.kitty_flags, flags);
    }
}

TEST(KeyDecoder, NeedsMoreBytesOnlyWhileASequenceCanStillComplete) {
    using terminal::Kind;
    // With false, more bytes may follow, so an unfinished sequence is reported as such instead of
    // being resolved.
    EXPECT_EQ(terminal::decode_key(E + "[1;5", false).kind, Kind::INCOMPLETE);
    EXPECT_EQ(terminal::decode_key("\xe2\x94", false).kind, Kind::INCOMPLETE);
    EXPECT_EQ(terminal::decode_key(E + "]0;title", false).kind, Kind::INCOMPLETE);
    EXPECT_EQ(terminal::decode_key(E + "O1;", false).kind, Kind::INCOMPLETE);
    // A byte that cannot continue the sequence ends it at once.
    EXPECT_EQ(terminal::decode_key(E + "[1\x01", false).used, 3u);
    // The lead byte is given up alone, with 1 byte used, so the "a" behind it is still decoded as
    // a key. The literal is split because "a" would otherwise count as another digit of the hex
    // escape.
    EXPECT_EQ(terminal::decode_key("\xe2"
                                   "a",
                                   false)
                  .used,
              1u);
}

// ESC P, ESC X, ESC ^ and ESC _ are what xterm sends for Alt+Shift+P, Alt+Shift+X,
// Alt+^ and Alt+_ with its Esc prefix: keys, unless a reply to the host's query is awaited,
// which may hold such a string. Either way nothing after them is swallowed.
TEST(KeyDecoder, StringIntroducersAreAltKeysUnlessAReplyIsAwaited) {
    // The second list holds the keys expected while a reply is awaited. Left empty, it means that
    // the case has no such expectation.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys, awaiting;
    };
    const uint16_t ALT_P = 0x119, ALT_X = 0x12D, ALT_6 = 0x17D, ALT_MINUS = 0x182,
                   ALT_BACKSLASH = 0x12B;
    const std::vector<Case> cases = {
        {"Alt+Shift+P, a, Esc", E + "Pa" + E, {ALT_P, 'a', 0x1B}, {}},
        {"Alt+Shift+X, Enter", E + "X\r", {ALT_X, 0x0D}, {}},
        {"Alt+^ and Alt+_ as the keys they are on, then b",
         E + "^" + E + "_b",
         {ALT_6, ALT_MINUS, 'b'},
         {}},
        {"a DCS reply",
         E + "P1$r0m" + E + "\\" + "w",
         {ALT_P, '1', '$', 'r', '0', 'm', ALT_BACKSLASH, 'w'},
         {'w'}},
        {"an APC reply",
         E + "_Gi=1;OK" + E + "\\" + "x",
         {ALT_MINUS, 'G', 'i', '=', '1', ';', 'O', 'K', ALT_BACKSLASH, 'x'},
         {'x'}},
    };
    for (const Case& c : cases) {
        for (bool awaiting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (awaiting ? ", a reply awaited" : ""));
            KeyDecoder d;
            // Set before the feed, since it decides how the decoder takes Esc P as it arrives.
            d.allow_strings(awaiting);
            std::vector<Decoded> out;
            d.feed(c.bytes, out);
            d.flush(out);
            std::vector<uint16_t> keys;
            // Replies are filtered by kind, so what remains is only what the user would have
            // typed.
            for (const Decoded& k : out)
                if (k.kind == terminal::Kind::KEY) keys.push_back(k.key);
            if (awaiting && c.awaiting.empty()) continue;  // no string: the same as without
            EXPECT_EQ(keys, awaiting ? c.awaiting : c.keys);
        }
    }
    // The device attributes, the last reply, end the wait at once.
    KeyDecoder d;
    d.allow_strings(true);
    std::vector<Decoded> out;
    // All in one feed, so the wait has to end between two sequences of the same input. Were it
    // still on, Esc P would open a string, "q" would be held in it, and only the two replies would
    // come out.
    d.feed(E + "[?1u" + E + "[?62;22c" + E + "Pq", out);
    // The entries are indexed below, so a shorter result has to stop the test here.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].reply, terminal::Reply::KITTY_FLAGS);
    EXPECT_EQ(out[1].reply, terminal::Reply::DEVICE_ATTRIBUTES);
    EXPECT_EQ(out[2].key, ALT_P);
    EXPECT_EQ(out[3].key, 'q');
}

// The answer to the host's question for the cursor's colour, however the terminal ends it
// and writes the colour; strings that are no such answer are taken whole, as any string.
TEST(KeyDecoder, TheCursorColoursAnswerIsAReplyNeverKeys) {
    struct Case {
        std::string bytes;
        bool answer;
        uint32_t colour;
    };
    const std::vector<Case> cases = {
        {E + "]12;rgb:aaaa/aaaa/aaaa" + E + "\\", true, 0xAAAAAA},
        {E + "]12;rgb:1234/5678/9abc\x07", true, 0x12569A},
        {E + "]12;rgb:cc/00/FF" + E + "\\", true, 0xCC00FF},
        {E + "]12;rgb:f/0/8" + E + "\\", true, 0xFF0088},
        {E + "]12;rgb:fff/800/000" + E + "\\", true, 0xFF8000},
        {E + "]12;#a0b0c0" + E + "\\", true, 0xA0B0C0},
        {E + "]12;#fa0" + E + "\\", true, 0xFFAA00},
        {E + "]12;rgb:12345/0/0" + E + "\\", false, 0},
        {E + "]12;rgb:zz/00/00" + E + "\\", false, 0},
        {E + "]12;rgb:00/00" + E + "\\", false, 0},
        {E + "]12;?" + E + "\\", false, 0},
        {E + "]11;rgb:aaaa/aaaa/aaaa" + E + "\\", false, 0},  // the background's
        {E + "]112" + E + "\\", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(1));
        const Decoded d = terminal::decode_key(c.bytes, true);
        EXPECT_EQ(d.used, c.bytes.size());
        EXPECT_EQ(d.kind, c.answer ? terminal::Kind::REPLY : terminal::Kind::STRING);
        EXPECT_EQ(d.reply, c.answer ? terminal::Reply::CURSOR_COLOUR : terminal::Reply::NONE);
        EXPECT_EQ(d.colour, c.colour);
    }
    // With keys typed before and after it in one read, and cut anywhere: the keys, and
    // the colour once.
    const std::string read = "a" + E + "]12;rgb:aaaa/bbbb/cccc" + E + E + "[?1;2c" + "b";
    for (size_t cut = 0; cut <= read.size(); ++cut) {
        KeyDecoder d;
        d.allow_strings(true);
        std::vector<Decoded> out;
        d.feed(read.substr(0, cut), out);
        d.feed(read.substr(cut), out);
        std::vector<uint16_t> keys;
        std::vector<uint32_t> colours;
        for (const Decoded& k : out) {
            if (k.kind == terminal::Kind::KEY) keys.push_back(k.key);
            if (k.reply == terminal::Reply::CURSOR_COLOUR) colours.push_back(k.colour);
        }
        EXPECT_EQ(keys, (std::vector<uint16_t>{'a', 'b'})) << "cut at " << cut;
        EXPECT_EQ(colours, std::vector<uint32_t>{0xAABBCC}) << "cut at " << cut;
    }
}

// A key the PC has no code for (kitty's F13 and keypad centre, the centre key with Num Lock
// off) is dropped whole: no key with code 0 ever reaches the PC's keyboard buffer.
TEST(KeyDecoder, AKeyWithoutAPcCodeIsDroppedNotGiven) {
    for (const std::string& bytes :
         {E + "[57376u", E + "[57427u", E + "[E", E + "OE", E + "[1;5E"}) {
        SCOPED_TRACE(bytes.substr(1));
        const Decoded d = terminal::decode_key(bytes, true);
        EXPECT_EQ(d.kind, terminal::Kind::DROPPED);
        EXPECT_EQ(d.used, bytes.size());
        KeyDecoder decoder;
        std::vector<Decoded> out;
        decoder.feed(bytes + "z", out);
        // Only the z is a key (a kitty report still gives its lock states).
        std::vector<uint16_t> keys;
        for (const Decoded& k : out)
            if (k.kind == terminal::Kind::KEY) keys.push_back(k.key);
        EXPECT_EQ(keys, std::vector<uint16_t>{'z'});
    }
}

}  // namespace
