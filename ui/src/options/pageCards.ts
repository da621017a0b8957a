// What an option page shows of its cards: the cards and fields whose show conditions hold on the page's
// working copies, each field with its value and the error of that value in the effective defaults.

import { getOwn, isPlainObject, type OptionGroupValues } from "./json";
import { effectiveDefaults, type OptionConfig } from "./optionModel";
import { isShown, type Card, type Field } from "./schema";
import { validateOptions, type OptionError } from "./validate";

export interface FieldView {
  field: Field;
  value: unknown;
  error: OptionError | undefined;
}

export interface CardView {
  card: Card;
  fields: FieldView[];
}

// The group a card edits: that of its fields (a card never mixes groups).
export function cardGroup(card: Card): string {
  return card.fields[0]?.group ?? "";
}

function groupValues(options: unknown, group: string): OptionGroupValues {
  const values = getOwn(options, group);
  return isPlainObject(values) ? values : {};
}

// The shown cards of `cards` and their shown fields, read from the configuration's effective defaults.
export function pageCardViews(config: OptionConfig, cards: readonly Card[]): CardView[] {
  const effective = effectiveDefaults(config);
  const errors = validateOptions(effective);
  const views: CardView[] = [];
  for (const card of cards) {
    const values = groupValues(effective, cardGroup(card));
    if (!isShown(card, values)) continue;
    const fields = card.fields
      .filter((field) => isShown(field, values))
      .map((field) => ({ field, value: getOwn(values, field.key), error: errors[field.ref] }));
    views.push({ card, fields });
  }
  return views;
}
