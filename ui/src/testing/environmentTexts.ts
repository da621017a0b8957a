// The language and error display that the tests of the environment, settings and about modules hand in:
// the real dictionaries, and the error display's rules as the pages see them.
import { isUserError } from "../core/types";
import { translate, type Language, type TextKey, type TextParams } from "../texts/translate";
import type { DisplayError, Translate } from "../environment/display";

export function textsIn(lang: Language): { t: Translate; display: DisplayError } {
  const t: Translate = (key: TextKey, params?: TextParams) => translate(key, params, lang);
  const display: DisplayError = (error) => {
    if (typeof error === "string") return error;
    if (error instanceof Error) return error.message;
    if (isUserError(error)) {
      const text = translate(error.code, error.params as TextParams | undefined, lang);
      if (text === error.code) return error.detail ?? error.code;
      return error.detail ? text + t("common.detailSeparator") + error.detail : text;
    }
    return t("common.unknownError");
  };
  return { t, display };
}
