// The size benchmark's anchor: an empty Vue page with one Pinia store, the least a page of ours carries.
import { createPinia } from "pinia";
import { createApp } from "vue";
import App from "./App.vue";

createApp(App).use(createPinia()).mount("#app");
