import { describe, expect, it, vi } from "vitest";
import type { AppConfig } from "../core/types";
import { useConfigStore } from "../config/configStore";
import { useLocalControlStore } from "./localControlStore";
import { useSessionsPanelStore } from "./sessionsPanelStore";
import { sampleConfig } from "../testing/defaultAnswers";
import { fail, ok } from "../testing/fakeHost";
import { byRole, click, pageForEachTest, settle, theOne } from "../testing/environmentPage";

const { open, current } = pageForEachTest("settings");

function configWith(change: (config: AppConfig) => void): AppConfig {
  const config = sampleConfig();
  change(config);
  return config;
}

const savedConfigs = () => current()!.host.argsOf("save_config").map((args) => (args as { config: AppConfig }).config);
const settingsTitle = () => document.querySelector("#page-settings h2")?.textContent;

describe("appearance", () => {
  it("switches every text, the tray labels and the document language at once, and saves 400 ms later", async () => {
    const { host } = await open({ get_config: ok(configWith((c) => (c.ui.language = "zh"))) }, "zh");
    expect(settingsTitle()).toBe("设置");
    vi.useFakeTimers();
    await click(theOne("radio", "English"));
    expect(settingsTitle()).toBe("Settings");
    expect(document.documentElement.lang).toBe("en");
    expect(host.argsOf("set_tray_menu_labels").at(-1)).toEqual({ show: "Show Vantrel", quit: "Quit" });
    expect(savedConfigs()).toEqual([]);
    await vi.advanceTimersByTimeAsync(399);
    expect(savedConfigs()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(savedConfigs().map((config) => config.ui.language)).toEqual(["en"]);
  });

  it("marks the preset that a custom accent equals in another letter case", async () => {
    await open({ get_config: ok(configWith((c) => (c.ui.accent = " #2ECC71 "))) });
    expect(theOne("radio", "Emerald").getAttribute("aria-checked")).toBe("true");
    expect(document.querySelector(".custom")?.classList.contains("chosen")).toBe(false);
    const picker = document.querySelector<HTMLInputElement>(".custom-input")!;
    // The custom swatch is a button that opens the colour input, which itself is out of the Tab order.
    const opened = vi.fn();
    picker.addEventListener("click", opened);
    await click(theOne("button", "Custom…"));
    expect(opened).toHaveBeenCalledOnce();
    expect(picker.tabIndex).toBe(-1);
    picker.value = "#A1B2C3";
    picker.dispatchEvent(new Event("change"));
    await settle();
    expect(useConfigStore().config?.ui.accent).toBe("#a1b2c3");
    expect(document.querySelector(".custom")?.classList.contains("chosen")).toBe(true);
  });
});

describe("tray", () => {
  it("puts the previous icon style back when the tray refuses the new one", async () => {
    const { host } = await open({ set_tray_icon_style: fail("托盘不可用") });
    await click(theOne("radio", "White"));
    expect(host.argsOf("set_tray_icon_style")).toEqual([{ style: "white" }]);
    expect(useConfigStore().config?.tray.iconStyle).toBe("color");
    expect(theOne("radio", "Color").getAttribute("aria-checked")).toBe("true");
    expect(console.error).toHaveBeenCalledWith("切换托盘图标失败，已恢复原样式");
  });

  it("has no tray card without a tray", async () => {
    await open({ get_tray_status: ok(false) });
    expect(byRole("radio", "White")).toHaveLength(0);
    expect(document.querySelector("#page-settings")?.textContent).not.toContain("Tray icon");
  });
});

describe("remote control", () => {
  it.each([
    ["starting", { status: "starting" }, "Starting the service…"],
    ["running", { status: "running", baseUrl: "http://127.0.0.1:47321", apiDocsUrl: "http://127.0.0.1:47321/api-docs" }, "127.0.0.1:47321·API docs"],
    ["failed", { status: "error", message: "端口被占用", baseUrl: "http://127.0.0.1:47321" }, ""],
  ] as const)("shows the service %s", async (_, status, line) => {
    await open({ get_config: ok(configWith((c) => (c.externalControl.tovuEnabled = true))) });
    useLocalControlStore().apply(status);
    await settle();
    const shown = document.querySelector(".control-line")?.textContent?.replace(/\s+/g, "") ?? "";
    expect(shown).toBe(line.replace(/\s+/g, ""));
    expect(document.querySelector(".spinner") !== null).toBe(status.status === "starting");
  });
});

describe("fonts", () => {
  it("shows a stored font that is not installed by its name, and says so once the list is loaded", async () => {
    const { host } = await open({ get_config: ok(configWith((c) => (c.ui.codeFont = "Comic Code"))) });
    const picker = theOne("button", "Code font Comic Code");
    expect(document.querySelector("#page-settings")?.textContent).not.toContain("This font is not installed");
    await click(picker);
    expect(host.argsOf("list_system_fonts")).toEqual([{ refresh: false }]);
    expect(document.querySelector("#page-settings")?.textContent).toContain("This font is not installed");
  });
});

describe("logs", () => {
  it("sends nothing for the current retention and saves another", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await open();
    await click(theOne("radio", "7 days"));
    await vi.advanceTimersByTimeAsync(500);
    expect(savedConfigs()).toEqual([]);
    await click(theOne("radio", "30 days"));
    await vi.advanceTimersByTimeAsync(500);
    expect(savedConfigs().map((config) => config.logging.retention)).toEqual(["30d"]);
  });
});

describe("sessions panel", () => {
  it("comes into view when the devices page asks for it, and clears the request", async () => {
    const scrolled: Array<{ element: Element; options: unknown }> = [];
    // jsdom lays nothing out and has no scrollIntoView of its own.
    Element.prototype.scrollIntoView = function (this: Element, options?: unknown) {
      scrolled.push({ element: this, options });
    } as Element["scrollIntoView"];
    await open();
    const panel = useSessionsPanelStore();
    panel.requestShow();
    await settle();
    expect(panel.showRequested).toBe(false);
    expect(scrolled).toHaveLength(1);
    expect(scrolled[0].element.querySelector("h3")?.textContent).toBe("Session output");
    expect(scrolled[0].options).toEqual({ block: "start", behavior: "smooth" });
    delete (Element.prototype as Partial<Element>).scrollIntoView;
  });
});
