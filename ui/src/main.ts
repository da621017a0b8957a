import { createApp } from "vue";
import App from "./App.vue";
import { createApi } from "./core/api";
import { provideApi } from "./core/useApi";
import { hostBridge, showWindowAtFirstPaint } from "./host";
import "./style.css";

const app = createApp(App);
provideApi(app, createApi(hostBridge()));
app.mount("#app");
showWindowAtFirstPaint();
