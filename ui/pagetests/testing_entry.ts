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
export { en } from "../src/texts/en";
export { zh } from "../src/texts/zh";
export { translate } from "../src/texts/translate";
