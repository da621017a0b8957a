// The about dialog, which the frame builds while its open flag is set.
export { default as AboutDialog } from "./AboutDialog.vue";
