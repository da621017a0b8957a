import { createApp } from "vue";
import { createPinia } from "pinia";
import App from "./App.vue";
import { applyStartAppearance } from "./appearance/wiring";
import { createApi } from "./core/api";
import { provideApi } from "./core/useApi";
import { startFrame } from "./frame/boot";
import { hostBridge } from "./host";
import { useLanguageStore } from "./stores/language";
import { provideOptionModel, type OptionModel } from "./stores/optionModel";

// Until the option model joins the page: stored options load as they are and a connect sends no
// arguments of its own.
const storedOptionsOnly: OptionModel = {
  builtinOptionDefaults: () => ({}),
  migrateStoredOptions: (config) => ({ config, changed: false }),
  deviceLaunchArgs: () => [],
};

const app = createApp(App);
const pinia = createPinia();
app.use(pinia);
const api = createApi(hostBridge());
provideApi(app, api);
provideOptionModel(app, storedOptionsOnly);

startFrame({
  app,
  api,
  pinia,
  mount: () => app.mount("#app"),
  startAppearance: () => applyStartAppearance(api, useLanguageStore(pinia).lang),
});
