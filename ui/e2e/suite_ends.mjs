// The flows' suite, begun and ended around them: "begin" empties the list of the temporary directories
// the flows make (VANTREL_E2E_ROOTS); "end" finds no process left that names one of them, killing and
// naming any that is, and removes the directories a flow killed at its time limit left behind.
// Usage: node suite_ends.mjs begin|end <list file>
import fs from "node:fs";
import { endLeftovers } from "./flow_ends.mjs";

const [step, list] = process.argv.slice(2);
if (!["begin", "end"].includes(step) || !list) throw new Error("usage: suite_ends.mjs begin|end <list file>");

if (step === "begin") {
  fs.writeFileSync(list, "");
} else {
  const roots = fs.existsSync(list) ? [...new Set(fs.readFileSync(list, "utf8").split("\n").filter(Boolean))] : [];
  // Every directory at once: a wait of its own for each would add up past the step's time limit after
  // several flows were killed.
  const left = roots.length > 0 ? await endLeftovers(...roots).then(() => null, (error) => error) : null;
  for (const root of roots) fs.rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  fs.writeFileSync(list, "");
  if (left) {
    console.error(left.message);
    process.exitCode = 1;
  }
}
