// What page tests need of the interface's own modules, bundled by the harness twice: as a script that
// runs in the page before the page's own (the fake host and its answers), and as a module the tests
// import in Node (the texts to find elements by, the sample records to build answers from).
export { createFakeHost, installFakeHost, ok, fail, respond, notFound } from "../src/testing/fakeHost";
export {
  SAMPLE_NOW,
  SAMPLE_RECORD_PATH,
  canceledInstallOutcome,
  defaultAnswers,
  sampleConfig,
  sampleDeviceStatus,
  sampleEnvStatus,
  sampleInstallProgress,
  sampleSessions,
  sampleSnapshot,
  unverifiedInstallOutcome,
} from "../src/testing/defaultAnswers";
import { en as enStart } from "../src/texts/en";
import { LATER_TEXTS } from "../src/texts/later";
import { setLaterTexts } from "../src/texts/translate";
import { zh as zhStart } from "../src/texts/zh";

// The tests find elements of every page by their texts: each language whole, its later texts included.
setLaterTexts(LATER_TEXTS);
export const en: Readonly<Record<string, string>> = { ...enStart, ...LATER_TEXTS.en };
export const zh: Readonly<Record<string, string>> = { ...zhStart, ...LATER_TEXTS.zh };
export { translate } from "../src/texts/translate";
