// @vitest-environment node
import { describe, expect, it } from "vitest";
import { builtinOptionDefaults, OPTION_GROUPS } from "./optionModel";
import {
  ADVANCED_PAGE_CARDS,
  DEVICE_FIELD_GROUPS,
  GROUP_PAGES,
  OPTION_PAGES,
  RUN_LOG_CARD,
  fieldLabel,
  findField,
  isShown,
  type Card,
  type Field,
} from "./schema";

const allFields: Field[] = OPTION_PAGES.flatMap((page) => page.cards.flatMap((card) => card.fields));
const sourceCards = OPTION_PAGES[0]!.cards;

function shownRefs(cards: readonly Card[], values: Record<string, unknown>): string[] {
  return cards.filter((card) => isShown(card, values)).flatMap((card) => card.fields.filter((f) => isShown(f, values)).map((f) => f.ref));
}

describe("the option schema", () => {
  it("binds every option key of the model to exactly one field of its group's page", () => {
    const defaults = builtinOptionDefaults();
    const modelRefs = OPTION_GROUPS.flatMap((group) => Object.keys(defaults[group] as object).map((key) => `${group}.${key}`));
    expect(allFields.map((f) => f.ref).sort()).toEqual(modelRefs.sort());
    expect(OPTION_PAGES.map((page) => page.group)).toEqual(OPTION_GROUPS);
    for (const page of OPTION_PAGES) {
      for (const f of page.cards.flatMap((card) => card.fields)) expect(f.group, f.ref).toBe(page.group);
    }
  });

  it("names hint, detail and label keys after the field", () => {
    for (const f of allFields) {
      const prefix = `param.${f.group}.${f.key}`;
      if (f.hintKey !== undefined) expect(f.hintKey).toBe(`${prefix}.hint`);
      expect(f.detailKeys.length, f.ref).toBeGreaterThan(0);
      f.detailKeys.forEach((key, i) => expect(key).toBe(`${prefix}.detail${i + 1}`));
      if ("key" in f.label) expect(f.label.key).toBe(`${prefix}.label`);
      else expect(f.label.text, f.ref).toMatch(/^--[a-z-]+/);
    }
  });

  it("offers the built-in default of every choice field among its options", () => {
    const defaults = builtinOptionDefaults();
    for (const f of allFields.filter((f) => f.type === "select" || f.type === "segmented")) {
      const builtin = (defaults[f.group] as Record<string, unknown>)[f.key];
      expect(f.options?.map((option) => option.value), f.ref).toContain(builtin);
    }
  });

  it("shows a Linux path as the recording placeholder", () => {
    expect(findField("record.recordPath")?.placeholder).toBe("/home/me/Videos/session.mp4");
  });

  describe("show conditions", () => {
    const table: Array<[string, Record<string, unknown>, string[]]> = [
      ["main display", { videoSource: "display", displayMode: "main" }, ["source.videoSource", "source.displayMode", "source.displayId"]],
      [
        "new display",
        { videoSource: "display", displayMode: "new" },
        ["source.videoSource", "source.displayMode", "source.newDisplayRes", "source.newDisplayDpi", "source.noVdDestroy"],
      ],
      [
        "flex display",
        { videoSource: "display", displayMode: "flex" },
        ["source.videoSource", "source.displayMode", "source.newDisplayRes", "source.newDisplayDpi", "source.noVdDestroy"],
      ],
      [
        "camera, whatever the display mode",
        { videoSource: "camera", displayMode: "flex" },
        ["source.videoSource", "source.cameraFacing", "source.cameraSize", "source.cameraFps", "source.cameraZoom", "source.cameraTorch"],
      ],
      [
        "camera with blanks around it, as the builder reads it",
        { videoSource: " camera ", displayMode: "main" },
        ["source.videoSource", "source.cameraFacing", "source.cameraSize", "source.cameraFps", "source.cameraZoom", "source.cameraTorch"],
      ],
      ["an empty group", {}, ["source.videoSource", "source.displayMode"]],
    ];

    it.each(table)("%s", (_name, values, refs) => {
      expect(shownRefs(sourceCards, values)).toEqual(refs);
    });

    it("has no condition outside the source page", () => {
      for (const page of OPTION_PAGES.slice(1)) {
        for (const card of page.cards) {
          expect(card.showWhen).toBeUndefined();
          for (const f of card.fields) expect(f.showWhen, f.ref).toBeUndefined();
        }
      }
    });
  });

  it("assembles the advanced page and the run-log card from the schema's cards", () => {
    expect(GROUP_PAGES.map((page) => page.group)).toEqual(["source", "video", "audio", "control", "record", "window"]);
    expect(ADVANCED_PAGE_CARDS.map((card) => card.titleKey)).toEqual([
      "param.apps.launch.title",
      "param.advanced.network.title",
      "param.advanced.custom.title",
    ]);
    expect(ADVANCED_PAGE_CARDS[2]!.twoColumns).toBe(true);
    expect(RUN_LOG_CARD.fields.map((f) => f.ref)).toEqual(["advanced.verbosity", "advanced.printFps", "advanced.cleanupOff"]);
  });

  it("names schema fields in every device field group", () => {
    for (const group of DEVICE_FIELD_GROUPS) {
      for (const { group: name, key } of group.fields) expect(findField(`${name}.${key}`), `${name}.${key}`).toBeDefined();
    }
    expect(DEVICE_FIELD_GROUPS.filter((group) => group.wide).map((group) => group.titleKey)).toEqual(["device.params.group.apps"]);
  });

  it("looks fields and their labels up by reference", () => {
    expect(findField("video.bitrate")).toMatchObject({ type: "range", min: 0, max: 64, unit: "Mbps", zeroKey: "common.auto" });
    expect(fieldLabel("video.crop")).toEqual({ text: "--crop W:H:X:Y" });
    expect(fieldLabel("advanced.customArgs")).toEqual({ key: "param.advanced.customArgs.label" });
    for (const ref of ["video.future", "video", "", "toString", "__proto__.x", "video.constructor"]) {
      expect(findField(ref), ref).toBeUndefined();
      expect(fieldLabel(ref), ref).toEqual({ text: ref });
    }
  });
});
