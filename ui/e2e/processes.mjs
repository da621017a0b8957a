// Processes the flows start or hear of, seen through /proc. An id outlives its process: on a busy
// machine another process, or a thread of one (which /proc answers for too), has it within seconds. So
// a process is held as its id with its start time, taken while the id was surely still its own, and is
// checked or signalled only while both still match.
import fs from "node:fs";
import { until } from "./waiting.mjs";

// The fields of /proc/<id>/stat after the command name, which may hold spaces and parentheses: [0] is
// the state, [1] the parent's id, [19] the start time in clock ticks since boot. Null when there is none.
function statOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return text.slice(text.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

// A zombie has ended: only its parent's wait is left.
const ended = (fields) => fields === null || fields[0] === "Z" || fields[0] === "X";

function threadGroupOf(pid) {
  try {
    return Number(/^Tgid:\s*(\d+)$/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1]);
  } catch {
    return null;
  }
}

// The NUL-separated words of /proc/<id>/environ or /proc/<id>/cmdline, or null.
function wordsOf(pid, file) {
  try {
    return fs.readFileSync(`/proc/${pid}/${file}`, "utf8").split("\0");
  } catch {
    return null;
  }
}

function programOf(pid) {
  try {
    return fs.readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

export class ProcessRef {
  constructor(pid, startTime, commandLine = "") {
    this.pid = pid;
    this.startTime = startTime;
    this.commandLine = commandLine;
  }

  // Still this very process, and not ended.
  running() {
    const fields = statOf(this.pid);
    return !ended(fields) && fields[19] === this.startTime;
  }

  // Signals this very process, if it still runs; answers whether it was signalled. Between the check and
  // the signal the id could only pass on if every other id were handed out meanwhile.
  signal(name) {
    if (!this.running()) return false;
    try {
      process.kill(this.pid, name);
      return true;
    } catch {
      return false;
    }
  }
}

// The running process with this id, or null. `parent` asks that it still be that process's child (its
// parent has not waited for it, so the id is its own); `exe` that it run that program file; `variable`
// that its environment hold that entry ("NAME=value"), one no other process has. An id heard of some
// time ago needs one of them, as it may have passed on already.
export function processOf(pid, { parent, exe, variable } = {}) {
  if (!Number.isInteger(pid) || pid <= 0) return null;
  const fields = statOf(pid);
  if (ended(fields) || threadGroupOf(pid) !== pid) return null;
  if (parent !== undefined && Number(fields[1]) !== parent) return null;
  if (exe !== undefined && programOf(pid) !== exe) return null;
  if (variable !== undefined && !wordsOf(pid, "environ")?.includes(variable)) return null;
  const commandLine = wordsOf(pid, "cmdline") ?? [];
  // Looked at once more: the process seen by the checks above is the one whose start time is kept.
  const again = statOf(pid);
  if (ended(again) || again[19] !== fields[19]) return null;
  return new ProcessRef(pid, fields[19], commandLine.join(" ").trim());
}

// Every running process but this one whose environment or command line holds one of the texts: what a
// test or a start of the program began carries its private paths or its own variable, and passes them
// on to what that starts in turn.
export function processesMentioning(...texts) {
  const found = [];
  for (const name of fs.readdirSync("/proc")) {
    const pid = Number(name);
    if (!Number.isInteger(pid) || pid <= 0 || pid === process.pid) continue;
    const fields = statOf(pid);
    if (ended(fields)) continue;
    const commandLine = wordsOf(pid, "cmdline") ?? [];
    const words = [...(wordsOf(pid, "environ") ?? []), ...commandLine];
    if (!texts.some((text) => words.some((word) => word.includes(text)))) continue;
    const again = statOf(pid);
    if (ended(again) || again[19] !== fields[19]) continue;
    found.push(new ProcessRef(pid, fields[19], commandLine.join(" ").trim()));
  }
  return found;
}

// Waits for every process that mentions one of the texts to end (see processesMentioning). What is still
// there after the grace is killed, again until none is left, as one may start another until it is
// killed; the error then names what was left. The grace is a deadline: a process that ends on its own,
// such as a web process whose program has gone, ends well within it.
export async function endProcessesMentioning(texts, what, graceMs) {
  let left = [];
  try {
    await until(`${what} to end`, () => (left = processesMentioning(...texts)).length === 0, graceMs);
    return;
  } catch {
    // Named below, once killed.
  }
  const named = left.map((found) => `${found.pid} ${found.commandLine}`).join("; ");
  await killAll(texts, what);
  throw new Error(`${what} left running, killed: ${named}`);
}

// Kills every process that mentions one of the texts, until none is left.
export async function killAll(texts, what) {
  await until(`${what} to be killed`, () => {
    const left = processesMentioning(...texts);
    for (const found of left) found.signal("SIGKILL");
    return left.length === 0;
  });
}
