// The settings page, which ends with the sessions and logs panel.
export { default as SettingsPage } from "./SettingsPage.vue";
