// A tree of folders taken as it is and put back later: a start of the program that is made again must
// leave behind nothing of the first, whose program may have written its log, its storage or a socket.
import fs from "node:fs";
import path from "node:path";

function typeOf(stat) {
  if (stat.isDirectory()) return "directory";
  if (stat.isFile()) return "file";
  if (stat.isSymbolicLink()) return "link";
  return "other";
}

// Every entry under the root, parents before their children, keyed by the path below the root.
function walk(root) {
  const entries = new Map();
  const visit = (relative) => {
    const full = path.join(root, relative);
    let stat;
    try {
      stat = fs.lstatSync(full, { bigint: true });
    } catch {
      return;
    }
    const entry = { type: typeOf(stat), mode: Number(stat.mode & 0o7777n), atime: stat.atimeNs, mtime: stat.mtimeNs };
    let names = [];
    try {
      if (entry.type === "directory") names = fs.readdirSync(full).sort();
    } catch {
      // Gone since its lstat: absent, as is what it held.
      return;
    }
    entries.set(relative, entry);
    for (const name of names) visit(path.join(relative, name));
  };
  visit("");
  return entries;
}

const seconds = (ns) => Number(ns) / 1e9;

// What the root holds now: each entry's kind, mode and times, a file's bytes and a link's target.
export function takeSnapshot(root) {
  const entries = walk(root);
  for (const [relative, entry] of entries) {
    const full = path.join(root, relative);
    try {
      if (entry.type === "file") entry.bytes = fs.readFileSync(full);
      if (entry.type === "link") entry.target = fs.readlinkSync(full);
    } catch {
      // Gone since the walk: put back as absent.
      entries.delete(relative);
    }
  }
  return { root, entries };
}

// Puts the root back as the snapshot found it: what is new goes, what changed gets its bytes, mode and
// times back. Entries the snapshot could not hold (sockets, pipes) stay as they are, and one that is
// gone stays gone. Only what differs is written, so a helper that holds a file open keeps it.
export function restoreSnapshot({ root, entries }) {
  for (const [relative, now] of walk(root)) {
    const then = entries.get(relative);
    if (relative === "" || then?.type === now.type) continue;
    fs.rmSync(path.join(root, relative), { recursive: true, force: true });
  }
  for (const [relative, then] of entries) {
    const full = path.join(root, relative);
    const now = lstatOrNull(full);
    if (then.type === "directory") {
      if (!now) fs.mkdirSync(full);
    } else if (then.type === "file") {
      if (!now || !fs.readFileSync(full).equals(then.bytes)) fs.writeFileSync(full, then.bytes);
    } else {
      if (then.type === "link" && (!now || fs.readlinkSync(full) !== then.target)) {
        fs.rmSync(full, { force: true });
        fs.symlinkSync(then.target, full);
      }
      continue;
    }
    const stat = fs.statSync(full, { bigint: true });
    if (Number(stat.mode & 0o7777n) !== then.mode) fs.chmodSync(full, then.mode);
    if (then.type === "file" && stat.mtimeNs !== then.mtime) fs.utimesSync(full, seconds(then.atime), seconds(then.mtime));
  }
  // Children first: putting back an entry changes its folder's times.
  for (const [relative, then] of [...entries].reverse()) {
    if (then.type === "directory") fs.utimesSync(path.join(root, relative), seconds(then.atime), seconds(then.mtime));
  }
}

function lstatOrNull(full) {
  try {
    return fs.lstatSync(full);
  } catch {
    return null;
  }
}
