import { createApp } from "vue";
import { createPinia } from "pinia";
import App from "./App.vue";
import { applyStartAppearance, pageAppearance } from "./appearance/wiring";
import { createApi } from "./core/api";
import { provideApi } from "./core/useApi";
import { startFrame } from "./frame/boot";
import { hostBridge } from "./host";
import { loadedOptionParts, loadOptionParts } from "./options/loadOptionParts";
import { useLanguageStore } from "./texts/languageStore";
import { provideOptionModel } from "./options/useOptionModel";

const app = createApp(App);
const pinia = createPinia();
app.use(pinia);
const api = createApi(hostBridge());
provideApi(app, api);
provideOptionModel(app, { current: loadedOptionParts, load: loadOptionParts });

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
