// The sidebar's items in their order, with their labels and icons. The about item opens the about
// dialog instead of a page.
import type { Component } from "vue";
import {
  AppWindow,
  CircleDot,
  Info,
  Keyboard,
  MonitorSmartphone,
  Package,
  Settings,
  SlidersHorizontal,
  Smartphone,
  Video,
  Volume2,
} from "lucide-vue-next";
import type { PageId } from "../frame/pages";
import type { TextKey } from "../texts/translate";

export interface PageItem {
  kind: "page";
  id: PageId;
  label: TextKey;
  icon: Component;
}

export type NavEntry = PageItem | { kind: "separator" } | { kind: "about"; label: TextKey; icon: Component };

export const PAGE_ITEMS: readonly PageItem[] = [
  { kind: "page", id: "devices", label: "nav.devices", icon: Smartphone },
  { kind: "page", id: "source", label: "nav.source", icon: MonitorSmartphone },
  { kind: "page", id: "video", label: "nav.video", icon: Video },
  { kind: "page", id: "audio", label: "nav.audio", icon: Volume2 },
  { kind: "page", id: "control", label: "nav.control", icon: Keyboard },
  { kind: "page", id: "record", label: "nav.record", icon: CircleDot },
  { kind: "page", id: "window", label: "nav.window", icon: AppWindow },
  { kind: "page", id: "advanced", label: "nav.advanced", icon: SlidersHorizontal },
  { kind: "page", id: "environment", label: "nav.environment", icon: Package },
  { kind: "page", id: "settings", label: "nav.settings", icon: Settings },
];

const page = (id: PageId): PageItem => PAGE_ITEMS.find((item) => item.id === id)!;

export const NAV_ENTRIES: readonly NavEntry[] = [
  page("devices"),
  page("source"),
  page("video"),
  page("audio"),
  page("control"),
  page("record"),
  page("window"),
  page("advanced"),
  { kind: "separator" },
  page("environment"),
  page("settings"),
  { kind: "about", label: "nav.about", icon: Info },
];

// The top bar's title: the page's label, or the devices label for a page without one.
export function pageTitleKey(id: unknown): TextKey {
  return PAGE_ITEMS.find((item) => item.id === id)?.label ?? "nav.devices";
}

// The launch bar shows on every page but these two.
export function showsLaunchBar(id: PageId): boolean {
  return id !== "environment" && id !== "settings";
}
