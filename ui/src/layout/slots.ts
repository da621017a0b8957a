// What the frame places: one component per page, the launch bar under the content, the about dialog
// and the dialogs kept above the pages. Only the start page and the launch bar are in the page's first
// script: every other page and every dialog (the start page's own included) is a chunk, which the frame
// loads once the start page has painted (`loadLaterParts`), so the first paint waits for none of them.
// Each waits for the later texts too, so none is built before its texts are there.
import { defineAsyncComponent, type Component } from "vue";
import type { PageId } from "../frame/pages";
import DevicesPage from "../devices/DevicesPage.vue";
import LaunchBar from "../devices/LaunchBar.vue";
import { DEVICES_PAGE_DIALOGS } from "../devices/slots";
import type { OptionPageId } from "../options";
import { withLaterTexts } from "../texts/languageStore";

type LaterPart = Component & { __asyncLoader: () => Promise<unknown> };

const later = (load: () => Promise<Component>): LaterPart => defineAsyncComponent(withLaterTexts(load)) as LaterPart;
const optionPage = (id: OptionPageId): LaterPart =>
  later(() => import("../options").then((options) => options.OPTION_PAGE_COMPONENTS[id]));

const LATER_PAGES = {
  source: optionPage("source"),
  video: optionPage("video"),
  audio: optionPage("audio"),
  control: optionPage("control"),
  record: optionPage("record"),
  window: optionPage("window"),
  advanced: optionPage("advanced"),
  environment: later(() => import("../environment").then((environment) => environment.EnvironmentPage)),
  settings: later(() => import("../settings").then((settings) => settings.SettingsPage)),
};

export const PAGE_COMPONENTS: Readonly<Record<PageId, Component>> = { devices: DevicesPage, ...LATER_PAGES };

// Shown under the content on every page but environment and settings.
export const LAUNCH_BAR: Component = LaunchBar;

// Built while the frame's about flag is set; it closes itself through the about store.
export const ABOUT_DIALOG: Component = later(() => import("../about").then((about) => about.AboutDialog));

// Mounted above the pages from the start page's first paint on (the device parameters, the set-up
// guide, the unverified-download confirmation); each shows itself when its own state asks for it.
export const OVERLAYS: readonly Component[] = [
  later(() => import("../options").then((options) => options.DeviceParamsDialog)),
  later(() => import("../environment").then((environment) => environment.SetupGuideDialog)),
  later(() => import("../environment").then((environment) => environment.UnverifiedDialog)),
];

// Loads every later page and dialog; once it has ended, each of them is built at once when asked for,
// so a dialog opens in the same tick as before. Failures are the async components' own to report.
export function loadLaterParts(): Promise<void> {
  const parts = [
    ...Object.values(LATER_PAGES),
    ABOUT_DIALOG as LaterPart,
    ...(OVERLAYS as LaterPart[]),
    ...(DEVICES_PAGE_DIALOGS as LaterPart[]),
  ];
  return Promise.allSettled(parts.map((part) => part.__asyncLoader())).then(() => undefined);
}

// Resolves after the page's next painted frame (a callback before the frame, then a task after it), or
// after LATER_PARTS_WAIT_MS where no frame comes: a window started hidden does not paint, and a web
// view may hold its frame callbacks while it is not drawn.
export const LATER_PARTS_WAIT_MS = 200;

export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, LATER_PARTS_WAIT_MS);
    const painted = () =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      });
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(painted);
  });
}
