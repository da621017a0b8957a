import { describe, expect, it } from "vitest";
import type { AppEntry } from "../core/types";
import { appRows, sortApps } from "./appOrder";
import { defaultAppSort, type AppSort, type UsageByPackage } from "./appPrefs";

const app = (name: string, pkg: string): AppEntry => ({ name, package: pkg, system: false });
const apps = [
  app("Zoom", "us.zoom.videomeetings"),
  app("calculator", "com.android.calculator2"),
  app("Camera 10", "com.cam.ten"),
  app("Camera 2", "com.cam.two"),
  app("Éclair", "org.eclair"),
  app("Maps", "com.google.android.apps.maps"),
];
const names = (list: AppEntry[]) => list.map((entry) => entry.name);
const sortOf = (mode: AppSort["mode"], name: "asc" | "desc" = "asc", pkg: "asc" | "desc" = "asc"): AppSort => ({
  mode,
  directions: { name, package: pkg },
});

describe("app order", () => {
  it("keeps the answer's order by default, pinned apps first", () => {
    const sorted = sortApps(apps, ["com.google.android.apps.maps", "us.zoom.videomeetings", "not.installed"], undefined, defaultAppSort(), "en");
    expect(names(sorted.pinned)).toEqual(["Zoom", "Maps"]);
    expect(names(sorted.others)).toEqual(["calculator", "Camera 10", "Camera 2", "Éclair"]);
  });

  it.each<[AppSort, string[]]>([
    [sortOf("name"), ["calculator", "Camera 2", "Camera 10", "Éclair", "Maps", "Zoom"]],
    [sortOf("name", "desc"), ["Zoom", "Maps", "Éclair", "Camera 10", "Camera 2", "calculator"]],
    [sortOf("package"), ["calculator", "Camera 10", "Camera 2", "Maps", "Éclair", "Zoom"]],
    [sortOf("package", "asc", "desc"), ["Zoom", "Éclair", "Maps", "Camera 2", "Camera 10", "calculator"]],
  ])("sorts by %j ignoring case and accents, digit runs as numbers", (sort, expected) => {
    expect(names(sortApps(apps, [], undefined, sort, "en").others)).toEqual(expected);
  });

  it("'recent' puts the newest opened first and keeps never-opened apps in order at the end of their group", () => {
    const usage: UsageByPackage = {
      "com.cam.two": { lastOpenedAt: 300, launchCount: 1 },
      "org.eclair": { lastOpenedAt: 500, launchCount: 4 },
      "us.zoom.videomeetings": { lastOpenedAt: 100, launchCount: 1 },
    };
    const sorted = sortApps(apps, ["us.zoom.videomeetings", "com.android.calculator2"], usage, sortOf("recent"), "en");
    expect(names(sorted.pinned)).toEqual(["Zoom", "calculator"]);
    expect(names(sorted.others)).toEqual(["Éclair", "Camera 2", "Camera 10", "Maps"]);
  });

  it("collates Chinese names for the Chinese language with numeric digit runs", () => {
    const list = [app("相机 10", "a"), app("相机 2", "b")];
    expect(names(sortApps(list, [], undefined, sortOf("name"), "zh").others)).toEqual(["相机 2", "相机 10"]);
  });
});

describe("search and group headers", () => {
  const sorted = sortApps(apps, ["us.zoom.videomeetings"], undefined, defaultAppSort(), "en");
  const shown = (query: string) =>
    appRows(sorted, query).map((row) => (row.kind === "header" ? `# ${row.key}` : `${row.pinned ? "*" : ""}${row.app.name}`));

  it("heads pinned apps and the rest when both are shown", () => {
    expect(shown("")).toEqual(["# appList.pinnedGroup", "*Zoom", "# appList.allAppsGroup", "calculator", "Camera 10", "Camera 2", "Éclair", "Maps"]);
  });

  it("searches names and packages with the trimmed, lower-cased query", () => {
    expect(shown("  CAMERA ")).toEqual(["Camera 10", "Camera 2"]);
    expect(shown("GOOGLE.android")).toEqual(["Maps"]);
    expect(shown("zoom")).toEqual(["# appList.pinnedGroup", "*Zoom"]);
    expect(shown("nothing like it")).toEqual([]);
    expect(shown("   ")).toHaveLength(8);
  });

  it("shows no header without pinned apps", () => {
    const plain = sortApps(apps, [], undefined, defaultAppSort(), "en");
    expect(appRows(plain, "").every((row) => row.kind === "app")).toBe(true);
  });
});
