// Turns any error value a command or the page can produce into one line of text.
import { isTextKey, type TextKey, type TextParams, type Translate } from "./translate";

// The error display bound to the page's language, as the rules are handed it: any error value (a
// UserError, a UserMessage, a plain text, ...) to one line of text.
export type DisplayError = (error: unknown) => string;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

export function errorText(error: unknown, t: Translate): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (isObject(error) && typeof error.code === "string") {
    const code = error.code;
    const params = isObject(error.params) ? (error.params as TextParams) : undefined;
    const detail = typeof error.detail === "string" ? error.detail : null;
    if (isTextKey(code)) {
      const text = t(code, params);
      return detail ? text + t("common.detailSeparator") + detail : text;
    }
    // An empty detail would show an empty line; the code at least names the failure.
    return detail ? detail : code;
  }
  return t("common.unknownError");
}

// A failure the page names itself (`label`), followed by what the error says.
export function failureText(label: TextKey, error: unknown, t: Translate): string {
  return errorText({ code: label, detail: errorText(error, t) }, t);
}
