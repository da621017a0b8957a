// Test support for the environment, settings and about pages: the whole page (App with the frame's
// start and boot) over a fake host in jsdom, with helpers to find controls as a user names them.
// Only tests import this module.
import { createApp } from "vue";
import { afterNextPaint, loadLaterParts } from "../layout/slots";
import { afterEach, vi } from "vitest";
import App from "../App.vue";
import { provideApi } from "../core/useApi";
import { startFrame } from "../frame/boot";
import type { PageId } from "../frame/pages";
import { createTestFrame, settle, testOptionModel } from "./frame";
import { provideOptionModel } from "../options/useOptionModel";
import { useNavigationStore } from "../frame/navigationStore";
import type { AnswerTable } from "./fakeHost";

export interface TestPageOptions {
  answers?: AnswerTable;
  lang?: "zh" | "en";
}

// Starts the page as main.ts does and waits for its boot; `close()` takes it down.
export async function startTestPage({ answers = {}, lang = "en" }: TestPageOptions = {}) {
  vi.stubGlobal("matchMedia", (query: string) => Object.assign(new EventTarget(), { matches: false, media: query }));
  localStorage.clear();
  localStorage.setItem("vantrel-ui-lang", lang);
  const frame = createTestFrame({ answers });
  const app = createApp(App);
  app.use(frame.pinia);
  provideApi(app, frame.api);
  provideOptionModel(app, testOptionModel);
  const root = document.createElement("div");
  document.body.append(root);
  const started = startFrame({ app, api: frame.api, pinia: frame.pinia, mount: () => app.mount(root) });
  await started.booted;
  await laterPartsBuilt(root);
  return {
    ...frame,
    root,
    close(): void {
      started.context.scope.stop();
      app.unmount();
      root.remove();
      document.body.innerHTML = "";
      vi.unstubAllGlobals();
    },
  };
}

// The pages after the start page and the dialogs are chunks that the frame loads once it has painted:
// waits until the frame has painted (its dialogs are built then, after the frame's own wait), they are
// loaded, and the page shown is built (the others are built on their first visit).
export async function laterPartsBuilt(root: ParentNode = document): Promise<void> {
  await afterNextPaint();
  await loadLaterParts();
  await vi.waitFor(
    () => {
      const sections = [...root.querySelectorAll<HTMLElement>(".page-section")];
      const shown = sections.filter((section) => section.style.display !== "none");
      if (shown.length === 0 || shown.some((section) => !section.firstElementChild)) {
        throw new Error("the later pages are not built yet");
      }
    },
    { timeout: 60_000, interval: 10 },
  );
  await settle();
}

export type TestPage = Awaited<ReturnType<typeof startTestPage>>;

// The page of a test file: `open` starts it over the answers given, on `pageId` when one is named, with
// the console's errors kept quiet; after each test the page goes, and so do spies and fake timers.
export function pageForEachTest(pageId?: PageId) {
  let page: TestPage | undefined;
  afterEach(() => {
    page?.close();
    page = undefined;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
  return {
    async open(answers: AnswerTable = {}, lang: "zh" | "en" = "en"): Promise<TestPage> {
      vi.spyOn(console, "error").mockImplementation(() => {});
      page = await startTestPage({ answers, lang });
      if (pageId) {
        useNavigationStore().navigate(pageId);
        await settle();
      }
      return page;
    },
    current: (): TestPage | undefined => page,
  };
}

// The accessible name of an element as the page gives it: aria-label, aria-labelledby, else its text.
function nameOf(element: Element): string {
  const label = element.getAttribute("aria-label");
  if (label) return label.trim();
  const ids = element.getAttribute("aria-labelledby");
  if (ids) {
    return ids
      .split(/\s+/)
      .map((id) => document.getElementById(id)?.textContent?.trim() ?? "")
      .join(" ")
      .trim();
  }
  return (element.textContent ?? "").replace(/\s+/g, " ").trim();
}

export function byRole(role: string, name: string | RegExp, within: ParentNode = document): HTMLElement[] {
  const implicit: Record<string, string> = { button: "button", textbox: 'input[type="text"], input:not([type])' };
  const selector = [`[role="${role}"]`, implicit[role]].filter(Boolean).join(", ");
  return [...within.querySelectorAll<HTMLElement>(selector)].filter((element) => {
    const explicit = element.getAttribute("role");
    if (explicit && explicit !== role) return false;
    const text = nameOf(element);
    return typeof name === "string" ? text === name : name.test(text);
  });
}

export function theOne(role: string, name: string | RegExp, within: ParentNode = document): HTMLElement {
  const found = byRole(role, name, within);
  if (found.length !== 1) throw new Error(`expected one ${role} named ${name}, found ${found.length}`);
  return found[0];
}

export async function click(element: HTMLElement): Promise<void> {
  element.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  await settle();
}

export async function typeInto(element: HTMLElement, text: string): Promise<void> {
  (element as HTMLInputElement).value = text;
  element.dispatchEvent(new Event("input", { bubbles: true }));
  await settle();
}

export async function press(element: HTMLElement, key: string): Promise<void> {
  element.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  await settle();
}

export { settle };
