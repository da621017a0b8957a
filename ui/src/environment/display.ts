// What the page modules need from the language and the error display, handed in so that the rules
// stay plain functions: the language store's `t` and the error display bound to it.
import type { Translate } from "../texts/translate";

// Turns any error value (a UserError, a UserMessage, a plain text, ...) into one line of text.
export type DisplayError = (error: unknown) => string;

// The colour of a result line or a flash message.
export type Tone = "success" | "neutral" | "failure";

// A list of names (missing program files, ...) as one text, with the language's comma.
export function joinNames(names: readonly string[], t: Translate): string {
  return names.join(t("common.commaSeparator"));
}
