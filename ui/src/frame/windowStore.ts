// The program's window: whether the system draws its frame, whether it is maximized, the page's own
// window buttons, and the quitting mark the close and quit sequence sets.
import { defineStore } from "pinia";
import { ref } from "vue";
import { useApi } from "../core/useApi";

export const useWindowStore = defineStore("window", () => {
  const api = useApi();

  const decorated = ref(true);
  const maximized = ref(false);
  // Set once by the quit sequence, never cleared.
  const quitting = ref(false);

  async function readMaximized(): Promise<void> {
    try {
      maximized.value = await api.appWindow.isMaximized();
    } catch (error) {
      console.error("读取窗口最大化状态失败", error);
    }
  }

  function minimizeWindow(): Promise<void> {
    return api.appWindow.minimize().then(
      () => undefined,
      (error: unknown) => console.error("最小化窗口失败", error),
    );
  }

  function toggleMaximizeWindow(): Promise<void> {
    return api.appWindow.toggleMaximize().then(
      () => undefined,
      (error: unknown) => console.error("切换窗口最大化失败", error),
    );
  }

  // Asks the window to close, which runs the close hook.
  function closeWindow(): Promise<void> {
    return api.appWindow.close().then(
      () => undefined,
      (error: unknown) => console.error("关闭窗口失败", error),
    );
  }

  return { decorated, maximized, quitting, readMaximized, minimizeWindow, toggleMaximizeWindow, closeWindow };
});
