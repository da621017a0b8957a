// The language and error display that the tests of the environment, settings and about modules hand in:
// the real dictionaries, and the error display as the pages see it.
import { errorText, type DisplayError } from "../texts/errorText";
import type { Language } from "../texts/language";
import { translate, type Translate } from "../texts/translate";

export function textsIn(lang: Language): { t: Translate; display: DisplayError } {
  const t: Translate = (key, params) => translate(key, params, lang);
  const display: DisplayError = (error) => errorText(error, t);
  return { t, display };
}
