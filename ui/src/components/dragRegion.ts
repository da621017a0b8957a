// A window drag region for the frameless window: a primary-button press on the region (not on a control
// inside it) moves the window, a double press maximises or restores it.
import { useApi } from "../core/useApi";

const CONTROLS = "button, a, input, select, textarea, label, [role='button'], [role='switch'], [role='combobox'], [tabindex]:not([tabindex='-1']), [data-no-drag]";

export function onControl(target: EventTarget | null, region: Element): boolean {
  if (!(target instanceof Element)) return false;
  const control = target.closest(CONTROLS);
  return control !== null && region.contains(control) && control !== region;
}

export function useDragRegion() {
  const api = useApi();
  return {
    press(event: MouseEvent): void {
      if (event.button !== 0 || event.detail > 1 || onControl(event.target, event.currentTarget as Element)) return;
      api.appWindow.startDragging().catch((error: unknown) => console.error("拖动窗口失败", error));
    },
    double(event: MouseEvent): void {
      if (event.button !== 0 || onControl(event.target, event.currentTarget as Element)) return;
      api.appWindow.internalToggleMaximize().catch((error: unknown) => console.error("切换窗口最大化失败", error));
    },
  };
}
