import { describe, expect, it } from "vitest";
import { en } from "./en";
import { enLater } from "./enLater";
import { zh } from "./zh";
import { zhLater } from "./zhLater";

const ALLOWED_PLACEHOLDERS = new Set([
  "alias", "asset", "channel", "cid", "code", "count", "current", "details", "direction", "done",
  "field", "hint", "index", "installed", "latest", "lines", "max", "min", "missing", "mode", "n",
  "name", "pid", "reason", "seconds", "time", "total", "url", "verdict", "version", "win", "x", "y",
]);

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((match) => match[1]))].sort();
}

// Each language whole: its start texts (the first script's) and its later texts.
const enAll: Readonly<Record<string, string>> = { ...en, ...enLater };
const zhAll: Readonly<Record<string, string>> = { ...zh, ...zhLater };
const dictionaries = { en: enAll, zh: zhAll } as const;

describe("the two dictionaries", () => {
  it("hold the same keys in the same order in each part, each key in one part, each with a non-empty text", () => {
    expect(Object.keys(en)).toEqual(Object.keys(zh));
    expect(Object.keys(enLater)).toEqual(Object.keys(zhLater));
    expect(Object.keys(zhLater).filter((key) => Object.hasOwn(zh, key))).toEqual([]);
    for (const [lang, dictionary] of Object.entries(dictionaries)) {
      const empty = Object.entries(dictionary).filter(([, text]) => typeof text !== "string" || text === "");
      expect(empty, lang).toEqual([]);
    }
  });

  it("give every key the same placeholders in both languages", () => {
    const differing = Object.keys(zhAll).filter((key) => placeholders(enAll[key]).join() !== placeholders(zhAll[key]).join());
    expect(differing).toEqual([]);
  });

  it("use only the known placeholder names, and no brace outside a placeholder", () => {
    for (const [lang, dictionary] of Object.entries(dictionaries)) {
      for (const [key, text] of Object.entries(dictionary)) {
        const unknown = placeholders(text).filter((name) => !ALLOWED_PLACEHOLDERS.has(name));
        expect(unknown, `${lang} ${key}`).toEqual([]);
        expect(text.replace(/\{\w+\}/g, ""), `${lang} ${key}`).not.toMatch(/[{}]/);
      }
    }
  });

  // Every key that has placeholders, in the key order of the texts before their split, with exactly the parameters that the pages showing it
  // pass; a text without placeholders takes none (a count pair's ".one" text is shown without `count`).
  it("give each key the placeholders its callers pass", () => {
    const expected: Array<[string, string[]]> = [
      ["common.fieldHelp", ["field"]],
      ["config.loadFailed", ["reason"]],
      ["device.sort.directionChanged", ["direction", "mode"]],
      ["device.sort.handle", ["alias"]],
      ["device.sort.grabbed", ["alias"]],
      ["device.sort.moved", ["alias", "index", "total"]],
      ["device.sort.dropped", ["alias", "index", "total"]],
      ["device.lastConnectedAt", ["time"]],
      ["device.relative.minutes", ["n"]],
      ["device.relative.hours", ["n"]],
      ["device.relative.days", ["n"]],
      ["device.relative.months", ["n"]],
      ["device.statusUnavailable", ["reason"]],
      ["device.connectSummary.success", ["count"]],
      ["device.connectSummary.failed", ["count", "details"]],
      ["device.connectSummary.item", ["alias", "reason"]],
      ["device.disconnectSummary.done", ["count"]],
      ["device.connectAllFailed", ["reason"]],
      ["device.disconnectAllFailed", ["reason"]],
      ["device.defaultAlias", ["count"]],
      ["device.add.aliasFor", ["name"]],
      ["device.delete.before", ["alias", "cid"]],
      ["environment.dirHelp1", ["hint"]],
      ["environment.ready", ["version"]],
      ["environment.notReady", ["missing"]],
      ["environment.installedLabel", ["installed"]],
      ["environment.bestFitLabel", ["version"]],
      ["environment.updateUpToDate", ["version"]],
      ["environment.updateAvailable", ["installed", "latest"]],
      ["environment.updateNotInstalled", ["latest"]],
      ["environment.updateFailed", ["reason"]],
      ["environment.deleteProxy", ["url"]],
      ["environment.stillMissing", ["missing"]],
      ["install.fallbackToBestFit", ["version"]],
      ["install.phase.downloading", ["done"]],
      ["install.phase.downloadingTotal", ["done", "total"]],
      ["install.phase.verifying", ["asset"]],
      ["install.phase.extractingTotal", ["done", "total"]],
      ["install.phase.done", ["version"]],
      ["install.channelLine", ["channel"]],
      ["install.channelLineVerdict", ["channel", "verdict"]],
      ["install.attempt", ["channel", "index", "seconds", "total"]],
      ["settings.update.lastChecked", ["time"]],
      ["settings.log.help", ["name"]],
      ["settings.sessions.outputAria", ["alias"]],
      ["settings.sessions.running", ["pid"]],
      ["settings.sessions.ended", ["code"]],
      ["settings.sessions.disconnectAria", ["alias"]],
      ["settings.sessions.startedAt", ["lines", "time", "win"]],
      ["settings.sessions.window", ["x", "y"]],
      ["settings.sessions.windowReused", ["x", "y"]],
      ["topbar.device.other", ["count"]],
      ["topbar.online", ["count"]],
      ["topbar.connected", ["count"]],
      ["launchbar.invalidCount", ["count"]],
      ["launchbar.entryLabel.connect", ["alias"]],
      ["launchbar.entryLabel.disconnect", ["alias"]],
      ["validation.number", ["field"]],
      ["validation.min", ["field", "min"]],
      ["validation.max", ["field", "max"]],
      ["validation.cropFormat", ["field"]],
      ["validation.cropPositive", ["field"]],
      ["validation.newDisplayFormat", ["field"]],
      ["validation.sizeFormat", ["field"]],
      ["validation.hexColor", ["field"]],
      ["validation.port", ["field"]],
      ["validation.noSpace", ["field"]],
      ["validation.absolutePath", ["field"]],
      ["validation.select", ["field"]],
      ["channel.proxy", ["url"]],
      ["appList.feedback.current", ["name"]],
      ["appList.feedback.started", ["name"]],
      ["appList.feedback.newWindow", ["name"]],
      ["wireless.discover.count", ["count"]],
      ["wireless.discover.joined", ["alias"]],
      ["wireless.pair.multiple", ["count"]],
      ["unverified.source", ["channel"]],
      ["about.copyFailed", ["reason"]],
      ["about.update.upToDateDesc", ["version"]],
      ["about.update.installedNewerDesc", ["current", "latest"]],
      ["about.update.availableTitle", ["version"]],
      ["about.update.downloadingTitle", ["version"]],
      ["about.update.current", ["current"]],
      ["about.update.latest", ["latest"]],
      ["about.update.channel", ["channel"]],
      ["about.update.restartHint.other", ["count"]],
    ];
    const actual = Object.entries(zhAll)
      .map(([key, text]): [string, string[]] => [key, placeholders(text)])
      .filter(([, names]) => names.length > 0);
    expect(Object.fromEntries(actual)).toEqual(Object.fromEntries(expected.map(([key, names]) => [key, [...names].sort()])));
    expect(actual).toHaveLength(expected.length);
  });

  it("name the runtime's Linux programs and paths, not Windows ones", () => {
    const windowsForms = [/\.exe\b/i, /taskkill/i, /WebView2/i, /DirectWrite/i, /\b[A-Z]:[\\/]/, /%APPDATA%/i];
    for (const [lang, dictionary] of Object.entries(dictionaries)) {
      for (const [key, text] of Object.entries(dictionary)) {
        for (const form of windowsForms) expect(text, `${lang} ${key}`).not.toMatch(form);
      }
    }
  });
});

describe("the key list", () => {
  // Groups by first part, in the order of the texts before their split: name, number of keys, first and
  // last key (a group split between the parts starts in the start part and ends in the later part).
  const groups: Array<[string, number, string, string]> = [
    ["common", 8, "common.unknownError", "common.commaSeparator"],
    ["error", 1, "error.internal", "error.internal"],
    ["config", 9, "config.saveFailed", "config.unreadable.keptAs"],
    ["device", 125, "device.invalid", "device.add.saving"],
    ["session", 14, "session.deviceNotFound", "session.timeSaveFailed"],
    ["apps", 8, "apps.listFailed", "apps.headlessNotice"],
    ["environment", 76, "environment.invalidDir", "environment.dirAria"],
    ["install", 26, "install.failed", "install.cancelTip"],
    ["update", 1, "update.checkFailed", "update.checkFailed"],
    ["proxy", 3, "proxy.invalid", "proxy.notFound"],
    ["link", 2, "link.unknown", "link.openFailed"],
    ["settings", 119, "settings.language.label", "settings.sessions.windowReused"],
    ["nav", 11, "nav.devices", "nav.settings"],
    ["sidebar", 1, "sidebar.collapse", "sidebar.collapse"],
    ["topbar", 12, "topbar.device.one", "topbar.envNotReadyTip"],
    ["window", 4, "window.minimize", "window.close"],
    ["tray", 2, "tray.menu.show", "tray.menu.quit"],
    ["accent", 8, "accent.indigo", "accent.madder"],
    ["launchbar", 19, "launchbar.invalidCount", "launchbar.disconnectFailed"],
    ["param", 215, "param.source.displayMode.label", "param.advanced.tunnelHost.detail3"],
    ["validation", 13, "validation.number", "validation.select"],
    ["channel", 2, "channel.official", "channel.proxy"],
    ["appList", 22, "appList.refresh", "appList.feedback.newWindow"],
    ["wireless", 42, "wireless.editPort", "wireless.probeWaiting"],
    ["guide", 7, "guide.title", "guide.install"],
    ["unverified", 8, "unverified.title", "unverified.confirm"],
    ["clipboard", 1, "clipboard.unavailable", "clipboard.unavailable"],
    ["about", 52, "about.dialogLabel", "about.failure.write.desc"],
  ];

  // 798 keys, and two more for the line that reports a failed configuration load with its retry: the
  // page shows the factory configuration then and must say why nothing is saved; one for a start
  // refused because another start of the device is under way, which is not a running session; one for
  // a recording path that is not absolute; and six for the notice that the configuration file could
  // not be read.
  // Each part keeps a group's keys together and the groups in this order; a group's keys are its start
  // keys followed by its later keys.
  it("has every group in order with its number of keys, 811 in all", () => {
    const order = groups.map(([group]) => group);
    const byGroup = new Map<string, string[]>(order.map((group) => [group, []]));
    for (const part of [zh, zhLater]) {
      const runs: string[] = [];
      for (const key of Object.keys(part)) {
        const group = key.split(".")[0];
        if (runs.at(-1) !== group) runs.push(group);
        byGroup.get(group)?.push(key) ?? byGroup.set(group, [key]);
      }
      expect(runs).toEqual(order.filter((group) => runs.includes(group)));
    }
    const actual = [...byGroup].map(([group, keys]) => [group, keys.length, keys[0], keys.at(-1)]);
    expect(actual).toEqual(groups);
    expect(Object.keys(zhAll)).toHaveLength(811);
  });
});

describe("given texts", () => {
  // The codes the core sends.
  const coreCodes: Array<[string, string, string]> = [
    ["error.internal", "Internal error", "内部错误"],
    ["config.saveFailed", "Could not save settings", "保存配置失败"],
    ["device.invalid", "Invalid device settings", "设备设置无效"],
    ["device.notFound", "Device not found", "设备不存在"],
    ["device.statusProbeFailed", "Could not detect device status", "无法探测设备状态"],
    ["session.deviceNotFound", "Device not found", "设备不存在"],
    ["session.deviceOffline", "The device is offline or its connection ID is unknown", "设备离线或连接标识未知，暂无法发起会话"],
    ["session.connectionUnknown", "The device's connection ID is not known yet", "该设备的连接标识尚未确定，无法发起会话"],
    ["session.alreadyRunning", "A session is already running for this device", "该设备已有会话在运行"],
    ["session.startInProgress", "A session of this device is still starting; try again when it is done", "该设备的会话正在启动，请稍候再试"],
    ["session.environmentNotReady", "The scrcpy environment is not ready", "运行环境未就绪"],
    ["session.linkFailed", "Could not establish the wireless link", "无法建立无线链路"],
    ["session.startFailed", "Could not start scrcpy", "启动 scrcpy 失败"],
    ["session.noSession", "No session is running for this device", "该设备当前没有会话"],
    ["session.noRecord", "No session record for this device", "该设备没有会话记录"],
    ["session.stopFailed", "Could not stop the session", "结束会话失败"],
    ["session.windowArrangementDegraded", "Not enough screen space: window positions were reused, so some windows may overlap", "屏幕空间不足：已复用窗口位置，部分窗口可能重叠"],
    ["session.timeSaveFailed", "The session started, but the last-started time was not saved (the connection is unaffected)", "会话已启动，但最近启动时间未保存（不影响本次连接）"],
    ["apps.listFailed", "Could not load the app list", "读取应用列表失败"],
    ["apps.unsupportedVersion", "This scrcpy version cannot list apps; update the environment", "当前 scrcpy 版本不支持列出应用，请更新运行环境"],
    ["apps.packageInvalid", "Invalid app package name", "应用包名不合法"],
    ["apps.openFailed", "Could not open the app", "打开应用失败"],
    ["apps.activityNotFound", "No launchable activity found for this app", "找不到可启动的应用入口"],
    ["apps.controlDisabled", "Device control is disabled, so apps cannot be started", "当前参数禁用了设备控制，无法启动应用"],
    ["apps.fallbackNewWindow", "This session does not show that screen; opened in a new window instead", "当前会话不显示应用所在屏幕，已改为新窗口打开"],
    ["apps.headlessNotice", "This session does not show the device screen; the app was started on the device", "当前会话不显示设备屏幕；应用已在设备上启动"],
    ["environment.invalidDir", "Invalid environment directory", "运行环境目录无效"],
    ["environment.dirLocked", "The environment directory cannot be changed right now", "当前无法修改运行环境目录"],
    ["install.failed", "Environment setup failed", "运行环境获取失败"],
    ["install.confirmFailed", "Could not continue the installation", "继续安装失败"],
    ["install.noInstall", "No download is in progress", "当前没有进行中的下载"],
    ["install.unverified", "This download could not be verified against the official release", "本次下载未经官方校验"],
    ["install.fallbackToBestFit", "Could not query the latest release; using best-fit v{version}", "无法查询官方最新版本，已改为下载最佳适配版本 v{version}"],
    ["update.checkFailed", "Could not check for updates", "检查更新失败"],
    ["proxy.invalid", "Invalid proxy address", "代理地址无效"],
    ["proxy.duplicate", "This address is already in the list", "该地址已在列表中"],
    ["proxy.notFound", "This address is not in the list", "该地址不在列表中"],
    ["link.unknown", "Unknown link", "未知的链接标识"],
    ["link.openFailed", "Could not open the link", "打开链接失败"],
    ["wireless.addressInvalid", "Invalid pairing address; expected something like 192.168.1.20:37123", "配对地址不合法，应形如 192.168.1.20:37123"],
    ["wireless.codeRequired", "Enter the pairing code", "请填写配对码"],
    ["wireless.pairFailed", "Pairing failed", "配对失败"],
    ["wireless.portUnresolved", "Could not resolve the connection port", "未能解析出连接端口"],
    ["wireless.connectFailed", "Could not connect to the device", "无法连接该设备"],
    ["wireless.mdnsFailed", "Network discovery is unavailable", "无法使用局域网发现"],
    ["wireless.sweepUnavailable", "Could not determine this machine's address on the network, so port 5555 cannot be scanned", "取不到本机在局域网中的地址，无法扫描 5555 端口"],
    ["wireless.notWireless", "That device is not a wireless device", "该设备不是无线设备"],
  ];
  // The codes the interface makes itself.
  const interfaceCodes: Array<[string, string, string]> = [
    ["session.noConnectableDevices", "No connectable devices. Only online devices that are not connected are tried; offline devices are skipped", "没有可连接的设备（只有在线且未连接的设备会被连接，离线设备不会被尝试）"],
    ["device.aliasEmpty", "Alias cannot be empty", "别名不能为空"],
    ["wireless.editPort.invalid", "Enter an integer port from 1 to 65535", "请输入 1–65535 的整数端口"],
    ["clipboard.unavailable", "The clipboard is unavailable, so the copy was rejected", "剪贴板不可用，复制被拒绝"],
    ["device.connectBlocked.connected", "This device is already connected", "该设备已连接"],
    ["device.connectBlocked.checking", "Checking device status; please wait", "正在检测设备状态，请稍候"],
    ["device.connectBlocked.noId", "The connection ID is still pending (serial unknown); cannot connect yet", "连接标识待检测（serial 未知），暂时无法连接"],
    ["device.connectBlocked.offline", "The device is offline: adb does not see it, so it cannot connect", "设备离线：adb 中未检测到该设备，无法连接"],
    ["validation.number", "{field} must be a number", "{field} 需为数字"],
    ["validation.min", "{field} must be at least {min}", "{field} 不得小于 {min}"],
    ["validation.max", "{field} must be at most {max}", "{field} 不得大于 {max}"],
    ["validation.cropFormat", "{field} must be W:H:X:Y with four integers", "{field} 需为 W:H:X:Y 四个整数"],
    ["validation.cropPositive", "Width and height in {field} must be greater than 0", "{field} 的宽高需大于 0"],
    ["validation.newDisplayFormat", "{field} must be WxH or WxH/DPI, for example 1920x1080/420", "{field} 需为「宽x高」或「宽x高/DPI」，例如 1920x1080/420"],
    ["validation.sizeFormat", "{field} must be WxH, for example 1920x1080", "{field} 需为「宽x高」，例如 1920x1080"],
    ["validation.hexColor", "{field} must be a #RRGGBB color", "{field} 需为 #RRGGBB 形式"],
    ["validation.port", "{field} must be a port or start:end with both ends between 1 and 65535", "{field} 需为端口或「起始:结束」，两端在 1–65535 之间"],
    ["validation.noSpace", "{field} must not contain spaces", "{field} 不能包含空格"],
    ["validation.quotePair", "Quotes in custom arguments are not paired", "自定义参数中的引号未配对"],
    ["validation.select", "{field} is not one of the available options", "{field} 的取值不在可选项内"],
  ];
  const frameTexts: Array<[string, string, string]> = [
    ["common.unknownError", "Unknown error", "未知错误"],
    ["common.detailSeparator", ": ", "："],
    ["common.listSeparator", "; ", "；"],
    ["common.commaSeparator", ", ", "、"],
    ["tray.menu.show", "Show Vantrel", "显示主界面"],
    ["tray.menu.quit", "Quit", "退出"],
    ["settings.sessions.noOutput", "(No output yet)", "（该会话暂无输出）"],
  ];

  it("has 47 core codes and 20 interface codes", () => {
    expect(coreCodes).toHaveLength(47);
    expect(interfaceCodes).toHaveLength(20);
  });

  it.each([...coreCodes, ...interfaceCodes, ...frameTexts])("%s", (key, english, chinese) => {
    expect(enAll[key]).toBe(english);
    expect(zhAll[key]).toBe(chinese);
  });

  // The error display maps them before the later texts have loaded.
  it("keeps every core and interface code in the start texts", () => {
    const codes = [...coreCodes, ...interfaceCodes].map(([key]) => key);
    expect(codes.filter((key) => !Object.hasOwn(zh, key) || !Object.hasOwn(en, key))).toEqual([]);
  });
});
