// Validation of option values by the rule of each field's type (and, for texts, its key). Invalid values
// are stored like any other: validation only marks them, and the argument builder leaves them out.

import { getOwn, hasOwn, isPlainObject } from "./json";
import { OPTION_PAGES, fieldLabel, type Field, type Label } from "./schema";
import { isBlankValue, optionValueNumber, optionValueText } from "./values";

export type ValidationCode =
  | "validation.number"
  | "validation.min"
  | "validation.max"
  | "validation.cropFormat"
  | "validation.cropPositive"
  | "validation.newDisplayFormat"
  | "validation.sizeFormat"
  | "validation.hexColor"
  | "validation.port"
  | "validation.noSpace"
  | "validation.quotePair"
  | "validation.absolutePath"
  | "validation.select";

export interface OptionError {
  code: ValidationCode;
  params?: { min: number } | { max: number };
  ref: string;
}

// Field reference -> error, in the order of the pages and their fields.
export type OptionErrors = Record<string, OptionError>;

type Check = Omit<OptionError, "ref"> | null;

const CROP = /^(\d+):(\d+):\d+:\d+$/;
const NEW_DISPLAY = /^\d+x\d+(\/\d+)?$/;
const SIZE = /^\d+x\d+$/;
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
const PORTS = /^(\d+)(?::(\d+))?$/;
const SPACE = /\s/;

function checkNumber(value: unknown, field: Field): Check {
  if (isBlankValue(value)) return null;
  const number = optionValueNumber(value);
  if (number === null) return { code: "validation.number" };
  if (field.min !== undefined && number < field.min) return { code: "validation.min", params: { min: field.min } };
  if (field.max !== undefined && number > field.max) return { code: "validation.max", params: { max: field.max } };
  return null;
}

const isPort = (port: number) => port >= 1 && port <= 65535;

function checkText(value: unknown, field: Field): Check {
  const text = optionValueText(value);
  if (text === "") return null;
  switch (field.key) {
    case "crop": {
      const parts = CROP.exec(text);
      if (!parts) return { code: "validation.cropFormat" };
      return Number(parts[1]) > 0 && Number(parts[2]) > 0 ? null : { code: "validation.cropPositive" };
    }
    case "newDisplayRes":
      return NEW_DISPLAY.test(text) ? null : { code: "validation.newDisplayFormat" };
    case "cameraSize":
      return SIZE.test(text) ? null : { code: "validation.sizeFormat" };
    case "bgColor":
      return HEX_COLOUR.test(text) ? null : { code: "validation.hexColor" };
    case "port": {
      const parts = PORTS.exec(text);
      if (!parts) return { code: "validation.port" };
      const start = Number(parts[1]);
      const end = parts[2] === undefined ? start : Number(parts[2]);
      return isPort(start) && isPort(end) && end >= start ? null : { code: "validation.port" };
    }
    case "tunnelHost":
      return SPACE.test(text) ? { code: "validation.noSpace" } : null;
    case "customArgs":
      return count(text, "'") % 2 === 0 && count(text, '"') % 2 === 0 ? null : { code: "validation.quotePair" };
    // scrcpy would open any other path in whatever folder it was started in.
    case "recordPath":
      return text.startsWith("/") ? null : { code: "validation.absolutePath" };
    default:
      return null;
  }
}

function count(text: string, character: string): number {
  let found = 0;
  for (let at = text.indexOf(character); at !== -1; at = text.indexOf(character, at + 1)) found++;
  return found;
}

function checkSelect(value: unknown, field: Field): Check {
  if (isBlankValue(value)) return null;
  const text = optionValueText(value);
  if (text === "" || field.options?.some((option) => option.value === text)) return null;
  return { code: "validation.select" };
}

function checkField(value: unknown, field: Field): Check {
  switch (field.type) {
    case "range":
    case "number":
      return checkNumber(value, field);
    case "text":
    case "textarea":
      return checkText(value, field);
    case "select":
      return checkSelect(value, field);
    default:
      return null;
  }
}

// Every field whose key its group holds, page by page; absent groups, groups that are not objects and
// absent keys are skipped.
export function validateOptions(options: unknown): OptionErrors {
  const errors: OptionErrors = {};
  if (!isPlainObject(options)) return errors;
  for (const page of OPTION_PAGES) {
    const values = getOwn(options, page.group);
    if (!isPlainObject(values)) continue;
    for (const card of page.cards) {
      for (const field of card.fields) {
        if (!hasOwn(values, field.key)) continue;
        const error = checkField(values[field.key], field);
        if (error) errors[field.ref] = { ...error, ref: field.ref };
      }
    }
  }
  return errors;
}

// What an error's text is made of: its code, translated with the field's label (a text key to
// translate, or a text shown as written) as `field` and the error's own parameters.
export function errorTextInputs(error: OptionError): { code: ValidationCode; field: Label; params: Record<string, number> } {
  return { code: error.code, field: fieldLabel(error.ref), params: { ...error.params } };
}
