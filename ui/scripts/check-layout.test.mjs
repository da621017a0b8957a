// @vitest-environment node
// The layout check's rule for the later texts, run on a small page of its own: a module of the first
// script may not name a later key, in any form; a chunk it loads with import() may.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execPath } from "node:process";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";

const script = fileURLToPath(new URL("./check-layout.mjs", import.meta.url));
let dir = "";

function check(files) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "texts-check-"));
  const page = {
    "main.ts": 'import { start } from "./start";\nvoid start;\n',
    "texts/zhLater.ts": 'export const zhLater = {\n  "about.title": "关于",\n  "about.update.title": "更新",\n};\n',
    "texts/later.ts": 'import { zhLater } from "./zhLater";\nexport const LATER_TEXTS = { zh: zhLater };\n',
    ...files,
  };
  for (const [name, text] of Object.entries(page)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), text);
  }
  try {
    execFileSync(execPath, [script, dir], { encoding: "utf8", stdio: "pipe" });
    return "holds";
  } catch (error) {
    return String(error.stderr);
  }
}

afterEach(() => fs.rmSync(dir, { recursive: true, force: true }));

describe("the first script and the later texts", () => {
  it.each([
    ["start texts only, later keys in a chunk, the later texts by type", {
      "start.ts": 'import type { LaterTexts } from "./texts/later";\nexport const start = () => import("./page").then(() => "nav.devices");\n',
      "page.ts": 'export const title = "about.title";\n',
    }],
    ["a template that builds no later key", { "start.ts": "export const start = (id) => `nav.${id}`;\n" }],
  ])("holds: %s", (_, files) => {
    expect(check(files)).toBe("holds");
  });

  it.each([
    ["a later key as a string", { "start.ts": "export const start = 'about.title';\n" }, "start.ts: is in the first script but names about.title"],
    ["a later key in a component's template", {
      "start.ts": 'import Card from "./Card.vue";\nexport const start = Card;\n',
      "Card.vue": '<template><p>{{ t("about.update.title") }}</p></template>\n',
    }, "Card.vue: is in the first script but names about.update.title"],
    ["a template that builds later keys", { "start.ts": "export const start = (id) => `about.${id}`;\n" }, "names `about.${id}` (about.title, about.update.title)"],
    ["a prefix that builds later keys", { "start.ts": 'export const start = (id) => "about.update." + id;\n' }, "names about.update.… (about.update.title)"],
    ["the later texts imported as values", { "start.ts": 'export { LATER_TEXTS as start } from "./texts/later";\n' }, "texts/later.ts: the later texts are in the first script"],
  ])("fails: %s", (_, files, problem) => {
    expect(check(files)).toContain(problem);
  });
});
