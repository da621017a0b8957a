// What the environment's texts share: the tone of a line, and lists of names.
import type { Translate } from "../texts/translate";

// The colour of a result line or a flash message.
export type Tone = "success" | "neutral" | "failure";

// A list of names (missing program files, ...) as one text, with the language's comma.
export function joinNames(names: readonly string[], t: Translate): string {
  return names.join(t("common.commaSeparator"));
}
