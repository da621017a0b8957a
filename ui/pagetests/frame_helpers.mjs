// What the frame's page tests share: the sidebar's pages and how to tell which one the frame shows.
import assert from "node:assert/strict";

// The sidebar's pages in order, with their labels; the about item follows them.
export const PAGES = [
  ["devices", "nav.devices"],
  ["source", "nav.source"],
  ["video", "nav.video"],
  ["audio", "nav.audio"],
  ["control", "nav.control"],
  ["record", "nav.record"],
  ["window", "nav.window"],
  ["advanced", "nav.advanced"],
  ["environment", "nav.environment"],
  ["settings", "nav.settings"],
];
export const ZOOM = { 100: 1, 115: 1.15, 130: 1.3, 150: 1.5 };
export const BACKGROUND = { dark: "rgb(11, 13, 17)", light: "rgb(242, 244, 247)" };

export const button = (opened, name) => opened.page.getByRole("button", { name, exact: true });

// The page the frame shows: the one section in view, the marked sidebar item and the top bar's title.
export async function shownPage(opened) {
  return opened.page.evaluate(() => ({
    sections: [...document.querySelectorAll("section[id^='page-']")]
      .filter((section) => section.checkVisibility())
      .map((section) => section.id.slice("page-".length)),
    marked: [...document.querySelectorAll("[aria-current='page']")].map((item) => item.textContent.trim()),
    title: document.querySelector("header h1")?.textContent.trim(),
  }));
}

export async function expectPage(opened, id, texts) {
  const label = texts[PAGES.find(([page]) => page === id)[1]];
  assert.deepEqual(await shownPage(opened), { sections: [id], marked: [label], title: label });
}

export async function isFocused(locator) {
  return locator.evaluate((element) => element === document.activeElement);
}

// What the page sent the tray last.
export async function lastTrayLabels(opened) {
  return (await opened.argsOf("set_tray_menu_labels")).at(-1);
}

