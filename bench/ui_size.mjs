// Size of the built interface beside its anchor, an empty Vue + Pinia page (bench/ui_empty), both built
// now with the interface's own Vite settings (ui/vite.config.ts): the JavaScript the page loads before
// its first paint (the entry script and what it imports statically; the chunks it loads on demand come
// later), and all of its JavaScript and CSS, raw and gzip-compressed (level 9), with the ratios of the
// interface to the anchor. The goal: at most 2.5 times the anchor's JavaScript before the first paint.
// Usage: node bench/ui_size.mjs
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.join(here, "..", "ui");
const require = createRequire(path.join(uiDir, "package.json"));
const { build } = await import(require.resolve("vite"));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-ui-size-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

async function buildPage(root, outDir) {
  await build({
    root,
    configFile: path.join(uiDir, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true, manifest: true },
  });
  return outDir;
}

// Some files of the output, raw and gzip-compressed, summed.
function sizeOf(dist, files) {
  let raw = 0;
  let gzip = 0;
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(dist, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { files: files.length, raw, gzip };
}

// The files of one kind under the output.
function measure(dist, extension) {
  return sizeOf(dist, fs.readdirSync(dist, { recursive: true }).filter((name) => name.endsWith(extension)));
}

// The files of one kind that the entry page loads before anything runs: the entry chunk and its static
// imports, followed through the build's manifest.
function measureFirst(dist, extension) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dist, ".vite", "manifest.json"), "utf8"));
  const entry = Object.keys(manifest).find((key) => manifest[key].isEntry);
  const seen = new Set();
  const files = new Set();
  const visit = (key) => {
    if (seen.has(key)) return;
    seen.add(key);
    const chunk = manifest[key];
    for (const file of [chunk.file, ...(chunk.css ?? [])]) if (file.endsWith(extension)) files.add(file);
    for (const next of chunk.imports ?? []) visit(next);
  };
  visit(entry);
  return sizeOf(dist, [...files]);
}

// The anchor is built from a copy beside the interface's packages, so that it resolves the same Vue and
// Pinia through the same settings.
const anchorRoot = path.join(scratch, "empty");
fs.cpSync(path.join(here, "ui_empty"), anchorRoot, { recursive: true });
fs.symlinkSync(path.join(uiDir, "node_modules"), path.join(anchorRoot, "node_modules"), "dir");

const subjects = [
  { label: "interface", dist: await buildPage(uiDir, path.join(scratch, "interface-dist")) },
  { label: "empty Vue + Pinia", dist: await buildPage(anchorRoot, path.join(scratch, "empty-dist")) },
];

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : "n/a");
for (const subject of subjects) {
  subject.first = measureFirst(subject.dist, ".js");
  subject.js = measure(subject.dist, ".js");
  subject.css = measure(subject.dist, ".css");
  subject.total = { raw: subject.js.raw + subject.css.raw, gzip: subject.js.gzip + subject.css.gzip };
  console.log(
    `${subject.label}: JavaScript before the first paint ${kib(subject.first.raw)} (gzip ${kib(subject.first.gzip)}) ` +
      `in ${subject.first.files} file(s); in all, JavaScript ${kib(subject.js.raw)} (gzip ${kib(subject.js.gzip)}) in ${subject.js.files} file(s), ` +
      `CSS ${kib(subject.css.raw)} (gzip ${kib(subject.css.gzip)}) in ${subject.css.files} file(s)`,
  );
}
const [page, anchor] = subjects;
const firstRatio = page.first.raw / anchor.first.raw;
console.log(
  `ratio interface / empty page: JavaScript before the first paint ${ratio(page.first.raw, anchor.first.raw)} ` +
    `(gzip ${ratio(page.first.gzip, anchor.first.gzip)}); all JavaScript ${ratio(page.js.raw, anchor.js.raw)} (gzip ${ratio(page.js.gzip, anchor.js.gzip)}), ` +
    `JavaScript and CSS ${ratio(page.total.raw, anchor.total.raw)} (gzip ${ratio(page.total.gzip, anchor.total.gzip)})`,
);
console.log(
  `JavaScript before the first paint, goal: at most 2.5 x the empty page; ${firstRatio <= 2.5 ? "met" : "missed"} at ${firstRatio.toFixed(2)}`,
);
