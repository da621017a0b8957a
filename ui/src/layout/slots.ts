// Where the pages of later work plug into the frame. Until a page is listed here its section shows only
// its title; the launch bar and the dialogs above the page appear once they are listed.
import type { Component } from "vue";
import type { PageId } from "../frame/pages";
import { AboutDialog } from "../about";
import DevicesPage from "../devices/DevicesPage.vue";
import LaunchBar from "../devices/LaunchBar.vue";
import { EnvironmentPage, SetupGuideDialog, UnverifiedDialog } from "../environment";
import { DeviceParamsDialog, OPTION_PAGE_COMPONENTS } from "../options";
import { SettingsPage } from "../settings";

export const PAGE_COMPONENTS: Partial<Record<PageId, Component>> = {
  devices: DevicesPage,
  ...OPTION_PAGE_COMPONENTS,
  environment: EnvironmentPage,
  settings: SettingsPage,
};

// Shown under the content on every page but environment and settings.
export const LAUNCH_BAR: Component | null = LaunchBar;

// Built while the frame's about flag is set; it closes itself through the about store.
export const ABOUT_DIALOG: Component | null = AboutDialog;

// Always mounted above the pages (the set-up guide, the unverified-download confirmation); each shows
// itself when its own state asks for it.
export const OVERLAYS: readonly Component[] = [DeviceParamsDialog, SetupGuideDialog, UnverifiedDialog];
