// @vitest-environment node
import { describe, expect, it } from "vitest";
import { editGroupValue, type OptionDraft } from "./edits";
import { pageCardViews } from "./pageCards";
import { ADVANCED_PAGE_CARDS, GROUP_PAGES, RUN_LOG_CARD, type Page } from "./schema";

function page(group: string): Page {
  const found = GROUP_PAGES.find((candidate) => candidate.group === group);
  if (!found) throw new Error(group);
  return found;
}

// Card title -> shown field keys.
function shown(defaults: unknown, cards = page("source").cards): Record<string, string[]> {
  return Object.fromEntries(pageCardViews({ defaults }, cards).map((view) => [view.card.titleKey, view.fields.map((f) => f.field.key)]));
}

describe("the cards and fields a page shows", () => {
  it.each<[string, unknown, Record<string, string[]>]>([
    ["built-in defaults", {}, { "param.source.origin.title": ["videoSource", "displayMode", "displayId"] }],
    [
      "a camera",
      { source: { videoSource: "camera", displayMode: "new" } },
      {
        "param.source.origin.title": ["videoSource"],
        "param.source.camera.title": ["cameraFacing", "cameraSize", "cameraFps", "cameraZoom", "cameraTorch"],
      },
    ],
    [
      "a flex display",
      { source: { displayMode: "flex" } },
      {
        "param.source.origin.title": ["videoSource", "displayMode"],
        "param.source.virtual.title": ["newDisplayRes", "newDisplayDpi", "noVdDestroy"],
      },
    ],
    [
      "a new display",
      { source: { displayMode: " new " } },
      {
        "param.source.origin.title": ["videoSource", "displayMode"],
        "param.source.virtual.title": ["newDisplayRes", "newDisplayDpi", "noVdDestroy"],
      },
    ],
    ["a display mode that is no option", { source: { displayMode: "other" } }, { "param.source.origin.title": ["videoSource", "displayMode"] }],
  ])("on the source page with %s", (_name, defaults, expected) => {
    expect(shown(defaults)).toEqual(expected);
  });

  it("follows an edit: switching to flex shows the virtual display card and hides the display id", () => {
    const draft: OptionDraft = { defaults: {} };
    expect(shown(draft.defaults)["param.source.virtual.title"]).toBeUndefined();
    editGroupValue(draft, "source", "displayMode", "flex");
    const after = shown(draft.defaults);
    expect(after["param.source.origin.title"]).toEqual(["videoSource", "displayMode"]);
    expect(after["param.source.virtual.title"]).toBeDefined();
  });

  it("shows every card of the other pages, and the advanced page's three cards in order", () => {
    for (const group of ["video", "audio", "control", "record", "window"]) {
      expect(pageCardViews({ defaults: {} }, page(group).cards).map((view) => view.card)).toEqual(page(group).cards);
    }
    expect(Object.keys(shown({}, ADVANCED_PAGE_CARDS))).toEqual([
      "param.apps.launch.title",
      "param.advanced.network.title",
      "param.advanced.custom.title",
    ]);
    expect(shown({}, [RUN_LOG_CARD])).toEqual({ "param.advanced.runLog.title": ["verbosity", "printFps", "cleanupOff"] });
  });

  it("gives each field its effective value and the error of that value, reading each card's own group", () => {
    const defaults = { apps: { startApp: "org.example" }, advanced: { port: "27200:27183", tunnelHost: "a b", customArgs: "'x" } };
    const views = pageCardViews({ defaults }, ADVANCED_PAGE_CARDS);
    const fields = views.flatMap((view) => view.fields).map((f) => [f.field.ref, f.value, f.error?.code]);
    expect(fields).toEqual([
      ["apps.startApp", "org.example", undefined],
      ["advanced.port", "27200:27183", "validation.port"],
      ["advanced.tunnelHost", "a b", "validation.noSpace"],
      ["advanced.customArgs", "'x", "validation.quotePair"],
    ]);
  });

  it("shows built-in values where the configuration has none, and an error where a select holds no option", () => {
    const views = pageCardViews({ defaults: { video: { videoCodec: "mpeg2" } } }, page("video").cards);
    const codec = views[0]!.fields.find((f) => f.field.key === "videoCodec")!;
    expect(codec.value).toBe("mpeg2");
    expect(codec.error?.code).toBe("validation.select");
    const renderFit = views[1]!.fields.find((f) => f.field.key === "renderFit")!;
    expect(renderFit).toMatchObject({ value: "letterbox", error: undefined });
  });
});
