// The files the program reaches in the page: the folder the user picked (its
// handles read afresh at every look, the save's writes gathered and committed
// at once through a writable), or a file the user opened (read where the
// program reads it, its save handed back as a download: bvq.exe, or a disk
// image with bvq.exe inside, which is never read whole). What the platform
// interface of the web build calls (platform/file_web.cpp); nothing here goes
// over the network.
"use strict";

const Files = (() => {
  // Failures as the module's file calls know them (platform/file_web.cpp).
  const FAILURES = {
    NOT_FOUND: -1, NOT_ALLOWED: -2, IS_DIRECTORY: -3, CHANGED: -4, NOT_READABLE: -5,
    NO_SPACE: -6, READ_ONLY: -7, OTHER: -8, EXISTS: -9,
  };

  function failure(err) {
    switch (err && err.name) {
      case "NotFoundError": return FAILURES.NOT_FOUND;
      case "NotAllowedError":
      case "SecurityError": return FAILURES.NOT_ALLOWED;
      case "TypeMismatchError": return FAILURES.IS_DIRECTORY;
      case "InvalidStateError": return FAILURES.CHANGED;
      case "NotReadableError": return FAILURES.NOT_READABLE;
      case "QuotaExceededError": return FAILURES.NO_SPACE;
      case "NoModificationAllowedError": return FAILURES.READ_ONLY;
      default: return FAILURES.OTHER;
    }
  }

  // What the program works on: {kind: "folder", dir, name} or
  // {kind: "file", name, file (a Blob), lastModified}.
  let source = null;
  let cwd = null;
  const handles = new Map();
  let nextHandle = 1;
  let saving = 0;
  // Set when a save reached the file: what the page tells at the exit.
  let committed = null;
  const localLocks = new Set();

  function use(newSource) {
    source = newSource;
    cwd = newSource.kind === "folder" ? newSource.dir : null;
    handles.clear();
    committed = null;
  }

  async function readSlice(file, offset, n) {
    return new Uint8Array(await file.slice(offset, offset + n).arrayBuffer());
  }

  // Writes gathered byte by byte, as runs of consecutive offsets.
  function runsOf(pending) {
    const offsets = [...pending.keys()].sort((a, b) => a - b);
    const runs = [];
    for (const at of offsets) {
      const last = runs[runs.length - 1];
      if (last && last.offset + last.bytes.length === at) last.bytes.push(pending.get(at));
      else runs.push({ offset: at, bytes: [pending.get(at)] });
    }
    return runs.map(r => ({ offset: r.offset, bytes: Uint8Array.from(r.bytes) }));
  }

  function same(a, b) {
    return a.length === b.length && a.every((v, i) => v === b[i]);
  }

  async function open(name, update) {
    if (!source) return FAILURES.NOT_FOUND;
    const entry = { name, pending: new Map(), reads: [], release: null };
    if (source.kind === "folder") {
      try {
        entry.fh = await cwd.getFileHandle(name);
        if (update && entry.fh.queryPermission &&
            (await entry.fh.queryPermission({ mode: "readwrite" })) !== "granted" &&
            (await entry.fh.requestPermission({ mode: "readwrite" })) !== "granted")
          return FAILURES.NOT_ALLOWED;
        entry.file = await entry.fh.getFile();
      } catch (err) {
        return failure(err);
      }
      entry.size = entry.file.size;
      entry.lastModified = entry.file.lastModified;
    } else {
      // The file opened stands as the folder's bvq.exe, whatever its own name,
      // and by that name too (a disk image the program is told to look into).
      if (name !== "bvq.exe" && name !== source.name) return FAILURES.NOT_FOUND;
      entry.size = source.file.size;
      entry.lastModified = source.lastModified;
    }
    const h = nextHandle++;
    handles.set(h, entry);
    return h;
  }

  async function info(h) {
    const e = handles.get(h);
    if (!e) return FAILURES.OTHER;
    if (e.fh) {
      try {
        e.file = await e.fh.getFile();
      } catch (err) {
        return failure(err);
      }
      e.size = e.file.size;
      e.lastModified = e.file.lastModified;
    }
    // The commit checks the bytes read from here on.
    e.reads = [];
    return { size: e.size, lastModified: e.lastModified };
  }

  async function read(h, n, offset) {
    const e = handles.get(h);
    if (!e) return FAILURES.OTHER;
    let data;
    try {
      data = await readSlice(e.fh ? e.file : source.file, offset, n);
    } catch (err) {
      return failure(err);
    }
    e.reads.push({ offset, bytes: data.slice() });
    for (let i = 0; i < data.length; i++)
      if (e.pending.has(offset + i)) data[i] = e.pending.get(offset + i);
    return data;
  }

  function write(h, bytes, offset) {
    const e = handles.get(h);
    if (!e) return FAILURES.OTHER;
    bytes.forEach((b, i) => e.pending.set(offset + i, b));
    return 0;
  }

  // The file the folder holds now is still the one looked at last: its
  // length, its last modification and every byte read since.
  async function unchanged(e) {
    const file = await e.fh.getFile();
    if (file.size !== e.size || file.lastModified !== e.lastModified) return null;
    for (const r of e.reads)
      if (!same(await readSlice(file, r.offset, r.bytes.length), r.bytes)) return null;
    return file;
  }

  async function commitToFolder(e, runs) {
    let file;
    try {
      file = await unchanged(e);
      if (!file) return FAILURES.CHANGED;
      let differs = false;
      for (const r of runs)
        if (!same(await readSlice(file, r.offset, r.bytes.length), r.bytes)) differs = true;
      if (!differs) return 0;  // the file holds these bytes already
    } catch (err) {
      return failure(err);
    }
    let w;
    try {
      w = await e.fh.createWritable({ keepExistingData: true });
      for (const r of runs) await w.write({ type: "write", position: r.offset, data: r.bytes });
      // Once more just before the commit, which is all or nothing.
      if (!(await unchanged(e))) {
        await w.abort();
        return FAILURES.CHANGED;
      }
      await w.close();
    } catch (err) {
      if (w) await w.abort().catch(() => {});
      return failure(err);
    }
    const after = await e.fh.getFile();
    e.file = after;
    e.size = after.size;
    e.lastModified = after.lastModified;
    e.reads = [];
    committed = { kind: "folder", name: e.name, folder: source.name };
    return 0;
  }

  // The file as it was with the runs written over it, made of slices of it:
  // a disk image of gigabytes is never copied into memory.
  function patched(file, runs) {
    const parts = [];
    let at = 0;
    for (const r of runs) {
      parts.push(file.slice(at, r.offset), r.bytes);
      at = r.offset + r.bytes.length;
    }
    parts.push(file.slice(at));
    return new Blob(parts, { type: "application/octet-stream" });
  }

  async function commitAsDownload(e, runs) {
    let differs = false;
    for (const r of runs)
      if (!same(await readSlice(source.file, r.offset, r.bytes.length), r.bytes)) differs = true;
    if (!differs) return 0;
    const saved = patched(source.file, runs);
    const url = URL.createObjectURL(saved);
    const a = document.createElement("a");
    a.href = url;
    a.download = source.name;
    a.hidden = true;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    // Starting again goes on from the file as it was saved.
    source.file = saved;
    source.lastModified = Date.now();
    e.size = saved.size;
    e.lastModified = source.lastModified;
    committed = { kind: "download", name: source.name };
    return 0;
  }

  // The save's flush: the gathered writes reach the file all at once.
  async function flush(h) {
    const e = handles.get(h);
    if (!e) return FAILURES.OTHER;
    // Bytes put back as they were read are no change: nothing to commit, so
    // that a save that failed and put everything back has written nothing.
    const read = new Map();
    for (const r of e.reads) r.bytes.forEach((b, i) => read.set(r.offset + i, b));
    if ([...e.pending].every(([at, b]) => read.get(at) === b)) {
      e.pending.clear();
      return 0;
    }
    const runs = runsOf(e.pending);
    const r = e.fh ? await commitToFolder(e, runs) : await commitAsDownload(e, runs);
    if (r === 0) e.pending.clear();
    return r;
  }

  // The save's lock: 0 taken, 1 held by another page, or a failure. Web
  // Locks reach every page of this origin; without them, this page's own.
  function lockName(e) {
    return "bvqconfg " + (source.kind === "folder" ? source.name + "/" : "") + e.name;
  }

  async function lock(h) {
    const e = handles.get(h);
    if (!e) return FAILURES.OTHER;
    if (e.release) return 0;
    const name = lockName(e);
    if (!(navigator.locks && navigator.locks.request)) {
      if (localLocks.has(name)) return 1;
      localLocks.add(name);
      e.release = () => localLocks.delete(name);
      return 0;
    }
    return new Promise(resolve => {
      navigator.locks.request(name, { ifAvailable: true }, granted => {
        if (!granted) {
          resolve(1);
          return undefined;
        }
        resolve(0);
        return new Promise(release => { e.release = release; });
      }).catch(err => resolve(failure(err)));
    });
  }

  function close(h) {
    const e = handles.get(h);
    if (e && e.release) e.release();
    handles.delete(h);
  }

  // Another file of the folder, read from its start (a journal the program
  // left there on a computer): {size, bytes} or a failure.
  async function readOther(name, max) {
    if (!source || source.kind !== "folder") return FAILURES.NOT_FOUND;
    try {
      const file = await (await cwd.getFileHandle(name)).getFile();
      return { size: file.size, bytes: await readSlice(file, 0, max) };
    } catch (err) {
      return failure(err);
    }
  }

  // The program's working folder, a path inside the folder picked.
  async function changeDirectory(path) {
    if (!source) return FAILURES.NOT_FOUND;
    const parts = path.split(/[\\/]+/).filter(p => p && p !== ".");
    if (source.kind !== "folder") return parts.length ? FAILURES.NOT_FOUND : 0;
    let dir = cwd;
    try {
      for (const part of parts) {
        if (part === "..") return FAILURES.NOT_FOUND;
        dir = await dir.getDirectoryHandle(part);
      }
    } catch (err) {
      return failure(err);
    }
    cwd = dir;
    return 0;
  }

  return {
    FAILURES, use, open, info, read, write, flush, lock, close, readOther, changeDirectory,
    saving(held) { saving += held ? 1 : -1; },
    get isSaving() { return saving > 0; },
    get committed() { return committed; },
    get source() { return source; },
  };
})();
