import { createApp } from "vue";
import { createPinia } from "pinia";
import App from "./App.vue";
import { createApi } from "./core/api";
import { provideApi } from "./core/useApi";
import { startFrame } from "./frame/boot";
import { hostBridge } from "./host";
import { deviceLaunchArgs } from "./options/buildArgs";
import { builtinOptionDefaults, migrateStoredOptions } from "./options/optionModel";
import { provideOptionModel } from "./stores/optionModel";
import "./style.css";

const app = createApp(App);
const pinia = createPinia();
app.use(pinia);
const api = createApi(hostBridge());
provideApi(app, api);
provideOptionModel(app, { builtinOptionDefaults, migrateStoredOptions, deviceLaunchArgs });

startFrame({ app, api, pinia, mount: () => app.mount("#app") });
