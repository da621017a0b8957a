// How a field names itself and its value: label texts, the select's shown label, and the text of a
// validation error.

import type { Translate } from "../texts/translate";
import type { Field, Label } from "./schema";
import { errorTextInputs, type OptionError, type OptionErrors } from "./validate";
import { optionValueText } from "./values";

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
  const { code, field, params } = errorTextInputs(error);
  return t(code, { ...params, field: labelText(field, t) });
}

// One text per invalid value, in validation order, for the launch bar's and the dialog's list.
export function optionErrorTexts(errors: Readonly<OptionErrors>, t: Translate): string[] {
  return Object.values(errors).map((error) => optionErrorText(error, t));
}
