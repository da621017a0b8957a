// How a flow ends: what a test started ends in the reverse order, and nothing the flow started is left
// running once the file is done.
import { after } from "node:test";
import { tempRoot } from "./program_harness.mjs";
import { endProcessesMentioning } from "./processes.mjs";
import { USUAL_LIMIT_MS } from "./waiting.mjs";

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

// Waits for every process that names one of the directories in its environment (its home) or its
// command line to end: everything a flow starts does, and so does everything those start. A program's
// web processes end a moment after it, hence the wait; what is still there then is killed, and named in
// the error.
export function endLeftovers(...roots) {
  return endProcessesMentioning(roots, `the processes of ${roots.join(", ")}`, USUAL_LIMIT_MS);
}

// The flow's temporary directory (see tempRoot), of which no process may be left once the file's tests
// are done.
export function flowRoot(name) {
  const root = tempRoot(name);
  after(() => endLeftovers(root));
  return root;
}
