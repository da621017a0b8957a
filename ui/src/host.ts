// The one module that talks to the program's shell (the global `window.vantrel` bridge). Everything
// else reaches the shell through a `ShellBridge` handed to it, so it can be tested with a fake bridge.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export interface ShellBridge {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): () => void;
}

declare global {
  interface Window {
    vantrel?: ShellBridge;
  }
}

export type Unlisten = () => void;

export interface WindowSize {
  width: number;
  height: number;
}

export interface CloseRequest {
  preventDefault(): void;
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

// The shell's own operations the interface uses, with the arguments they take and what they answer.
export interface ShellOperations {
  "plugin:app|version": { args: Record<string, never>; result: string };
  "plugin:webview|set_webview_zoom": { args: { value: number }; result: null };
  "plugin:dialog|open": { args: { options: OpenDialogOptions }; result: string | string[] | null };
  "plugin:window|show": { args: Record<string, never>; result: null };
  "plugin:window|hide": { args: Record<string, never>; result: null };
  "plugin:window|minimize": { args: Record<string, never>; result: null };
  "plugin:window|toggle_maximize": { args: Record<string, never>; result: null };
  "plugin:window|internal_toggle_maximize": { args: Record<string, never>; result: null };
  "plugin:window|start_dragging": { args: Record<string, never>; result: null };
  "plugin:window|close": { args: Record<string, never>; result: null };
  "plugin:window|destroy": { args: Record<string, never>; result: null };
  "plugin:window|is_decorated": { args: Record<string, never>; result: boolean };
  "plugin:window|is_maximized": { args: Record<string, never>; result: boolean };
}

// Events the shell sends about the main window.
export const RESIZED_EVENT = "vantrel://resized";
export const CLOSE_REQUESTED_EVENT = "vantrel://close-requested";

export const HOST_UNAVAILABLE = "shell bridge unavailable";

// The program's bridge, looked up at each use; without the program every call rejects with
// HOST_UNAVAILABLE instead of throwing.
export function hostBridge(): ShellBridge {
  const found = (): ShellBridge => {
    const bridge = typeof window === "undefined" ? undefined : window.vantrel;
    if (!bridge) throw HOST_UNAVAILABLE;
    return bridge;
  };
  return {
    invoke: (command, args) => found().invoke(command, args),
    listen: (event, handler) => found().listen(event, handler),
  };
}

// Calls a command; resolves with its result or rejects with its error value unchanged.
export function invokeOn<T>(bridge: ShellBridge, command: string, args: object = {}): Promise<T> {
  try {
    return bridge.invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// Subscribes to an event; the handler gets the payload. Rejects when the bridge cannot listen.
export function listenOn<T>(bridge: ShellBridge, event: string, handler: (payload: T) => void): Promise<Unlisten> {
  try {
    const unlisten = bridge.listen(event, (received) => handler(received.payload as T));
    return Promise.resolve(unlisten);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function createShellOperations(bridge: ShellBridge) {
  function operation<K extends keyof ShellOperations>(
    name: K,
    ...args: ShellOperations[K]["args"] extends Record<string, never> ? [] : [ShellOperations[K]["args"]]
  ): Promise<ShellOperations[K]["result"]> {
    return invokeOn(bridge, name, args[0]);
  }

  const appWindow = {
    show: () => operation("plugin:window|show"),
    hide: () => operation("plugin:window|hide"),
    minimize: () => operation("plugin:window|minimize"),
    toggleMaximize: () => operation("plugin:window|toggle_maximize"),
    internalToggleMaximize: () => operation("plugin:window|internal_toggle_maximize"),
    startDragging: () => operation("plugin:window|start_dragging"),
    close: () => operation("plugin:window|close"),
    destroy: () => operation("plugin:window|destroy"),
    isDecorated: () => operation("plugin:window|is_decorated"),
    isMaximized: () => operation("plugin:window|is_maximized"),

    onResized(handler: (size: WindowSize) => void): Promise<Unlisten> {
      return listenOn<WindowSize>(bridge, RESIZED_EVENT, handler);
    },

    // While a handler is registered the window closes only when it lets it: a close request that the
    // handler does not prevent destroys the window.
    onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten> {
      return listenOn<unknown>(bridge, CLOSE_REQUESTED_EVENT, () => {
        let prevented = false;
        const request: CloseRequest = {
          preventDefault: () => {
            prevented = true;
          },
        };
        // A failing handler keeps the window; a failed destroy is only logged.
        Promise.resolve()
          .then(() => handler(request))
          .then(() => (prevented ? undefined : appWindow.destroy()))
          .catch((error) => console.error(error));
      });
    },
  };

  // The native file or folder picker: a path, a list of paths (multiple) or null when cancelled.
  const openDialog = (options: OpenDialogOptions = {}) => operation("plugin:dialog|open", { options });

  return {
    appVersion: () => operation("plugin:app|version"),
    setWebviewZoom: (value: number) => operation("plugin:webview|set_webview_zoom", { value }),
    openDialog,
    // One folder, or null when the user cancelled.
    async pickFolder(options: Pick<OpenDialogOptions, "title" | "defaultPath"> = {}): Promise<string | null> {
      const picked = await openDialog({ ...options, directory: true, multiple: false });
      return typeof picked === "string" ? picked : null;
    },
    appWindow,
  };
}

// Calls show once the page has painted its first content, as the window starts hidden. A web view in
// a hidden window does not paint at all, so there the window is shown as soon as the page is built
// (this is called right after), in the same task: a timer or a later task would wait behind whatever
// the page's start has queued meanwhile, while the program's fallback show is counting down.
export function showWindowAtFirstPaint(show: () => Promise<unknown>): void {
  let done = false;
  let observer: PerformanceObserver | undefined;
  const run = () => {
    if (done) return;
    done = true;
    observer?.disconnect();
    show().catch(() => console.error("显示窗口失败（将由兜底期限显示）"));
  };
  if (typeof document !== "undefined" && document.visibilityState === "hidden") {
    run();
    return;
  }
  const types = typeof PerformanceObserver === "undefined" ? [] : PerformanceObserver.supportedEntryTypes;
  if (!types.includes("paint")) {
    // No paint timings to wait for: a visible page has painted or is about to.
    run();
    return;
  }
  observer = new PerformanceObserver((list) => {
    if (list.getEntriesByName("first-contentful-paint").length > 0) run();
  });
  observer.observe({ type: "paint", buffered: true });
}
