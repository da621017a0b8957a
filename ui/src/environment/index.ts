// The environment page and the two dialogs the frame keeps above the pages.
export { default as EnvironmentPage } from "./EnvironmentPage.vue";
export { default as SetupGuideDialog } from "./SetupGuideDialog.vue";
export { default as UnverifiedDialog } from "./UnverifiedDialog.vue";
