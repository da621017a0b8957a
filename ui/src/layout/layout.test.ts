import { mount, type VueWrapper } from "@vue/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { nextTick } from "vue";
import App from "../App.vue";
import { loadLaterParts } from "./slots";
import { TIP_LAYER_ID } from "../components/tooltip/tipController";
import type { CompatStatus, EnvStatus } from "../core/types";
import { apiKey } from "../core/useApi";
import { laterPartsBuilt } from "../testing/environmentPage";
import { createTestFrame, settle, testOptionModel } from "../testing/frame";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "../devices/devicesStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useLanguageStore } from "../texts/languageStore";
import { optionModelKey } from "../options/useOptionModel";
import { useWindowStore } from "../frame/windowStore";
import { useNavigationStore } from "../frame/navigationStore";
import { useAboutStore } from "../about/aboutStore";
import { sampleDeviceStatus } from "../testing/defaultAnswers";
import { fail, type AnswerTable } from "../testing/fakeHost";
import { translate, type Translate } from "../texts/translate";
import { devicePillText, envChip } from "./topbar";

const en: Translate = (key, params) => translate(key, params, "en");

describe("top bar texts", () => {
  it.each([
    [0, 0, 0, "0 devices · 0 online · 0 connected"],
    [1, 1, 0, "1 device · 1 online · 0 connected"],
    [3, 2, 1, "3 devices · 2 online · 1 connected"],
  ])("%i devices, %i online, %i connected", (total, online, connected, text) => {
    expect(devicePillText(en, total, online, connected)).toBe(text);
  });

  const env = (ready: boolean): EnvStatus => ({ dir: "/x", dirHint: "/x", ready, missing: ready ? [] : ["adb"], isCustom: false });
  const compat = (status: "ok" | "mismatch"): CompatStatus => ({ bestFit: "5.0.1", installed: "5.0.1", status, direction: "equal" });

  it.each([
    ["nothing known yet", null, null, "topbar.envChecking", "topbar.envTip", false],
    ["ready and compatible", env(true), compat("ok"), "topbar.envReady", "topbar.envTip", false],
    ["ready, another version", env(true), compat("mismatch"), "topbar.envMismatch", "topbar.envMismatchTip", true],
    ["ready, compatibility unknown", env(true), null, "topbar.envMismatch", "topbar.envMismatchTip", true],
    ["not ready", env(false), compat("ok"), "topbar.envNotReady", "topbar.envNotReadyTip", true],
  ] as const)("%s", (_name, environment, compatibility, label, tip, warn) => {
    expect(envChip(environment, compatibility)).toMatchObject({ label, tip, warn });
  });
});

describe("the frame's layout", () => {
  let wrapper: VueWrapper | undefined;

  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    // the page's stylesheet follows the system's scheme and motion preferences
    vi.stubGlobal("matchMedia", (query: string) => Object.assign(new EventTarget(), { matches: false, media: query }));
  });
  afterEach(() => {
    wrapper?.unmount();
    wrapper = undefined;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  function mountApp(answers: AnswerTable = {}) {
    const frame = createTestFrame({ answers });
    wrapper = mount(App, {
      attachTo: document.body,
      global: { plugins: [frame.pinia], provide: { [apiKey as symbol]: frame.api, [optionModelKey as symbol]: testOptionModel } },
    });
    useLanguageStore().setLang("en");
    return { ...frame, wrapper };
  }

  const buttonNamed = (name: string) => {
    const found = wrapper!.findAll("button").find((button) => (button.attributes("aria-label") ?? button.text()) === name);
    if (!found) throw new Error(`no button named ${name}`);
    return found;
  };

  it("lists the pages in order with the about item, marks the current one and switches on a press", async () => {
    mountApp();
    await nextTick();
    const items = wrapper!.findAll(".nav .nav-item").map((item) => item.text());
    expect(items).toEqual([
      "Devices", "Source", "Video", "Audio", "Control", "Recording", "Window", "Advanced", "Environment", "Settings", "About",
    ]);
    expect(wrapper!.find(".nav [role=separator]").exists()).toBe(true);
    expect(buttonNamed("Devices").attributes("aria-current")).toBe("page");

    await buttonNamed("Recording").trigger("click");
    const navigation = useNavigationStore();
    const aboutStore = useAboutStore();
    expect(navigation.currentPage).toBe("record");
    expect(buttonNamed("Recording").attributes("aria-current")).toBe("page");
    expect(buttonNamed("Devices").attributes("aria-current")).toBeUndefined();
    expect(wrapper!.find(".topbar-title").text()).toBe("Recording");

    await buttonNamed("About").trigger("click");
    expect(aboutStore.aboutOpen).toBe(true);
    expect(navigation.currentPage).toBe("record");
  });

  it("builds the start page at once and every other page on its first visit, keeps it, and shows only the current one", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame"] });
    mountApp();
    await nextTick();
    await loadLaterParts();
    await settle();
    // No frame painted yet: the start page alone is built.
    const built = () => wrapper!.findAll(".page-section").filter((section) => section.element.firstElementChild);
    expect(built().map((section) => section.attributes("id"))).toEqual(["page-devices"]);
    vi.useRealTimers();
    wrapper!.unmount();
    mountApp();
    await laterPartsBuilt();
    // Painted and every part loaded: still only the start page, as no other page was visited.
    expect(built().map((section) => section.attributes("id"))).toEqual(["page-devices"]);
    const sections = wrapper!.findAll(".page-section");
    expect(sections.map((section) => section.attributes("id"))).toEqual([
      "page-devices", "page-source", "page-video", "page-audio", "page-control", "page-record", "page-window",
      "page-advanced", "page-environment", "page-settings",
    ]);
    expect(sections.filter((section) => section.isVisible()).map((section) => section.attributes("id"))).toEqual(["page-devices"]);
    useNavigationStore().navigate("environment");
    await nextTick();
    expect(wrapper!.find("#page-environment").isVisible()).toBe(true);
    expect(wrapper!.find("#page-devices").isVisible()).toBe(false);
    expect(wrapper!.find("#page-environment h2").text()).toBe("Environment");
    // Left again, the visited page is kept with its state.
    const environmentPage = wrapper!.find("#page-environment").element.firstElementChild;
    useNavigationStore().navigate("devices");
    await nextTick();
    expect(built().map((section) => section.attributes("id"))).toEqual(["page-devices", "page-environment"]);
    expect(wrapper!.find("#page-environment").element.firstElementChild).toBe(environmentPage);
  });

  it("collapses the sidebar to icons whose labels become tooltips, and opens about from the brand", async () => {
    mountApp();
    await nextTick();
    const recording = () => buttonNamed("Recording");
    expect(recording().attributes("aria-describedby")).toBeUndefined();
    await buttonNamed("Collapse or expand the sidebar").trigger("click");
    expect(useNavigationStore().sidebarCollapsed).toBe(true);
    expect(wrapper!.find(".sidebar").classes()).toContain("collapsed");
    expect(recording().attributes("aria-describedby")).toBe(TIP_LAYER_ID);
    expect(recording().text()).toBe("Recording"); // still its accessible name
    await buttonNamed("About Vantrel").trigger("click");
    expect(useAboutStore().aboutOpen).toBe(true);
  });

  it("hides the brand image when it fails to load", async () => {
    mountApp();
    await wrapper!.find(".brand-icon").trigger("error");
    expect(wrapper!.find(".brand-icon").exists()).toBe(false);
    expect(wrapper!.find(".brand").text()).toBe("Vantrel");
  });

  it("shows the device counts and the environment state, each opening its page", async () => {
    mountApp();
    const devices = useDevicesStore();
    devices.applyStatusPayload(sampleDeviceStatus());
    await nextTick();
    const pill = wrapper!.find(".pill:not(.env)");
    expect(pill.text()).toBe("3 devices · 2 online · 1 connected");
    expect(pill.classes()).toContain("live");
    expect(wrapper!.find(".env").text()).toBe("Checking environment…");

    await useEnvironmentStore().refresh();
    await nextTick();
    expect(wrapper!.find(".env").text()).toBe("Environment ready");

    const navigation = useNavigationStore();
    navigation.navigate("settings");
    await wrapper!.find(".env").trigger("click");
    expect(navigation.currentPage).toBe("environment");
    await pill.trigger("click");
    expect(navigation.currentPage).toBe("devices");
  });

  it("draws window buttons only for a window without a frame, and close asks the window to close", async () => {
    const { host } = mountApp();
    const windowStore = useWindowStore();
    await nextTick();
    expect(wrapper!.find(".window-buttons").exists()).toBe(false); // decorated until the window says otherwise
    windowStore.decorated = false;
    await nextTick();
    await buttonNamed("Minimize").trigger("click");
    await buttonNamed("Maximize").trigger("click");
    windowStore.maximized = true;
    await nextTick();
    expect(buttonNamed("Restore").exists()).toBe(true);
    await buttonNamed("Close").trigger("click");
    await settle();
    expect(host.calls.map((call) => call.command)).toEqual([
      "plugin:window|minimize",
      "plugin:window|toggle_maximize",
      "plugin:window|close",
    ]);
  });

  it("shows a failed load with its reason and a retry that loads again", async () => {
    const { host } = mountApp({ get_config: fail({ code: "error.internal", detail: "bad JSON at line 3" }) });
    const config = useConfigStore();
    await config.load();
    await nextTick();
    const line = wrapper!.find(".notice");
    expect(line.text()).toContain("Could not load your settings (Internal error: bad JSON at line 3)");
    host.answer("get_config", { value: (await import("../testing/defaultAnswers")).sampleConfig() });
    await buttonNamed("Try again").trigger("click");
    await settle();
    expect(host.argsOf("get_config")).toHaveLength(2);
    expect(config.loadError).toBeNull();
    await nextTick();
    expect(wrapper!.find(".notice").exists()).toBe(false);
  });

  it("shows a failed save until a save succeeds", async () => {
    const { host } = mountApp({ save_config: fail("disk full") });
    const config = useConfigStore();
    await config.load();
    config.edit((draft) => void (draft.ui.theme = "light"));
    await config.save();
    await nextTick();
    expect(wrapper!.find(".notice").text()).toBe("Could not save settings: disk full");
    host.answer("save_config", { value: null });
    config.edit((draft) => void (draft.ui.theme = "dark"));
    await config.save();
    await nextTick();
    expect(wrapper!.find(".notice").exists()).toBe(false);
  });

  it("applies the configured theme and language to the document", async () => {
    mountApp();
    const config = useConfigStore();
    await config.load();
    config.edit((draft) => {
      draft.ui.theme = "light";
      draft.ui.language = "zh";
    });
    await nextTick();
    await nextTick();
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.documentElement.getAttribute("lang")).toBe("zh-CN");
    expect(wrapper!.find(".topbar-title").text()).toBe("设备");
  });
});
