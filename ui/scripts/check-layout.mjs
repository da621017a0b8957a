// node scripts/check-layout.mjs [src folder]
// Fails when the page's code breaks a rule of the house (ui/README.md):
// - a rule module imports vue or pinia (types excepted) or any store;
// - anything but host.ts (and the fake host that stands in for it in tests) touches `window.vantrel`;
// - a store is defined outside a `*Store.ts` file or under a name other than `use…Store`;
// - stores import each other, directly or round a ring of stores;
// - code outside the tests imports the test helpers in testing/;
// - a module of the page's first script (main.ts and its static imports, up to the chunks it loads with
//   `import()`) names a key of the later texts (texts/zhLater.ts), as a string or as the start of a key
//   it builds ("param." + id, `about.${name}`), or imports the later texts other than by type.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const src = path.resolve(process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), "../src"));

function filesUnder(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return filesUnder(full);
    return /\.(ts|vue)$/.test(entry.name) ? [full] : [];
  });
}

const shown = (file) => path.relative(src, file).split(path.sep).join("/");
const isTest = (file) => file.endsWith(".test.ts") || shown(file).startsWith("testing/");
const isStore = (file) => /Store\.ts$/.test(file);
const WIRING = new Set(["main.ts", "host.ts", "boot.ts", "wiring.ts", "slots.ts", "index.ts"]);

// Kinds other than rules go by their file name: components, stores, composables (use…), directives
// (v…), declarations, tests and the modules that wire the app together.
function isRuleModule(file) {
  const name = path.basename(file);
  if (!name.endsWith(".ts") || isTest(file) || isStore(file) || name.endsWith(".d.ts")) return false;
  if (/^use[A-Z]/.test(name) || /^v[A-Z]/.test(name)) return false;
  return !WIRING.has(name);
}

const IMPORT = /(?:^|[\s;}])(import|export)\s+(type\s+)?(?:[^"';]*?\s+from\s+)?["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/g;

function importsOf(file, text) {
  const found = [];
  for (const match of text.matchAll(IMPORT)) {
    const spec = match[3] ?? match[4];
    found.push({ spec, typeOnly: match[2] !== undefined, dynamic: match[4] !== undefined, resolved: resolve(file, spec) });
  }
  return found;
}

function resolve(file, spec) {
  if (!spec.startsWith(".")) return null;
  const base = path.resolve(path.dirname(file), spec);
  for (const candidate of [base, `${base}.ts`, `${base}.vue`, path.join(base, "index.ts")]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

const problems = [];
const storeEdges = new Map();
for (const file of filesUnder(src)) {
  const text = fs.readFileSync(file, "utf8");
  const imports = importsOf(file, text);
  if (isRuleModule(file)) {
    for (const imported of imports) {
      if (/^(vue|pinia)$/.test(imported.spec) && !imported.typeOnly) {
        problems.push(`${shown(file)}: a rule module imports ${imported.spec}`);
      } else if (imported.resolved && isStore(imported.resolved)) {
        problems.push(`${shown(file)}: a rule module imports the store ${shown(imported.resolved)}`);
      }
    }
  }
  if (!isTest(file)) {
    for (const imported of imports) {
      if (imported.resolved && shown(imported.resolved).startsWith("testing/")) {
        problems.push(`${shown(file)}: imports the test helper ${shown(imported.resolved)}`);
      }
    }
  }
  if (shown(file) !== "host.ts" && !isTest(file) && /\.vantrel\b|\[\s*["']vantrel["']\s*\]/.test(text)) {
    problems.push(`${shown(file)}: touches window.vantrel, which only host.ts may`);
  }
  if (/\bdefineStore\s*\(/.test(text) && !isTest(file)) {
    if (!isStore(file)) problems.push(`${shown(file)}: defines a store outside a *Store.ts file`);
    for (const match of text.matchAll(/export\s+const\s+(\w+)\s*=\s*defineStore\b/g)) {
      if (!/^use[A-Z]\w*Store$/.test(match[1])) problems.push(`${shown(file)}: store ${match[1]} is not named use…Store`);
    }
  }
  if (isStore(file) && !isTest(file)) {
    storeEdges.set(file, imports.map((i) => i.resolved).filter((r) => r && isStore(r)));
  }
}

// The first script: main.ts and everything it imports statically. Type-only imports are left out, as the
// build leaves them out; `import()` starts a chunk, which the regular expression does not follow.
function firstScript() {
  const seen = new Set();
  const stack = [path.join(src, "main.ts")];
  while (stack.length > 0) {
    const file = stack.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    if (!/\.(ts|vue)$/.test(file)) continue;
    for (const imported of importsOf(file, fs.readFileSync(file, "utf8"))) {
      if (!imported.typeOnly && imported.resolved && !imported.dynamic) stack.push(imported.resolved);
    }
  }
  return seen;
}

const LATER_TEXTS = new Set(["texts/later.ts", "texts/zhLater.ts", "texts/enLater.ts"]);

// What a module names of the later keys: each name (a key, a prefix, a template) with the keys it covers.
function laterKeysNamed(text, laterKeys) {
  const named = [];
  const covered = (name, test) => {
    const keys = [...laterKeys].filter(test);
    if (keys.length > 0) named.push({ name, keys });
  };
  const escape = (part) => part.replace(/[.*+?^$()|[\]\\{}]/g, "\\$&");
  for (const match of text.matchAll(/["'`]([A-Za-z]\w*(?:\.\w+)+)["'`]/g)) {
    covered(match[1], (key) => key === match[1]);
  }
  // A key built from a prefix: a quoted prefix ending in a dot, or a template that starts with a group.
  for (const match of text.matchAll(/["'`]([A-Za-z]\w*(?:\.\w+)*\.)["'`]/g)) {
    covered(`${match[1]}…`, (key) => key.startsWith(match[1]));
  }
  for (const match of text.matchAll(/`([A-Za-z]\w*\.[^`]*?\$\{[^`]*?)`/g)) {
    const pattern = new RegExp(`^${match[1].split(/\$\{[^}]*\}/).map(escape).join(".+")}$`);
    covered(`\`${match[1]}\``, (key) => pattern.test(key));
  }
  return named;
}

const laterTextsFile = path.join(src, "texts/zhLater.ts");
if (fs.existsSync(laterTextsFile)) {
  const laterKeys = new Set([...fs.readFileSync(laterTextsFile, "utf8").matchAll(/^\s*"([\w.]+)":/gm)].map((m) => m[1]));
  for (const file of firstScript()) {
    const name = shown(file);
    if (LATER_TEXTS.has(name)) {
      problems.push(`${name}: the later texts are in the first script (import them by type only)`);
      continue;
    }
    if (!/\.(ts|vue)$/.test(file) || /^texts\/(en|zh)\.ts$/.test(name)) continue;
    for (const { name: key, keys: shownLater } of laterKeysNamed(fs.readFileSync(file, "utf8"), laterKeys)) {
      const which = shownLater.length === 1 && shownLater[0] === key ? "" : ` (${shownLater.slice(0, 3).join(", ")}${shownLater.length > 3 ? ", …" : ""})`;
      problems.push(`${name}: is in the first script but names ${key}${which} of the later texts (texts/zhLater.ts)`);
    }
  }
}

// A ring of stores: depth-first search over store-to-store imports.
const state = new Map();
function visit(store, trail) {
  state.set(store, "open");
  for (const next of storeEdges.get(store) ?? []) {
    if (state.get(next) === "open") {
      const ring = [...trail.slice(trail.indexOf(next)), next].map(shown).join(" -> ");
      problems.push(`stores import each other: ${ring}`);
    } else if (!state.has(next)) {
      visit(next, [...trail, next]);
    }
  }
  state.set(store, "done");
}
for (const store of storeEdges.keys()) if (!state.has(store)) visit(store, [store]);

if (problems.length > 0) {
  console.error(`The page's layout rules are broken (see ui/README.md):\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`layout rules hold for ${shown(src) || "src"}`);
