import { createApp } from "vue";
import { createPinia } from "pinia";
import App from "./App.vue";
import { applyStartAppearance, pageAppearance } from "./appearance/wiring";
import { createApi } from "./core/api";
import { provideApi } from "./core/useApi";
import { startFrame } from "./frame/boot";
import { hostBridge } from "./host";
import { deviceLaunchArgs } from "./options/buildArgs";
import { builtinOptionDefaults, migrateStoredOptions, setBuiltinRecordPath } from "./options/optionModel";
import { useLanguageStore } from "./texts/languageStore";
import { provideOptionModel } from "./options/useOptionModel";

const app = createApp(App);
const pinia = createPinia();
app.use(pinia);
const api = createApi(hostBridge());
provideApi(app, api);
provideOptionModel(app, { builtinOptionDefaults, setBuiltinRecordPath, migrateStoredOptions, deviceLaunchArgs });

startFrame({
  app,
  api,
  pinia,
  mount: () => app.mount("#app"),
  startAppearance: () => {
    // The system's theme before the page is built, so its first frame has its colours; the configured
    // theme replaces it once the configuration is read.
    pageAppearance(api).applyTheme(null);
    return applyStartAppearance(api, useLanguageStore(pinia).lang);
  },
});
