// What the frame places: one component per page, the launch bar under the content, the about dialog
// and the dialogs kept above the pages.
import type { Component } from "vue";
import type { PageId } from "../frame/pages";
import { AboutDialog } from "../about";
import DevicesPage from "../devices/DevicesPage.vue";
import LaunchBar from "../devices/LaunchBar.vue";
import { EnvironmentPage, SetupGuideDialog, UnverifiedDialog } from "../environment";
import { DeviceParamsDialog, OPTION_PAGE_COMPONENTS } from "../options";
import { SettingsPage } from "../settings";

export const PAGE_COMPONENTS: Readonly<Record<PageId, Component>> = {
  devices: DevicesPage,
  ...OPTION_PAGE_COMPONENTS,
  environment: EnvironmentPage,
  settings: SettingsPage,
};

// Shown under the content on every page but environment and settings.
export const LAUNCH_BAR: Component = LaunchBar;

// Built while the frame's about flag is set; it closes itself through the shell store.
export const ABOUT_DIALOG: Component = AboutDialog;

// Always mounted above the pages (the set-up guide, the unverified-download confirmation); each shows
// itself when its own state asks for it.
export const OVERLAYS: readonly Component[] = [DeviceParamsDialog, SetupGuideDialog, UnverifiedDialog];
