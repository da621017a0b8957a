// The one module that talks to the program's shell (the global `window.vantrel` bridge). Everything
// else in the interface goes through these functions, so it can be tested with a fake bridge.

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

// Events the shell sends about the main window.
export const RESIZED_EVENT = "vantrel://resized";
export const CLOSE_REQUESTED_EVENT = "vantrel://close-requested";

export const HOST_UNAVAILABLE = "shell bridge unavailable";

function bridge(): ShellBridge {
  const found = typeof window === "undefined" ? undefined : window.vantrel;
  if (!found) throw HOST_UNAVAILABLE;
  return found;
}

// Calls a command; resolves with its result or rejects with its error value unchanged.
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// Subscribes to an event; the handler gets the payload. Rejects when no bridge is there.
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  try {
    const unlisten = bridge().listen(event, (received) => handler(received.payload as T));
    return Promise.resolve(unlisten);
  } catch (error) {
    return Promise.reject(error);
  }
}

export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function setWebviewZoom(value: number): Promise<void> {
  return invoke<void>("plugin:webview|set_webview_zoom", { value });
}

// The native file or folder picker: a path, a list of paths (multiple) or null when cancelled.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

function windowOp<T>(operation: string): Promise<T> {
  return invoke<T>(`plugin:window|${operation}`);
}

export const appWindow = {
  show: () => windowOp<void>("show"),
  hide: () => windowOp<void>("hide"),
  minimize: () => windowOp<void>("minimize"),
  toggleMaximize: () => windowOp<void>("toggle_maximize"),
  internalToggleMaximize: () => windowOp<void>("internal_toggle_maximize"),
  startDragging: () => windowOp<void>("start_dragging"),
  close: () => windowOp<void>("close"),
  destroy: () => windowOp<void>("destroy"),
  isDecorated: () => windowOp<boolean>("is_decorated"),
  isMaximized: () => windowOp<boolean>("is_maximized"),

  onResized(handler: (size: WindowSize) => void): Promise<Unlisten> {
    return listen<WindowSize>(RESIZED_EVENT, handler);
  },

  // While a handler is registered the window closes only when it lets it: a close request that the
  // handler does not prevent destroys the window.
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten> {
    return listen<unknown>(CLOSE_REQUESTED_EVENT, () => {
      let prevented = false;
      const request: CloseRequest = {
        preventDefault: () => {
          prevented = true;
        },
      };
      Promise.resolve()
        .then(() => handler(request))
        .then(
          () => (prevented ? undefined : windowOp<void>("destroy")),
          (error) => console.error(error),
        );
    });
  },
};

// Calls show once the page has painted its first content, as the window starts hidden. A web view
// in a hidden window does not paint at all, so there the page is shown as soon as it is built and
// paints right after.
export function showWindowAtFirstPaint(show: () => Promise<void> = appWindow.show): void {
  let done = false;
  let observer: PerformanceObserver | undefined;
  const run = () => {
    if (done) return;
    done = true;
    observer?.disconnect();
    show().catch(() => console.error("显示窗口失败（将由兜底期限显示）"));
  };
  const types = typeof PerformanceObserver === "undefined" ? [] : PerformanceObserver.supportedEntryTypes;
  if (types.includes("paint")) {
    observer = new PerformanceObserver((list) => {
      if (list.getEntriesByName("first-contentful-paint").length > 0) run();
    });
    observer.observe({ type: "paint", buffered: true });
  }
  if (typeof document !== "undefined" && document.visibilityState === "hidden") setTimeout(run, 0);
}
