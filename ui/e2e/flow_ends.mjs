// How a flow ends: what a test started ends in the reverse order, and nothing the flow started is left
// running once the file is done.
import { after } from "node:test";
import { tempRoot, until } from "./program_harness.mjs";
import { processesMentioning } from "./processes.mjs";

const ends = new WeakMap();

// Runs `end` when the test ends, after the ends added later: a program ends before the servers and
// devices it uses, which it would otherwise start again (an adb client starts its server) or wait on.
// Every end runs even when one fails.
export function atEnd(t, end) {
  let list = ends.get(t);
  if (!list) {
    list = [];
    ends.set(t, list);
    t.after(async () => {
      const errors = [];
      for (const each of [...list].reverse()) {
        try {
          await each();
        } catch (error) {
          errors.push(error);
        }
      }
      if (errors.length === 1) throw errors[0];
      if (errors.length > 1) throw new AggregateError(errors, "several ends failed");
    });
  }
  list.push(end);
}

// Waits for every process that names the directory in its environment (its home) or its command line
// to end: everything a flow starts does, and so does everything those start. A program's web processes
// end a moment after it, hence the wait; what is still there then is killed, and named in the error.
export async function endLeftovers(root) {
  let left = [];
  try {
    await until(`the processes of ${root} to end`, () => (left = processesMentioning(root)).length === 0);
  } catch {
    for (const found of left) found.signal("SIGKILL");
    throw new Error(`left running: ${left.map((found) => `${found.pid} ${found.commandLine}`).join("; ")}`);
  }
}

// The flow's temporary directory (see tempRoot), of which no process may be left once the file's tests
// are done.
export function flowRoot(name) {
  const root = tempRoot(name);
  after(() => endLeftovers(root));
  return root;
}
