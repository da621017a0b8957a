// How a field names itself and its value: label texts, the select's shown label, and the text of a
// validation error.

import type { Field, Label } from "./schema";
import { fieldLabel } from "./schema";
import type { OptionError, OptionErrors } from "./validate";
import { optionValueText } from "./values";

// The page's translate function (the language store's `t`).
export type Translate = (key: string, params?: Readonly<Record<string, unknown>>) => string;

export function labelText(label: Label, t: Translate): string {
  return "key" in label ? t(label.key) : label.text;
}

// The select's button: the label of the option whose value is the value's text (absent counts as ""),
// else the value itself as text, so a stored value that is no option stays visible.
export function selectLabel(field: Field, value: unknown): Label {
  const text = optionValueText(value);
  const option = field.options?.find((candidate) => candidate.value === text);
  return option ? option.label : { text };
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
