// The kitty keyboard protocol: the query asked once, the host's flags pushed once the
// terminal has answered and popped on the way out, and its key reports as PC codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/kitty_keyboard.h"

namespace {

using terminal::kitty::Keyboard;

const std::string QUERY = "\x1b[?u";
const std::string PUSH = "\x1b[>25u";
const std::string POP = "\x1b[<u";

TEST(KittyKeyboard, TheQueryIsAskedOnceAndTheFlagsPushedOnceAnswered) {
    Keyboard k;
    EXPECT_EQ(k.on_enter(), "");  // not known to be there: nothing pushed
    EXPECT_EQ(k.query(), QUERY);
    EXPECT_EQ(k.query(), "");  // once, whatever enters and leaves follow
    EXPECT_EQ(k.on_leave(), "");
    EXPECT_EQ(k.on_enter(), "");
    EXPECT_EQ(k.query(), "");
    EXPECT_FALSE(k.pushed());
    // The answer, in full-screen mode: the flags pushed, once.
    EXPECT_EQ(k.on_answer(true), PUSH);
    EXPECT_TRUE(k.available());
    EXPECT_TRUE(k.pushed());
    EXPECT_EQ(k.on_answer(true), "");
    EXPECT_EQ(k.pop_if_pushed(), POP);
    EXPECT_EQ(k.on_leave(), POP);
    EXPECT_EQ(k.pop_if_pushed(), "");
    EXPECT_EQ(k.on_enter(), PUSH);  // back from a suspend: pushed again
    EXPECT_EQ(k.query(), "");
}

TEST(KittyKeyboard, AnAnswerOutsideFullScreenModePushesOnTheNextEnter) {
    Keyboard k;
    EXPECT_EQ(k.query(), QUERY);
    EXPECT_EQ(k.on_answer(false), "");
    EXPECT_FALSE(k.pushed());
    EXPECT_EQ(k.on_enter(), PUSH);
    EXPECT_TRUE(k.pushed());
    // Known to be there before it was asked: never asked.
    Keyboard known;
    EXPECT_EQ(known.on_answer(false), "");
    EXPECT_EQ(known.query(), "");
}

std::vector<uint16_t> keys_of(const std::string& bytes) {
    terminal::KeyDecoder d;
    std::vector<terminal::Decoded> out;
    d.feed(bytes, out);
    d.flush(out);
    std::vector<uint16_t> keys;
    for (const terminal::Decoded& k : out)
        if (k.kind == terminal::Kind::KEY) keys.push_back(k.key);
    return keys;
}

std::string report(int code, int mods = 0, int text = 0) {
    std::string r = "\x1b[" + std::to_string(code);
    if (mods || text) r += ";" + std::to_string(1 + mods);
    if (text) r += ";" + std::to_string(text);
    return r + "u";
}

TEST(KittyKeyboard, ReportsGiveThePcCodes) {
    constexpr int SHIFT = 1, ALT = 2, CTRL = 4, NUM_LOCK = 128;
    const struct {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"keypad 0 and 9, the ends of the digits", report(57399) + report(57408), {'0', '9'}},
        {"the keypad's signs after the digits",
         report(57409) + report(57412) + report(57416),
         {'.', '-', ','}},
        {"keypad Enter is Enter", report(57414), {0x0D}},
        {"the keypad's motions after its signs", report(57417) + report(57426), {0x14B, 0x153}},
        {"the keypad's centre has no code", report(57427) + "z", {'z'}},
        {"keypad digits with Num Lock typed as text", report(57400, NUM_LOCK, '1'), {'1'}},
        {"F13 has no code", report(57376) + "z", {'z'}},
        {"Ctrl with text is the control code, not the text", report('a', CTRL, 'a'), {0x01}},
        {"Ctrl+Shift with text", report('a', CTRL | SHIFT, 'A'), {0x01}},
        {"Alt with text is Alt with the key", report('a', ALT, 'a'), {0x11E}},
        {"Shift with text is the text",
         report('a', SHIFT, 'A') + report('1', SHIFT, '!'),
         {'A', '!'}},
        {"Ctrl with a key outside the letters has no code", report('1', CTRL) + "z", {'z'}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << c.what;
}

}  // namespace
