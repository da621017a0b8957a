import { createApp } from "vue";
import App from "./App.vue";
import { showWindowAtFirstPaint } from "./host";
import "./style.css";

createApp(App).mount("#app");
showWindowAtFirstPaint();
