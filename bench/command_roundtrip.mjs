// Command round trip through the real bridge (page -> core -> page), timed inside the page: the bridge's
// own version operation as the anchor, an inline command (get_config), a task command (get_env_status)
// and a task with blocking work (list_system_fonts from its kept list), interleaved in one run. The web
// view's clock ticks in whole milliseconds, so each of the 1,000 samples per command is the mean of a
// burst of back-to-back calls (the median's resolution is 1 ms / burst); the worst is the slowest
// single call at the clock's resolution. Drives a build with automation through WebKitWebDriver.
// Usage: node command_roundtrip.mjs <program> [samples] [burst]
import { privateEnv, startDriven, tempRoot } from "../ui/e2e/program_harness.mjs";

const [program, samplesText = "1000", burstText = "10"] = process.argv.slice(2);
if (!program) throw new Error("usage: command_roundtrip.mjs <program> [samples] [burst]");
const samples = Number(samplesText);
const burst = Number(burstText);

const commands = [
  ["plugin:app|version", {}],
  ["get_config", {}],
  ["get_env_status", {}],
  ["list_system_fonts", { refresh: false }],
];

const { env } = privateEnv(tempRoot("bench-commands"));
const { driver, invoke, stop } = await startDriven(program, env);
try {
  // Warm up every path once (the font list is scanned here and kept).
  for (const [name, args] of commands) {
    const answer = await invoke(name, args);
    if (!answer.ok) throw new Error(`${name}: ${JSON.stringify(answer.error)}`);
  }
  await driver.manage().setTimeouts({ script: 600000 });
  const measured = await driver.executeAsyncScript(
    `const [commands, samples, burst, done] = arguments;
     (async () => {
       const means = commands.map(() => []);
       const worst = commands.map(() => 0);
       for (let i = 0; i < samples; i++) {
         for (let c = 0; c < commands.length; c++) {
           const start = performance.now();
           let last = start;
           for (let b = 0; b < burst; b++) {
             await window.vantrel.invoke(commands[c][0], commands[c][1]);
             const now = performance.now();
             worst[c] = Math.max(worst[c], now - last);
             last = now;
           }
           means[c].push((last - start) / burst);
         }
       }
       return { means, worst };
     })().then(done, (error) => done(String(error)));`,
    commands,
    samples,
    burst,
  );
  if (typeof measured !== "object") throw new Error(String(measured));
  const stats = measured.means.map((list, c) => {
    const sorted = [...list].sort((a, b) => a - b);
    return { median: sorted[Math.floor(sorted.length / 2)], worst: measured.worst[c] };
  });
  const anchor = stats[0];
  console.log(`${samples} samples of ${burst} back-to-back calls per command, interleaved; times in ms`);
  console.log("command                     median    worst   median/anchor  worst/anchor");
  commands.forEach(([name], c) => {
    const { median, worst } = stats[c];
    console.log(
      `${name.padEnd(26)} ${median.toFixed(3).padStart(7)} ${worst.toFixed(3).padStart(8)} ` +
        `${(median / anchor.median).toFixed(2).padStart(14)} ${(worst / anchor.worst).toFixed(2).padStart(13)}`,
    );
  });
} finally {
  await stop();
}
