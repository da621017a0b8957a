// Cost of the interface's option work per launch-bar update: validateOptions plus buildLaunchArgs for a
// fully set options object with device overrides, side by side with a structuredClone of the same
// object in the same run, which anchors the figure to this machine's speed.
//
// Run from ui/ after `npm ci`:   node bench/options.bench.mjs
// It bundles src/options with rolldown (vite's own bundler, already in node_modules) into a temporary
// directory, imports the bundle, then times alternating rounds of both and prints the median time per
// call of each and their ratio. Nothing is asserted; the figures are for people to compare.

import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { rolldown } from "rolldown";

const ROUNDS = 15;
const CALLS_PER_ROUND = 4000;

async function loadOptionModules() {
  const dir = mkdtempSync(join(tmpdir(), "vantrel-options-bench-"));
  try {
    const source = fileURLToPath(new URL("../src/options/", import.meta.url));
    const entry = join(dir, "entry.js");
    writeFileSync(
      entry,
      ["buildArgs", "optionModel", "validate"].map((name) => `export * from ${JSON.stringify(join(source, `${name}.ts`))};`).join("\n"),
    );
    const bundle = await rolldown({ input: entry, logLevel: "silent" });
    const file = join(dir, "options.mjs");
    await bundle.write({ file, format: "esm" });
    await bundle.close();
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Every option away from its built-in default, and a device override that sets keys of four groups.
const config = {
  defaults: {
    source: { videoSource: "display", displayMode: "main", displayId: 2, newDisplayRes: "1920x1080", newDisplayDpi: 420, noVdDestroy: true, cameraFacing: "back", cameraSize: "1280x720", cameraFps: 60, cameraZoom: 2, cameraTorch: true },
    video: { videoCodec: "h265", videoEncoder: "OMX.qcom.video.encoder.avc", hwdec: "vaapi", bitrate: 16, maxSize: 1920, maxFps: 120, crop: "1224:1440:0:0", angle: "90", renderFit: "stretched", videoBuffer: 50 },
    audio: { audioOff: false, audioSource: "mic", audioCodec: "aac", audioEncoder: "c2.android.aac.encoder", audioDup: true, audioBitrate: 128, audioBuffer: 80, audioOutBuffer: 20 },
    control: { noControl: true, keyboard: "uhid", noKeyRepeat: true, mouse: "aoa", gamepad: "uhid", shortMod: ["lctrl", "lalt"], showTouches: true, turnScreenOff: true, screenOffTimeout: 300, stayAwake: true, keepActive: true, powerOffOnClose: true, clipboardOff: true },
    record: { recordOn: true, recordPath: "~/Videos/session.mkv", recordFormat: "mkv", recordOrientation: "180", noWindow: false, timeLimit: 3600, pauseOnExit: "if-error" },
    window: { windowTitle: "My Phone", borderless: true, fullscreen: true, alwaysOnTop: true, aspectLockOff: true, bgColor: "#101010", windowWidth: 1280, windowHeight: 720, windowX: 100, windowY: 50 },
    apps: { startApp: "org.mozilla.firefox" },
    advanced: { customArgs: '--window-title "Work Phone" --max-fps=30 --no-power-on', verbosity: "debug", printFps: true, cleanupOff: true, port: "27200:27210", tunnelHost: "127.0.0.1" },
  },
  overrides: {
    d1: {
      enabled: true,
      values: {
        video: { maxFps: 60, bitrate: "0x10" },
        window: { windowTitle: "Desk phone", fullscreen: false },
        control: { shortMod: ["ralt"] },
        advanced: { customArgs: "--max-size 1024 --turn-screen-off" },
      },
    },
  },
  migrations: { inputModeDefaults: true },
};

function medianPerCall(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] / CALLS_PER_ROUND;
}

function timeRound(work) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < CALLS_PER_ROUND; i++) work();
  return Number(process.hrtime.bigint() - start);
}

const { buildLaunchArgs, deviceLaunchInputs, validateOptions } = await loadOptionModules();
const { options, overrideRefs } = deviceLaunchInputs(config, "d1");

let sink = 0;
const buildOnce = () => {
  sink += buildLaunchArgs(options, validateOptions(options), overrideRefs).length;
};
const cloneOnce = () => {
  sink += Object.keys(structuredClone(options)).length;
};

const args = buildLaunchArgs(options, validateOptions(options), overrideRefs);
for (let i = 0; i < 3; i++) {
  timeRound(buildOnce);
  timeRound(cloneOnce);
}
const build = [];
const clone = [];
for (let round = 0; round < ROUNDS; round++) {
  build.push(timeRound(buildOnce));
  clone.push(timeRound(cloneOnce));
}

const buildNs = medianPerCall(build);
const cloneNs = medianPerCall(clone);
console.log(`options: ${args.length} arguments, ${Object.keys(validateOptions(options)).length} invalid, ${overrideRefs.size} override references`);
console.log(`validateOptions + buildLaunchArgs  ${(buildNs / 1000).toFixed(2)} µs per call`);
console.log(`structuredClone of the options     ${(cloneNs / 1000).toFixed(2)} µs per call`);
console.log(`ratio (build / clone)              ${(buildNs / cloneNs).toFixed(2)}`);
if (sink === 0) console.log("(no work was done)");
