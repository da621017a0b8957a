// @vitest-environment node
// The case table that the core's tests read too, run through the interface's functions. A value of a
// row's "interface" object replaces the core's for the interface; every other value holds for both, so
// a row that fails here without such a value is a place where the two builders disagree.
import { beforeAll, describe, expect, it } from "vitest";
import casesText from "../../../tests/data/option_cases.json?raw";
import { buildLaunchArgs, deviceLaunchInputs, normalizeFlagName, splitCustomArgs } from "./buildArgs";
import {
  builtinOptionDefaults,
  mergeOptionLayer,
  migrateInputModeDefaults,
  migrateStoredOptions,
  renameLegacyOptionKeys,
  setBuiltinRecordPath,
  type OptionConfig,
} from "./optionModel";
import { cloneJson, type OptionsObject } from "./json";
import { validateOptions } from "./validate";
import { formatOptionNumber, optionNumber, optionValueNumber, optionValueText } from "./values";

type Row = Record<string, any>;
const cases: Record<string, any> = JSON.parse(casesText);
const section = (name: string): Row[] => {
  const rows = cases[name];
  if (!Array.isArray(rows) || rows.length === 0) throw new Error(`no option cases in section ${name}`);
  return rows;
};

// The interface's expectation for a field of a row.
function expected(row: Row, field: string): any {
  const own = row.interface;
  return own !== undefined && Object.prototype.hasOwnProperty.call(own, field) ? own[field] : row[field];
}

const label = (row: Row) => row.name ?? JSON.stringify(row);
const sorted = (refs: Iterable<string>) => [...refs].sort();
const ordered = (value: unknown) => JSON.stringify(value);

describe("the shared option case table", () => {
  // The machine's videos folder as the table assumes it; the core's tests give their builder the same.
  beforeAll(() => setBuiltinRecordPath(cases.builtinRecordPath));

  it("holds the built-in defaults, key order included", () => {
    expect(ordered(builtinOptionDefaults())).toBe(ordered(cases.builtinDefaults));
  });

  it("reads numbers of values", () => {
    for (const row of section("numberOfValue")) {
      const number = expected(row, "number");
      expect(optionValueNumber(row.value), JSON.stringify(row.value)).toBe(number);
      expect(optionNumber(row.value), JSON.stringify(row.value)).toBe(number ?? 0);
    }
  });

  it("writes numbers", () => {
    for (const row of section("numberWriting")) {
      expect(formatOptionNumber(row.number), String(row.number)).toBe(expected(row, "text"));
    }
  });

  it("gives texts of values", () => {
    for (const row of section("valueText")) {
      expect(optionValueText(row.value), JSON.stringify(row.value)).toBe(expected(row, "text"));
    }
  });

  it("judges values", () => {
    for (const row of section("validity")) {
      const [group, key] = row.ref.split(".");
      const errors = validateOptions({ [group]: { [key]: row.value } });
      const valid = expected(row, "valid");
      expect(Object.keys(errors), `${row.ref} = ${JSON.stringify(row.value)}`).toEqual(valid ? [] : [row.ref]);
    }
  });

  it("lays layers over bases", () => {
    for (const row of section("merge")) {
      const layerBefore = ordered(row.layer);
      expect(ordered(mergeOptionLayer(row.base, row.layer)), label(row)).toBe(ordered(row.result));
      expect(ordered(row.layer), label(row)).toBe(layerBefore);
    }
  });

  it("renames legacy keys", () => {
    for (const row of section("renames")) {
      const options = cloneJson(row.options);
      expect(renameLegacyOptionKeys(options), label(row)).toBe(row.changed);
      expect(ordered(options), label(row)).toBe(ordered(row.result));
    }
  });

  it("migrates input modes", () => {
    for (const row of section("inputModeMigration")) {
      const options = cloneJson(row.options);
      migrateInputModeDefaults(options);
      expect(options, label(row)).toEqual(row.result);
    }
  });

  it("splits custom arguments", () => {
    for (const row of section("splitCustomArgs")) {
      expect(splitCustomArgs(row.text), JSON.stringify(row.text)).toEqual(expected(row, "tokens"));
    }
  });

  it("names flags", () => {
    for (const row of section("flagNames")) {
      expect(normalizeFlagName(row.text), JSON.stringify(row.text)).toBe(expected(row, "flag"));
    }
  });

  it("builds arguments", () => {
    for (const row of section("builder")) {
      const options: OptionsObject = row.bare ? row.options : mergeOptionLayer(builtinOptionDefaults(), row.options);
      const invalid: string[] = expected(row, "invalid");
      if (!row.invalidGiven) expect(sorted(Object.keys(validateOptions(options))), label(row)).toEqual(sorted(invalid));
      const before = ordered(options);
      expect(buildLaunchArgs(options, new Set(invalid), row.overrides), label(row)).toEqual(expected(row, "args"));
      expect(ordered(options), label(row)).toBe(before);
    }
  });

  describe("devices", () => {
    // The configuration as the interface's store holds it: migrated once after loading, with its
    // unsaved edits.
    function storeConfig(row: Row): OptionConfig {
      const loaded = migrateStoredOptions(cloneJson(row.config) as OptionConfig).config;
      return { ...loaded, ...expected(row, "unsaved") };
    }

    it("layers and builds each device's options", () => {
      for (const row of section("devices")) {
        const config = storeConfig(row);
        const { options, invalid, overrideRefs } = deviceLaunchInputs(config, row.deviceId);
        expect(sorted(overrideRefs), label(row)).toEqual(sorted(expected(row, "overrideRefs")));
        expect(sorted(Object.keys(invalid)), label(row)).toEqual(sorted(expected(row, "invalid")));
        expect(buildLaunchArgs(options, invalid, overrideRefs), label(row)).toEqual(expected(row, "args"));
        for (const [group, keys] of Object.entries<Record<string, unknown>>(row.options ?? {})) {
          for (const [key, value] of Object.entries(keys)) {
            expect((options[group] as Record<string, unknown>)[key], `${label(row)}: ${group}.${key}`).toEqual(value);
          }
        }
        for (const ref of row.absent ?? []) {
          const [group, key] = ref.split(".");
          expect(Object.keys(options[group] as object), `${label(row)}: ${ref}`).not.toContain(key);
        }
      }
    });

    it("leaves the configuration as it was", () => {
      for (const row of section("devices")) {
        const before = ordered(row.config);
        deviceLaunchInputs(row.config, row.deviceId);
        migrateStoredOptions(row.config);
        expect(ordered(row.config), label(row)).toBe(before);
      }
    });

    it("differs from the core only through the load-time migration where a row says so", () => {
      const marked = section("devices").filter((row) => row.interface?.difference === "migrationAtLoad");
      expect(marked.length).toBeGreaterThan(0);
      for (const row of marked) {
        // Built straight from the stored configuration, as the core does, but without its migration.
        const { options, invalid, overrideRefs } = deviceLaunchInputs(row.config, row.deviceId);
        const args = buildLaunchArgs(options, invalid, overrideRefs);
        const sameOptions = Object.entries<Record<string, unknown>>(row.options ?? {}).every(([group, keys]) =>
          Object.entries(keys).every(([key, value]) => ordered((options[group] as Record<string, unknown>)[key]) === ordered(value)),
        );
        const sameAbsent = (row.absent ?? []).every((ref: string) => {
          const [group, key] = ref.split(".");
          return !Object.keys(options[group] as object).includes(key!);
        });
        expect(sameOptions && sameAbsent && ordered(args) === ordered(row.args), label(row)).toBe(false);
      }
    });
  });

  describe("marks of differences", () => {
    const marked = Object.keys(cases)
      .filter((name) => Array.isArray(cases[name]))
      .flatMap((name) => (cases[name] as Row[]).filter((row) => row.interface !== undefined).map((row) => ({ name, row })));

    it("name only the differences the table explains, and each has a row", () => {
      const known = Object.keys(cases.differences);
      expect(known.sort()).toEqual(
        [
          "cropOverflow",
          "enabledUnlessFalse",
          "hexOverflow",
          "listTextTrim",
          "migrationAtLoad",
          "nextLine",
          "numberExponent",
          "numberPrefixes",
          "unsavedEdits",
        ].sort(),
      );
      const used = new Set(marked.map(({ row }) => row.interface.difference));
      expect([...used].sort()).toEqual(known);
    });

    it("sit only on rows where the interface's values differ from the core's", () => {
      for (const { name, row } of marked) {
        const fields = Object.keys(row.interface).filter((field) => field !== "difference" && field !== "unsaved");
        if (row.interface.difference === "migrationAtLoad") continue; // checked through the load step above
        expect(fields.length, `${name}: ${label(row)}`).toBeGreaterThan(0);
        const differs = fields.some((field) => ordered(row.interface[field]) !== ordered(row[field]));
        expect(differs, `${name}: ${label(row)}`).toBe(true);
      }
    });
  });
});
