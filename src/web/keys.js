// Keys for the PC: each keydown on the screen turned into its PC code by the
// module (web/key_events.cpp) and queued with the lock states the event
// reports; the browser's own use of a key the PC takes is prevented. Pasted
// text is typed. The program takes the queue while it waits (WebHost).
"use strict";

const Keys = (() => {
  let module = null;
  const queue = [];
  let wake = null;
  let lastLocks = -1;
  let waiting = false;  // the program waits for a key, and none is queued

  function bind(m) {
    module = m;
    queue.length = 0;
    waiting = false;
    // The run that waited here is over: it is never woken.
    wake = null;
    lastLocks = -1;
  }

  function push(code, locks) {
    queue.push((locks << 16) | code);
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }

  function locksOf(e) {
    if (!module || !e.getModifierState) return 0;
    return module._web_lock_bits(e.getModifierState("CapsLock") ? 1 : 0,
                                 e.getModifierState("NumLock") ? 1 : 0,
                                 e.getModifierState("ScrollLock") ? 1 : 0);
  }

  // A lock state that changed without a key for the PC (Caps Lock itself, a
  // click) is news for the status line all the same.
  function noteLocks(e) {
    const locks = locksOf(e);
    if (module && locks !== lastLocks) {
      lastLocks = locks;
      push(0, locks);
    }
    return locks;
  }

  function pcCode(e) {
    module.stringToUTF8(e.code || "", module._web_key_code_buffer(), 32);
    module.stringToUTF8(e.key || "", module._web_key_value_buffer(), 32);
    const mods = (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) |
                 (e.metaKey ? 8 : 0) | (e.getModifierState("AltGraph") ? 16 : 0);
    return module._web_pc_key(mods);
  }

  function hasSelection() {
    const s = window.getSelection();
    return s && !s.isCollapsed && String(s).length > 0;
  }

  function keydown(e, leave) {
    Speaker.allow();
    if (!module || e.isComposing) return;
    const locks = locksOf(e);
    lastLocks = locks;
    const ctrlOnly = e.ctrlKey && !e.altKey && !e.metaKey;
    // Ctrl+F6 leaves the screen, so that the keyboard can reach the page's
    // controls; Tab belongs to the form.
    if (ctrlOnly && e.key === "F6") {
      e.preventDefault();
      leave();
      return;
    }
    // The browser's paste, and its copy of text selected on the screen.
    if (ctrlOnly && (e.key === "v" || e.key === "V")) return;
    if (ctrlOnly && (e.key === "c" || e.key === "C" || e.key === "Insert") && hasSelection())
      return;
    const code = pcCode(e);
    if (code === 0) {
      if (/^F\d+$/.test(e.key)) e.preventDefault();  // no help page, no search bar
      push(0, locks);
      return;
    }
    e.preventDefault();
    push(code, locks);
  }

  function paste(e) {
    if (!module) return;
    e.preventDefault();
    const text = (e.clipboardData && e.clipboardData.getData("text/plain")) || "";
    const locks = lastLocks < 0 ? 0 : lastLocks;
    // A line end typed once, whichever of CR LF, CR or LF the text has.
    for (const ch of text.replace(/\r\n?/g, "\n")) {
      const code = module._web_pasted_key(ch.codePointAt(0));
      if (code) push(code, locks);
    }
  }

  function attach(screenEl, leave) {
    screenEl.addEventListener("keydown", e => keydown(e, leave));
    screenEl.addEventListener("keyup", noteLocks);
    screenEl.addEventListener("pointerdown", e => {
      Speaker.allow();
      noteLocks(e);
    });
    screenEl.addEventListener("paste", paste);
    // Elsewhere on the page while the program runs: the PC's function keys
    // and Ctrl+S still go to it, and so does every key when nothing else has
    // the focus; a button keeps Tab, Enter and Space.
    document.addEventListener("keydown", e => {
      if (!module || screenEl.contains(e.target) || e.defaultPrevented) return;
      const nowhere = e.target === document.body || e.target === document.documentElement;
      const ctrlS = e.ctrlKey && !e.altKey && !e.metaKey && (e.key === "s" || e.key === "S");
      if (!nowhere && !ctrlS && !/^F\d+$/.test(e.key)) return;
      screenEl.focus();
      keydown(e, leave);
    });
  }

  // The module waits here while the queue is empty (WebHost::wait_input).
  function nextInput() {
    if (queue.length) return Promise.resolve();
    return new Promise(resolve => {
      wake = () => {
        waiting = false;
        resolve();
      };
      waiting = true;
    });
  }

  function takeInput() {
    return queue.length ? queue.shift() : -1;
  }

  return { bind, attach, nextInput, takeInput, get waiting() { return waiting; } };
})();
