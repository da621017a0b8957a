// The order of the apps panel's list: pinned apps first, each part sorted by the chosen mode, then the
// search and the group headers. Sorting and searching are separate steps so that a keystroke in the
// search field only filters.
import type { AppEntry } from "../core/types";
import { nameCollator } from "../texts/language";
import type { AppSort, UsageByPackage } from "./appPrefs";

export interface SortedApps {
  pinned: AppEntry[];
  others: AppEntry[];
}

export type AppRow =
  | { kind: "header"; key: "appList.pinnedGroup" | "appList.allAppsGroup" }
  | { kind: "app"; app: AppEntry; pinned: boolean };

// Case and accents ignored, digit runs compared as numbers; English or Simplified Chinese.
export function appCollator(lang: string): Intl.Collator {
  return nameCollator(lang, "base");
}

function comparator(sort: AppSort, usage: UsageByPackage | undefined, lang: string): ((a: AppEntry, b: AppEntry) => number) | null {
  switch (sort.mode) {
    case "recent": {
      const opened = (app: AppEntry) =>
        usage && Object.hasOwn(usage, app.package) ? usage[app.package].lastOpenedAt : 0;
      return (a, b) => opened(b) - opened(a);
    }
    case "name":
    case "package": {
      const column = sort.mode;
      const sign = sort.directions[column] === "desc" ? -1 : 1;
      const collator = appCollator(lang);
      return (a, b) => sign * collator.compare(a[column], b[column]);
    }
    default:
      return null;
  }
}

// Array sort is stable, so equal keys (never-opened apps under "recent" included) keep the answer's order.
export function sortApps(
  apps: readonly AppEntry[],
  pins: readonly string[],
  usage: UsageByPackage | undefined,
  sort: AppSort,
  lang: string,
): SortedApps {
  const pinnedSet = new Set(pins);
  const pinned: AppEntry[] = [];
  const others: AppEntry[] = [];
  for (const app of apps) (pinnedSet.has(app.package) ? pinned : others).push(app);
  const compare = comparator(sort, usage, lang);
  if (compare) {
    pinned.sort(compare);
    others.sort(compare);
  }
  return { pinned, others };
}

export function matchesQuery(app: AppEntry, needle: string): boolean {
  return app.name.toLowerCase().includes(needle) || app.package.toLowerCase().includes(needle);
}

export function appRows(sorted: SortedApps, query: string): AppRow[] {
  const needle = query.trim().toLowerCase();
  const keep = needle === "" ? () => true : (app: AppEntry) => matchesQuery(app, needle);
  const pinned = sorted.pinned.filter(keep);
  const others = sorted.others.filter(keep);
  const rows: AppRow[] = [];
  if (pinned.length > 0) {
    rows.push({ kind: "header", key: "appList.pinnedGroup" });
    for (const app of pinned) rows.push({ kind: "app", app, pinned: true });
    if (others.length > 0) rows.push({ kind: "header", key: "appList.allAppsGroup" });
  }
  for (const app of others) rows.push({ kind: "app", app, pinned: false });
  return rows;
}
