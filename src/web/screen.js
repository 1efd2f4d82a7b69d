// The PC's screen in the page: its 25 rows as text (each run of one attribute
// a span, each byte its code page 437 glyph), the CGA's 16 colours with the
// blink bit as the PC shows it, the border colour around the cells, the cursor
// at its start and end scan lines, and the whole scaled to the window at 4:3.
"use strict";

const Screen = (() => {
  const ROWS = 25;
  // Scan lines of a character cell: the CGA's in the colour modes, the MDA's in 7.
  const SCAN_LINES_COLOUR = 8, SCAN_LINES_MONO = 14;
  const ASPECT = 4 / 3;

  let screenEl, frameEl, cursorEl, liveEl;
  const rowEls = [];
  let glyphs = null;
  let oddGlyphs = new Set();
  let columns = 80, mono = false;
  let shown = null;  // the cells as last drawn
  let lastStatus = "";

  // Code page 437 glyphs from the module (host/cp437.cpp), so that the page
  // shows what the other hosts show; the ones the font draws wider or narrower
  // than a cell are kept to a cell each.
  function setGlyphs(glyphOf) {
    glyphs = Array.from({ length: 256 }, (_, i) => String.fromCodePoint(glyphOf(i)));
    const ctx = document.createElement("canvas").getContext("2d");
    ctx.font = "100px " + getComputedStyle(screenEl).fontFamily;
    const width = ctx.measureText("0").width;
    oddGlyphs = new Set();
    glyphs.forEach((g, i) => {
      if (Math.abs(ctx.measureText(g).width - width) > 0.5) oddGlyphs.add(i);
    });
    shown = null;
  }

  function init(elements) {
    ({ screen: screenEl, frame: frameEl, live: liveEl } = elements);
    for (let r = 0; r < ROWS; r++) {
      const row = document.createElement("div");
      row.className = "row";
      row.textContent = " ".repeat(columns);
      screenEl.append(row);
      rowEls.push(row);
    }
    cursorEl = document.createElement("div");
    cursorEl.className = "cursor";
    cursorEl.setAttribute("aria-hidden", "true");
    cursorEl.hidden = true;
    screenEl.append(cursorEl);
    // The room the page leaves changes with the window and with the lines below.
    new ResizeObserver(layout).observe(frameEl.parentElement);
    layout();
  }

  // Foreground, background and look of an attribute byte.
  function look(attr) {
    if (mono) {
      // The MDA: reversed grey, hidden, underlined, normal or intense.
      if ((attr & 0x77) === 0x70) return { fg: 0, bg: 7, blink: (attr & 0x80) !== 0 };
      const bright = (attr & 0x08) !== 0;
      if ((attr & 0x07) === 0) return { fg: 0, bg: 0, blink: false };
      return { fg: bright ? 15 : 7, bg: 0, underline: (attr & 0x07) === 1,
               blink: (attr & 0x80) !== 0 };
    }
    // The CGA with blinking on, as the BIOS leaves it: bit 7 blinks the text.
    return { fg: attr & 0x0f, bg: (attr >> 4) & 0x07, blink: (attr & 0x80) !== 0 };
  }

  function classOf(attr) {
    const l = look(attr);
    return "f" + l.fg + " b" + l.bg + (l.blink ? " k" : "") + (l.underline ? " u" : "");
  }

  function drawRow(r, cells) {
    const row = rowEls[r];
    row.textContent = "";
    let c = 0;
    while (c < columns) {
      const attr = cells[(r * columns + c) * 2 + 1];
      const span = document.createElement("span");
      span.className = classOf(attr);
      span.dataset.attr = attr.toString(16).padStart(2, "0");
      let text = "";
      for (; c < columns && cells[(r * columns + c) * 2 + 1] === attr; c++) {
        const code = cells[(r * columns + c) * 2];
        if (!oddGlyphs.has(code)) {
          text += glyphs[code];
          continue;
        }
        if (text) span.append(text);
        text = "";
        const cell = document.createElement("span");
        cell.className = "w";
        cell.textContent = glyphs[code];
        span.append(cell);
      }
      if (text) span.append(text);
      row.append(span);
    }
  }

  let cursor = null;

  function placeCursor() {
    if (!cursor || cursor.start < 0 || cursor.row >= ROWS || cursor.col >= columns) {
      cursorEl.hidden = true;
      return;
    }
    const lines = mono ? SCAN_LINES_MONO : SCAN_LINES_COLOUR;
    const last = lines - 1;
    let start = Math.min(cursor.start & 0x1f, last), end = Math.min(cursor.end & 0x1f, last);
    // Insert mode shows a block, as the other hosts show it; so does a start
    // below the end. Lines below the cell's last count as its last.
    if (cursor.insert || (cursor.start & 0x1f) > (cursor.end & 0x1f)) [start, end] = [0, last];
    const cw = screenEl.clientWidth / columns, ch = screenEl.clientHeight / ROWS;
    cursorEl.hidden = false;
    cursorEl.style.left = cursor.col * cw + "px";
    cursorEl.style.top = cursor.row * ch + "px";
    cursorEl.style.width = cw + "px";
    cursorEl.style.height = ch + "px";
    cursorEl.className = "cursor f" + cursor.fg;
    cursorEl.dataset.row = cursor.row;
    cursorEl.dataset.col = cursor.col;
    cursorEl.dataset.start = start;
    cursorEl.dataset.end = end;
    if (!cursorEl.firstChild) cursorEl.append(document.createElement("div"));
    cursorEl.firstChild.style.top = (start / lines) * 100 + "%";
    cursorEl.firstChild.style.height = ((end - start + 1) / lines) * 100 + "%";
  }

  // The PC's screen as the module hands it over (WebHost::present).
  function present(cells, cols, row, col, start, end, insert, border, isMono) {
    if (!glyphs) return;
    if (cols !== columns || isMono !== mono) {
      columns = cols;
      mono = isMono;
      shown = null;
      layout();
    }
    for (let r = 0; r < ROWS; r++) {
      const from = r * columns * 2, to = from + columns * 2;
      let changed = !shown;
      for (let i = from; !changed && i < to; i++) changed = shown[i] !== cells[i];
      if (changed) drawRow(r, cells);
    }
    shown = cells.slice();
    const under = cells[(row * columns + col) * 2 + 1];
    cursor = { row, col, start, end, insert, fg: under === undefined ? 7 : look(under).fg };
    placeCursor();
    frameEl.className = "frame b" + (mono ? 0 : border & 0x0f);
    const status = rowEls[ROWS - 1].textContent.trim();
    if (status !== lastStatus) {
      lastStatus = status;
      if (status) liveEl.textContent = status;
    }
  }

  // The cells fill the room the page leaves them, at 4:3; each glyph is
  // stretched to its cell, as the PC's character generator draws it.
  function layout() {
    if (!screenEl) return;
    const room = frameEl.parentElement, roomStyle = getComputedStyle(room);
    const pad = parseFloat(getComputedStyle(frameEl).paddingLeft) || 0;
    const roomW = room.clientWidth - parseFloat(roomStyle.paddingLeft) -
                  parseFloat(roomStyle.paddingRight) - 2 * pad;
    const roomH = room.clientHeight - 2 * pad;
    // Whole pixels for each row, so that no seam shows between two of them.
    const cellH = Math.max(10, Math.floor(Math.min(roomW / ASPECT, roomH) / ROWS));
    const height = cellH * ROWS, width = Math.round(height * ASPECT);
    screenEl.style.width = width + "px";
    screenEl.style.height = height + "px";
    const ctx = document.createElement("canvas").getContext("2d");
    const family = getComputedStyle(screenEl).fontFamily;
    ctx.font = "100px " + family;
    const m = ctx.measureText("\u2588");
    const glyphHeight = (m.fontBoundingBoxAscent + m.fontBoundingBoxDescent) / 100 || 1.17;
    const advance = ctx.measureText("0").width / 100 || 0.6;
    const cellW = width / columns;
    const fontPx = cellH / glyphHeight;
    screenEl.style.setProperty("--font-px", fontPx + "px");
    screenEl.style.setProperty("--cell-h", cellH + "px");
    screenEl.style.setProperty("--advance", advance * fontPx + "px");
    screenEl.style.setProperty("--scale-x", cellW / (advance * fontPx));
    placeCursor();
  }

  // The rows as the page shows them, for the tests and for copying.
  function text() {
    return rowEls.map(r => r.textContent);
  }

  return { init, setGlyphs, present, layout, text, ROWS };
})();
