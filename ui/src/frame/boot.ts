// The page's start: the first texts and appearance, showing the window at first paint, the boot
// sequence that loads what every page reads, the tray labels, the connected-count watcher and the
// close hook. Each step catches and logs its own failure, so no failure stops the page.
import { effectScope, watch, type App, type EffectScope } from "vue";
import type { Pinia } from "pinia";
import type { Api } from "../core/api";
import { showWindowAtFirstPaint } from "../host";
import { useConfigStore } from "../config/configStore";
import { useDevicesStore } from "../devices/devicesStore";
import { useEnvironmentStore } from "../environment/environmentStore";
import { useLanguageStore } from "../texts/languageStore";
import { useLocalControlStore } from "../settings/localControlStore";
import { useSessionsStore } from "../settings/sessionsStore";
import { useWindowStore } from "./windowStore";
import { useTrayStore } from "./trayStore";
import { useVersionStore } from "../about/versionStore";
import { createCloseQuit, type CloseQuit } from "./closeQuit";
import { bringsToFront } from "./connectedWatcher";

export const SHOW_WAIT_LIMIT_MS = 150;

export interface FrameContext {
  api: Api;
  pinia: Pinia;
  // Ends the frame's watchers (tests; the page itself lives as long as the window).
  scope: EffectScope;
}

function waitAtMost(work: Promise<unknown>, limitMs: number): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    work.then(done, done);
  });
}

function logged(text: string): (error: unknown) => void {
  return (error) => console.error(text, error);
}

export function sendTrayLabels({ api, pinia }: FrameContext): Promise<void> {
  const language = useLanguageStore(pinia);
  return api
    .setTrayMenuLabels(language.translateNow("tray.menu.show"), language.translateNow("tray.menu.quit"))
    .then(() => undefined, logged("同步托盘菜单文案失败"));
}

// Page start, before anything is fetched: the language's first value sends the tray labels, and every
// later value sends them again. The appearance's own start (stored language, fonts and scale) is handed
// in; the window waits for its scale step at most 150 ms once the page has painted.
export function startPage(context: FrameContext, startAppearance?: () => Promise<unknown>): Promise<void> {
  const language = useLanguageStore(context.pinia);
  context.scope.run(() => {
    watch(() => language.lang, () => void sendTrayLabels(context), { immediate: true });
  });
  let scaleApplied: Promise<unknown> = Promise.resolve();
  try {
    scaleApplied = startAppearance?.() ?? Promise.resolve();
  } catch (error) {
    console.error(error);
  }
  return waitAtMost(scaleApplied, SHOW_WAIT_LIMIT_MS);
}

export function showWhenPainted({ api }: FrameContext, ready: Promise<void>): void {
  showWindowAtFirstPaint(() => ready.then(() => api.appWindow.show()));
}

export function createFrameCloseQuit({ api, pinia }: FrameContext): CloseQuit {
  const config = useConfigStore(pinia);
  const windowStore = useWindowStore(pinia);
  const trayStore = useTrayStore(pinia);
  return createCloseQuit({
    setTrayHidden: (hidden) => api.setTrayHidden(hidden),
    markAppExiting: () => api.markAppExiting(),
    hideWindow: () => api.appWindow.hide(),
    destroyWindow: () => api.appWindow.destroy(),
    closeWindow: () => api.appWindow.close(),
    flush: (limitMs) => config.flush(limitMs),
    closeToTray: () => config.config?.tray?.closeToTray === true,
    trayReady: () => trayStore.trayReady,
    quitting: () => windowStore.quitting,
    setQuitting: () => {
      windowStore.quitting = true;
    },
  });
}

// It starts from the count at hand: a page that starts with nothing connected stays where it is.
export function watchConnectedCount({ api, pinia, scope }: FrameContext): void {
  const devices = useDevicesStore(pinia);
  const windowStore = useWindowStore(pinia);
  let last = devices.connected;
  scope.run(() => {
    watch(
      () => devices.connected,
      (next) => {
        if (bringsToFront(last, next, windowStore.quitting)) {
          api.bringMainWindowToFront().catch(logged("把主窗口带回前台失败"));
        }
        last = next;
      },
    );
  });
}

async function step(text: string, work: () => Promise<unknown>): Promise<void> {
  try {
    await work();
  } catch (error) {
    console.error(text, error);
  }
}

export async function bootSequence(context: FrameContext, closeQuit: CloseQuit): Promise<void> {
  const { api, pinia } = context;
  const config = useConfigStore(pinia);
  const devices = useDevicesStore(pinia);
  const environment = useEnvironmentStore(pinia);
  const localControl = useLocalControlStore(pinia);
  const sessions = useSessionsStore(pinia);
  const windowStore = useWindowStore(pinia);
  const trayStore = useTrayStore(pinia);
  const versionStore = useVersionStore(pinia);

  // Steps 1 to 5 are not awaited.
  api.appWindow.onCloseRequested((request) => closeQuit.onCloseRequested(request)).catch(logged("注册关窗保存钩子失败"));

  api
    .getTrayStatus()
    .then((ready) => {
      trayStore.trayReady = ready === true;
    }, logged("读取托盘状态失败"))
    .then(() => sendTrayLabels(context));

  void step("初始化本地控制状态失败", () => api.onLocalControlStatus((status) => localControl.apply(status))).then(
    () => step("初始化本地控制状态失败", () => localControl.load()),
  );

  api.onTrayQuitRequested(() => void closeQuit.quit()).catch(logged("订阅托盘退出事件失败"));

  api.appWindow.isDecorated().then((decorated) => {
    windowStore.decorated = decorated !== false;
  }, logged("读取窗口装饰状态失败，将不呈现自绘标题栏"));
  void windowStore.readMaximized();
  api.appWindow
    .onResized(() => void windowStore.readMaximized())
    .catch(logged("订阅窗口尺寸变化失败，最大化状态将不再自动同步"));

  // Steps 6 to 12 one after the other; a failure in one does not stop the next.
  await config.load();
  await step("加载设备状态失败", () => api.onDeviceStatus((payload) => devices.applyStatusPayload(payload)));
  await step("加载设备状态失败", () => devices.loadStatus());
  watchConnectedCount(context);
  await step("加载会话列表失败", () => api.onSessionChanged((list) => sessions.replace(list)));
  await step("加载会话列表失败", () => sessions.load());
  await step("加载代理地址列表失败", () => environment.loadProxyList());
  await step("读取应用版本失败", async () => {
    versionStore.version = await api.appVersion();
  });
  await step("检测运行环境失败", () => environment.refresh());
}

export interface FrameOptions {
  app: App;
  api: Api;
  pinia: Pinia;
  // Builds the page (mounts the app).
  mount: () => void;
  // The appearance's page-start steps (stored language, fonts and scale); resolves when the scale has
  // been applied.
  startAppearance?: () => Promise<unknown>;
}

export interface Frame {
  context: FrameContext;
  closeQuit: CloseQuit;
  // Ends when the boot sequence has ended and the update scheduler has started.
  booted: Promise<void>;
}

export function startFrame(options: FrameOptions): Frame {
  const context: FrameContext = { api: options.api, pinia: options.pinia, scope: effectScope(true) };
  const ready = startPage(context, options.startAppearance);
  options.mount();
  showWhenPainted(context, ready);
  const closeQuit = createFrameCloseQuit(context);
  const booted = bootSequence(context, closeQuit)
    .catch((error: unknown) => console.error(error))
    // The program's own update (its store, schedule and the install it shares) is a chunk: nothing of
    // it is drawn before the scheduler's first check.
    .then(() => import("../about/updateStore"))
    .then(
      ({ useUpdateStore }) => {
        useUpdateStore(context.pinia).startScheduler();
      },
      (error: unknown) => console.error("启动更新检查失败", error),
    );
  return { context, closeQuit, booted };
}
