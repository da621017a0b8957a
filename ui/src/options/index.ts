// The option pages as the frame places them, and the device parameters dialog it keeps above the pages.
import { defineComponent, h, type Component } from "vue";
import AdvancedPage from "./AdvancedPage.vue";
import OptionGroupPage from "./OptionGroupPage.vue";

export type OptionPageId = "source" | "video" | "audio" | "control" | "record" | "window" | "advanced";

function groupPage(group: string): Component {
  return defineComponent({ name: `OptionPage-${group}`, setup: () => () => h(OptionGroupPage, { group }) });
}

export const OPTION_PAGE_COMPONENTS: Readonly<Record<OptionPageId, Component>> = {
  source: groupPage("source"),
  video: groupPage("video"),
  audio: groupPage("audio"),
  control: groupPage("control"),
  record: groupPage("record"),
  window: groupPage("window"),
  advanced: AdvancedPage,
};

export { default as DeviceParamsDialog } from "./DeviceParamsDialog.vue";
export { default as OptionCards } from "./OptionCards.vue";
export { useParamsDialogStore } from "./paramsDialogStore";
