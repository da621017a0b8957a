// Test support: an app with Pinia, the api over a fake host answering from the default program, and an
// option model simple enough to see through. Only tests import this module.
import { createPinia, setActivePinia } from "pinia";
import { createApp, effectScope } from "vue";
import { createApi } from "../core/api";
import { provideApi } from "../core/useApi";
import type { AppConfig } from "../core/types";
import { defaultAnswers } from "./defaultAnswers";
import { createFakeHost, type AnswerTable } from "./fakeHost";
import { provideOptionModel, type OptionModel, type OptionModelSource } from "../options/useOptionModel";
import type { FrameContext } from "../frame/boot";

// Arguments that show which configuration they were built from: the device and its maximum size.
export const testOptionModel: OptionModel = {
  builtinOptionDefaults: () => ({ video: { maxSize: 0 } }),
  setBuiltinRecordPath: () => undefined,
  migrateStoredOptions: (config) => ({ config: JSON.parse(JSON.stringify(config)), changed: false }),
  deviceLaunchArgs: (config, deviceId) => {
    const video = (config as AppConfig).defaults?.video ?? {};
    return [`--device=${deviceId}`, `--max-size=${String(video.maxSize ?? 0)}`];
  },
};

export interface TestFrameOptions {
  answers?: AnswerTable;
  optionModel?: Partial<OptionModel>;
  // A model that loads as the page's own does (in place of `optionModel`).
  optionSource?: OptionModelSource;
}

export function createTestFrame(options: TestFrameOptions = {}) {
  const host = createFakeHost({ answers: { ...defaultAnswers(), ...options.answers } });
  const app = createApp({ render: () => null });
  const pinia = createPinia();
  app.use(pinia);
  setActivePinia(pinia);
  const api = createApi(host.bridge);
  provideApi(app, api);
  provideOptionModel(app, options.optionSource ?? { ...testOptionModel, ...options.optionModel });
  const context: FrameContext = { api, pinia, scope: effectScope(true) };
  return { host, app, pinia, api, context };
}

// Lets every answer, handler and watcher that is ready run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 40; i += 1) await Promise.resolve();
}

export function commandsOf(host: { calls: { command: string }[] }): string[] {
  return host.calls.map((call) => call.command);
}

// An option model that arrives when the test says so, or fails to.
export function deferredOptionSource(model: OptionModel = testOptionModel) {
  let loaded: OptionModel | null = null;
  let settle: { arrive(): void; fail(error: unknown): void } = { arrive: () => {}, fail: () => {} };
  const arriving = new Promise<OptionModel>((resolve, reject) => {
    settle = {
      arrive: () => {
        loaded = model;
        resolve(model);
      },
      fail: reject,
    };
  });
  arriving.catch(() => {});
  const source: OptionModelSource = { current: () => loaded, load: () => arriving };
  return { source, arrive: () => settle.arrive(), fail: (error: unknown) => settle.fail(error) };
}
