// The page around the screen: the ways a file comes in (a folder picked and
// remembered, a file opened or dropped; bvq.exe, or a disk image and the
// folder inside it that holds BVQ.EXE), a run of the program on it in a new
// instance of the module, the help line for this browser, and the program's
// exit told as what it is, with a way to start again.
"use strict";

(() => {
  const $ = id => document.getElementById(id);
  const screenEl = $("screen"), exitEl = $("exit"), saveHelp = $("save-help");
  const insideEl = $("inside"), insideField = $("inside-field");
  const canPickFolder = typeof window.showDirectoryPicker === "function";
  let running = false;

  Screen.init({ screen: screenEl, frame: $("frame"), live: $("live") });
  // Ctrl+F6 leaves the screen for the first of the page's buttons.
  Keys.attach(screenEl, () => document.querySelector("nav button:not([hidden])").focus());

  // --- a run of the program ------------------------------------------------

  // What the module of a run calls (web/host_web.cpp, platform/file_web.cpp).
  // A run that a new start replaced stays suspended for good: its calls draw
  // nothing, take nothing, and what it waits for never comes.
  let currentRun = 0;
  const never = new Promise(() => {});
  const ASYNC_FILE_CALLS = ["open", "info", "read", "flush", "lock", "readOther", "changeDirectory"];

  function pageFor(run) {
    const live = () => run === currentRun;
    const files = Object.create(Files);
    for (const name of ASYNC_FILE_CALLS)
      files[name] = (...args) => (live() ? Files[name](...args) : never);
    return {
      present: (...args) => live() && Screen.present(...args),
      nextInput: pcUs => (live() ? Keys.nextInput().then(() => Clock.anchor(pcUs)) : never),
      takeInput: () => (live() ? Keys.takeInput() : -1),
      speaker: (kind, frequency, atUs) => live() && Speaker.event(kind, frequency, atUs),
      sleep: pcUs => (live() ? Clock.sleep(pcUs) : never),
      exited: (status, transcript) => live() && exited(status, transcript),
      files,
    };
  }

  // --- a disk image: the image and the folder inside it ---------------------

  // Names that disk images go by; a file of another name is bvq.exe itself.
  const IMAGE_NAME = /\.(img|ima|dsk|vfd|flp|hdd|hda|raw|bin|vhd|qcow2?|vdi|vmdk|vhdx)$/i;

  // The program's -C IMAGE::DIR while the field names an image, or null.
  function imageArgument() {
    const text = insideField.value.trim();
    return !insideEl.hidden && text.includes("::") ? text : null;
  }

  // The image the field names, for the page's own lines.
  function imageName(argument) {
    return argument.slice(0, argument.indexOf("::")).replace(/@\d+$/, "");
  }

  // The field for the image, shown with its text.
  function offerImage(text) {
    insideEl.hidden = text === null;
    if (text !== null) insideField.value = text;
  }

  // A file opened: an image offers its root, unless the field names a folder in it already.
  function offerForFile(name) {
    if (!IMAGE_NAME.test(name)) return offerImage(null);
    const now = insideField.value.trim();
    offerImage(now.startsWith(name + "::") || now.startsWith(name + "@") ? now : name + "::\\");
  }

  // A folder picked: one without bvq.exe but with an image offers the image's root.
  async function offerForFolder(dir) {
    const images = [];
    let plain = false;
    try {
      for await (const [name, handle] of dir.entries()) {
        if (handle.kind !== "file") continue;
        if (name.toLowerCase() === "bvq.exe") plain = true;
        else if (IMAGE_NAME.test(name)) images.push(name);
      }
    } catch (err) {
      return offerImage(null);
    }
    if (!images.length) return offerImage(null);
    const now = insideField.value.trim();
    if (images.some(i => now.startsWith(i + "::") || now.startsWith(i + "@"))) return offerImage(now);
    insideEl.hidden = false;
    insideField.value = plain ? "" : images.sort()[0] + "::\\";
  }

  function describe(source) {
    const image = imageArgument();
    if (image && source.kind === "file")
      return `Saving (F10 or Ctrl+S) downloads the changed disk image as ${source.name}: ` +
             "put it in place of the old one, with the emulator closed, to use it.";
    if (image)
      return `Saving (F10 or Ctrl+S) writes BVQ.EXE inside ${imageName(image)} in ` +
             `${folderName(source)}, after a check that it is still the file that was loaded.`;
    if (source.kind === "file")
      return `Saving (F10 or Ctrl+S) downloads the changed file as ${source.name}: ` +
             "move it over the old bvq.exe, in the folder it came from, to use it.";
    return `Saving (F10 or Ctrl+S) writes bvq.exe in ${folderName(source)}, ` +
           "after a check that it is still the file that was loaded.";
  }

  function folderName(source) {
    return source.name ? `the folder ${source.name}` : "the browser's private storage";
  }

  async function start(source) {
    const run = ++currentRun;
    Keys.bind(null);
    Files.use(source);
    exitEl.hidden = true;
    $("restart").hidden = true;
    saveHelp.textContent = describe(source);
    running = true;
    const image = imageArgument();
    runImage = image;
    const moduleArg = {
      // The program is told where BVQ.EXE lies inside the image, as -C tells it.
      arguments: image ? ["-C", image] : [],
      page: pageFor(run),
      onRuntimeInitialized() {
        if (run !== currentRun) return;
        Screen.setGlyphs(code => moduleArg._web_glyph(code));
        Keys.bind(moduleArg);
      },
      print() {},
      printErr() {},
    };
    Clock.anchor(0);
    screenEl.focus();
    await createBvq(moduleArg);
  }

  // The image of the run, while it runs and after.
  let runImage = null;

  // The program ended through DOS with status; transcript is what it wrote.
  function exited(status, transcript) {
    running = false;
    // The keys are the page's again.
    Keys.bind(null);
    const done = Files.committed;
    let what;
    if (done && runImage && done.kind === "folder")
      what = `Saved: BVQ.EXE inside ${imageName(runImage)} in ${folderName(Files.source)} ` +
             "holds the new settings.";
    else if (done && runImage)
      what = `Saved as a download named ${done.name}. The old disk image is unchanged: ` +
             "replace it with the downloaded one to use the new settings.";
    else if (done && done.kind === "folder")
      what = `Saved: bvq.exe in ${folderName(Files.source)} holds the new settings.`;
    else if (done)
      what = `Saved as a download named ${done.name}. The old bvq.exe is unchanged: ` +
             "replace it with the downloaded file to use the new settings.";
    else if (status === 130)
      what = "Ended by Ctrl+C: nothing was written.";
    else if (status === 0)
      what = "Ended: nothing was written.";
    else
      what = `Ended with status ${status}: nothing was written.`;
    $("exit-what").textContent = what;
    $("exit-message").textContent = transcript.trimEnd();
    $("exit-message").hidden = transcript.trim() === "";
    exitEl.hidden = false;
    exitEl.dataset.status = status;
    exitEl.dataset.saved = done ? done.kind : "";
    $("restart").hidden = false;
    $("restart").focus();
  }

  $("restart").addEventListener("click", () => {
    if (Files.source) start(Files.source);
  });
  // Enter in the field starts again there, as the button does.
  insideField.addEventListener("keydown", e => {
    if (e.key !== "Enter" || !Files.source) return;
    e.preventDefault();
    if (running && !confirmLeave()) return;
    start(Files.source);
  });

  // --- the file: a folder ---------------------------------------------------

  const DB = "bvqconfg", STORE = "folders", KEY = "last";

  function remembered(action, value) {
    return new Promise(resolve => {
      if (!window.indexedDB) return resolve(null);
      const req = indexedDB.open(DB, 1);
      req.onupgradeneeded = () => req.result.createObjectStore(STORE);
      req.onerror = () => resolve(null);
      req.onsuccess = () => {
        const tx = req.result.transaction(STORE, action === "put" ? "readwrite" : "readonly");
        const store = tx.objectStore(STORE);
        const r = action === "put" ? store.put(value, KEY) : store.get(KEY);
        r.onsuccess = () => resolve(r.result || null);
        r.onerror = () => resolve(null);
      };
    });
  }

  async function openFolder(dir) {
    if (running && !confirmLeave()) return;
    // The folder's permission is asked once and kept for the next visit.
    if (dir.name) await remembered("put", dir);
    await offerForFolder(dir);
    return start({ kind: "folder", dir, name: dir.name });
  }

  function confirmLeave() {
    return window.confirm("The program is running: leave it without saving?");
  }

  $("open-folder").hidden = !canPickFolder;
  $("open-folder").addEventListener("click", async () => {
    let dir;
    try {
      dir = await window.showDirectoryPicker({ id: "bvqconfg", mode: "readwrite" });
    } catch (err) {
      return;  // the user turned the picker down
    }
    openFolder(dir);
  });

  async function offerRemembered() {
    if (!canPickFolder) return;
    const dir = await remembered("get");
    if (!dir || !dir.queryPermission) return;
    // Where the browser kept the permission, no question is asked again.
    const again = $("reopen");
    again.textContent = `Open ${dir.name} again`;
    again.hidden = false;
    again.onclick = async () => {
      const asked = { mode: "readwrite" };
      if ((await dir.queryPermission(asked)) === "granted" ||
          (await dir.requestPermission(asked)) === "granted")
        openFolder(dir);
    };
  }

  // --- the file: opened or dropped ------------------------------------------

  async function openFile(file) {
    if (running && !confirmLeave()) return;
    offerForFile(file.name);
    return start({ kind: "file", name: file.name, file, lastModified: file.lastModified });
  }

  $("open-file").addEventListener("click", () => $("file-input").click());
  $("file-input").addEventListener("change", e => {
    const file = e.target.files[0];
    e.target.value = "";
    if (file) openFile(file);
  });
  document.addEventListener("dragover", e => {
    if (e.dataTransfer && [...e.dataTransfer.types].includes("Files")) e.preventDefault();
  });
  document.addEventListener("drop", e => {
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    e.preventDefault();
    openFile(file);
  });

  window.addEventListener("beforeunload", e => {
    if (!Files.isSaving) return;
    e.preventDefault();
    e.returnValue = "";
  });

  saveHelp.textContent = canPickFolder
    ? "Open the folder that holds bvq.exe, or open bvq.exe itself (or drop it here), " +
      "or a disk image that holds it."
    : "Open bvq.exe (or drop it here), or a disk image that holds it: this browser saves " +
      "it back as a download.";
  offerRemembered();

  // What the buttons do, for the tests and for a page that embeds this one.
  window.bvqconfg = {
    openFolder, openFile, start,
    get running() { return running; },
    // How many runs have started: a test knows by it that a new one began.
    get runs() { return currentRun; },
    get ended() { return !exitEl.hidden; },
    // The program waits for a key and has none: what it shows is complete.
    get waiting() { return running && Keys.waiting; },
  };
})();
