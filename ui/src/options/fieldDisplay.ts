// How a field shows its value and its error: label texts, the select's label, the slider's position and
// value text, the inputs' texts, and the text of a validation error.

import type { Field, Label } from "./schema";
import { fieldLabel } from "./schema";
import type { OptionError, OptionErrors } from "./validate";
import { formatOptionNumber, isBlankValue, optionValueNumber, optionValueText } from "./values";

// The page's translate function (the language store's `t`).
export type Translate = (key: string, params?: Readonly<Record<string, unknown>>) => string;

export function labelText(label: Label, t: Translate): string {
  return "key" in label ? t(label.key) : label.text;
}

// The text of a value without trimming, for inputs that show what is stored: "" for null and absent.
export function inputText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return formatOptionNumber(value);
  return optionValueText(value);
}

// The select's button: the label of the option whose value is the value's text (absent counts as ""),
// else the value itself as text, so a stored value that is no option stays visible.
export function selectLabel(field: Field, value: unknown): Label {
  const text = optionValueText(value);
  const option = field.options?.find((candidate) => candidate.value === text);
  return option ? option.label : { text };
}

// The slider's position: the value's number, 0 when it reads as none.
export function rangePosition(value: unknown): number {
  return optionValueNumber(value) ?? 0;
}

// The slider's fill in percent of its track, clamped to 0..100.
export function rangeFill(field: Field, value: unknown): number {
  const min = field.min ?? 0;
  const max = field.max ?? min;
  if (!(max > min)) return 0;
  const percent = ((rangePosition(value) - min) / (max - min)) * 100;
  return Math.min(100, Math.max(0, percent));
}

// The text beside a slider: the zero text for 0 or no value when the field has one, else the value
// followed by a blank and the unit when there is one.
export function rangeValueText(field: Field, value: unknown, t: Translate): string {
  if (field.zeroKey !== undefined && (value === 0 || isBlankValue(value))) return t(field.zeroKey);
  const text = optionValueText(value);
  return field.unit !== undefined && text !== "" ? `${text} ${field.unit}` : text;
}

// An error's text: its code with the field's label as `field` (the reference itself when no field has
// it) and the error's own parameters.
export function optionErrorText(error: OptionError, t: Translate): string {
  return t(error.code, { ...error.params, field: labelText(fieldLabel(error.ref), t) });
}

// One text per invalid value, in validation order, for the launch bar's and the dialog's list.
export function optionErrorTexts(errors: Readonly<OptionErrors>, t: Translate): string[] {
  return Object.values(errors).map((error) => optionErrorText(error, t));
}
