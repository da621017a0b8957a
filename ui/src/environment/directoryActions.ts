// The runtime directory section: the field that follows the environment's directory until the user
// types, applying it (an empty field goes back to the default), the folder picker, reset and open.
import type { KeyMessage } from "./flash";

export interface DirectoryState {
  field: string;
  edited: boolean;
  error: unknown; // null when there is none
  applying: boolean;
  menuOpen: boolean;
}

export interface DirectoryOptions {
  // The frame's directory change: merges the answer and asks both environment stores again.
  setScrcpyDir: (path: string | null) => Promise<unknown>;
  openScrcpyDir: () => Promise<unknown>;
  // The shell's folder picker; null when the user cancelled.
  pickFolder: (title: string) => Promise<string | null>;
  currentDir: () => string;
  isInstalling: () => boolean;
  showFlash: (message: KeyMessage) => void;
  state?: DirectoryState;
}

export function emptyDirectoryState(): DirectoryState {
  return { field: "", edited: false, error: null, applying: false, menuOpen: false };
}

// What `set_scrcpy_dir` receives for a field: the trimmed text, or null to go back to the default.
export function directoryArgument(field: string): string | null {
  const trimmed = field.trim();
  return trimmed === "" ? null : trimmed;
}

export function createDirectoryActions(options: DirectoryOptions) {
  const { setScrcpyDir, openScrcpyDir, pickFolder, currentDir, isInstalling, showFlash } = options;
  const state = options.state ?? emptyDirectoryState();

  const locked = () => isInstalling() || state.applying;

  // The environment's directory changed: the field follows it unless the user is editing it.
  function follow(): void {
    if (!state.edited) state.field = currentDir();
  }

  function type(text: string): void {
    state.field = text;
    state.edited = true;
    state.error = null;
  }

  const applyShown = () => state.field !== currentDir();

  async function apply(): Promise<void> {
    if (locked()) return;
    state.error = null;
    const path = directoryArgument(state.field);
    state.applying = true;
    try {
      await setScrcpyDir(path);
      state.edited = false;
      state.field = currentDir();
      showFlash({ key: path === null ? "environment.dirRestored" : "environment.dirChanged", tone: "success" });
    } catch (error) {
      state.error = error;
    } finally {
      state.applying = false;
    }
  }

  async function choose(title: string): Promise<void> {
    if (locked()) return;
    let picked: string | null;
    try {
      picked = await pickFolder(title);
    } catch (error) {
      state.error = error;
      return;
    }
    if (picked === null || locked()) return;
    type(picked);
    await apply();
  }

  async function reset(): Promise<void> {
    state.menuOpen = false;
    if (locked()) return;
    type("");
    await apply();
  }

  async function open(): Promise<void> {
    state.menuOpen = false;
    try {
      await openScrcpyDir();
      showFlash({ key: "environment.dirOpened", tone: "success" });
    } catch (error) {
      console.error("打开目录失败", error);
      showFlash({ key: "environment.dirOpenFailed", tone: "failure" });
    }
  }

  return { state, locked, follow, type, applyShown, apply, choose, reset, open };
}
