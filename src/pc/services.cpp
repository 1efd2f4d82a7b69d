// The software interrupts: BIOS video (INT 10h), BIOS keyboard (INT 16h) and
// the few DOS services the program uses (INT 21h).
#include <algorithm>
#include <cstdlib>

#include "pc/pc.h"

namespace pc {

namespace {
// What DOS does with a Ctrl+C it finds in the input: the program ends.
constexpr int BREAK_EXIT_STATUS = 130;
constexpr uint8_t CTRL_C = 0x03;
}  // namespace

// Moves the window's text up by lines rows and fills the rows freed at the bottom with blanks in
// attr. A count of 0, or one above the window's height, blanks the whole window.
void Machine::scroll_window(uint8_t lines, uint8_t attr, int top, int left, int bottom, int right) {
    const int last_row = TEXT_ROWS - 1, last_col = columns() - 1;
    bottom = std::min(bottom, last_row);
    right = std::min(right, last_col);
    if (top > bottom || left > right) return;
    if (lines == 0 && top == 0 && left == 0 && bottom == last_row && right == last_col)
        transcript_.clear();
    uint8_t* vm = mode_ == 7 ? mono_.data() : color_.data();
    const int height = bottom - top + 1;
    const int n = (lines == 0 || lines > height) ? height : lines;
    // Going from the top down, a row is copied before it is overwritten: with n = 1 on the full
    // screen, rows 0 to 23 take the row below and row 24 is blanked.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint8_t* cell = vm + (size_t(r) * columns() + c) * 2;
            if (r + n <= bottom) {
                const uint8_t* src = vm + (size_t(r + n) * columns() + c) * 2;
                cell[0] = src[0];
                cell[1] = src[1];
            } else {
                cell[0] = ' ';
                cell[1] = attr;
            }
        }
    }
}

void Machine::teletype(uint8_t ch) {
    uint8_t* vm = mode_ == 7 ? mono_.data() : color_.data();
    switch (ch) {
        case '\r':
            cur_col_ = 0;
            return;
        case '\n':
            break;
        case 0x08:
            if (cur_col_ > 0) --cur_col_;
            return;
        case 0x07:
            return;  // the bell: the program never writes one
        default:
            // Only the character byte is written; the cell keeps its attribute.
            vm[(size_t(cur_row_) * columns() + cur_col_) * 2] = ch;
            if (++cur_col_ < columns()) return;
            cur_col_ = 0;
            break;
    }
    if (cur_row_ + 1 < TEXT_ROWS) {
        ++cur_row_;
    } else {
        // The new bottom row takes its attribute from the cursor's cell, which is column 0 after a
        // wrap and the current column after a line feed.
        uint8_t attr = vm[(size_t(cur_row_) * columns() + cur_col_) * 2 + 1];
        scroll_window(1, attr, 0, 0, TEXT_ROWS - 1, columns() - 1);
    }
}

void Machine::int10(Regs& r) {
    switch (r.ah) {
        case 0x01:
            shape_start_ = r.ch;
            shape_end_ = r.cl;
            break;
        case 0x02:
            if (r.bh == 0) {
                cur_row_ = r.dh;
                cur_col_ = r.dl;
            }
            break;
        case 0x03:
            r.dh = cur_row_;
            r.dl = cur_col_;
            r.ch = shape_start_;
            r.cl = shape_end_;
            break;
        case 0x06:
            scroll_window(r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
            break;
        case 0x0B:
            if (r.bh == 0) border_ = r.bl;
            break;
        case 0x0E:
            // Teletype needs the cursor on the screen; an odd position is pulled in.
            cur_row_ = std::min<uint8_t>(cur_row_, TEXT_ROWS - 1);
            cur_col_ = std::min<uint8_t>(cur_col_, columns() - 1);
            teletype(r.al);
            break;
        case 0x0F:
            r.al = mode_;
            r.ah = columns();
            r.bh = 0;
            break;
        default:
            break;
    }
}

void Machine::int16(Regs& r) {
    if (r.ah == 0x02) r.al = shift_;
}

void Machine::int21(Regs& r) {
    switch (r.ah) {
        case 0x02: {
            // A separate register set leaves the caller's registers as they were.
            Regs t;
            t.ah = 0x0E;
            t.al = r.dl;
            int10(t);
            transcript_.push_back(char(r.dl));
            break;
        }
        case 0x08:
            // An extended key takes two calls: 0x144 gives 0 first, then 0x44. The scan code goes
            // out before the queue is looked at, and is never tested for Ctrl+C.
            if (pending_scan_ >= 0) {
                r.al = uint8_t(pending_scan_);
                pending_scan_ = -1;
                break;
            }
            while (keys_.empty()) wait_for_input();
            {
                KeyEvent k = keys_.front();
                keys_.pop_front();
                if (k.ascii == CTRL_C) int21_terminate(BREAK_EXIT_STATUS);
                if (k.ascii == 0) pending_scan_ = k.scan;
                r.al = k.ascii;
            }
            break;
        case 0x0B:
            // An empty keyboard blocks in the host once, so a polling caller does not spin. The
            // wait may end on a lock change or a resize, and then the answer is still 0.
            if (!keys_waiting()) wait_for_input();
            // A Ctrl+C at the front ends the program without being read, but not while a scan code
            // is still owed.
            if (pending_scan_ < 0 && !keys_.empty() && keys_.front().ascii == CTRL_C)
                int21_terminate(BREAK_EXIT_STATUS);
            r.al = keys_waiting() ? 0xFF : 0x00;
            break;
        case 0x4C:
            int21_terminate(r.al);
            break;
        default:
            break;
    }
}

void Machine::wait_for_input() {
    // Presenting first keeps the finished screen in view while the owed delay is slept.
    present();
    pay_delay();
    if (host_) host_->wait_input(*this);
}

// Shows the last screen and sleeps the owed time before the host, which must not return from
// terminate, ends the process.
void Machine::int21_terminate(int status) {
    present();
    pay_delay();
    if (host_) host_->terminate(*this, status);
    std::exit(status);  // no host: nothing to restore
}

}  // namespace pc
