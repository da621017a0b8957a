// The dialogs above the devices page, each built while the page's state asks for it. They are chunks the
// frame loads with its other later parts once the start page has painted (layout/slots.ts), so the first
// frame neither parses nor mounts them and each still opens in the tick it is asked for.
import { defineAsyncComponent, type Component } from "vue";
import { withLaterTexts } from "../texts/languageStore";

export const AddDeviceDialog = defineAsyncComponent(withLaterTexts(() => import("./AddDeviceDialog.vue")));
export const AppsPanel = defineAsyncComponent(withLaterTexts(() => import("../apps/AppsPanel.vue")));
export const DeleteDeviceDialog = defineAsyncComponent(withLaterTexts(() => import("./DeleteDeviceDialog.vue")));

export const DEVICES_PAGE_DIALOGS: readonly Component[] = [AddDeviceDialog, AppsPanel, DeleteDeviceDialog];
