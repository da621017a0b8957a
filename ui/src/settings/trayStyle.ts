// The tray icon style choice: written at once, sent to the tray, and put back when the tray refuses it
// unless the user has chosen yet another style meanwhile.
import type { TrayIconStyle } from "../core/types";

export interface TrayStyleOptions {
  setTrayIconStyle: (style: TrayIconStyle) => Promise<unknown>;
  currentStyle: () => TrayIconStyle;
  // A configuration edit of `iconStyle`.
  writeStyle: (style: TrayIconStyle) => void;
}

export function createTrayStyleChoice({ setTrayIconStyle, currentStyle, writeStyle }: TrayStyleOptions) {
  let choices = 0;
  return async function choose(style: TrayIconStyle): Promise<void> {
    const previous = currentStyle();
    if (style === previous) return;
    const choice = ++choices;
    writeStyle(style);
    try {
      await setTrayIconStyle(style);
    } catch {
      if (choice !== choices) return;
      writeStyle(previous);
      console.error("切换托盘图标失败，已恢复原样式");
    }
  };
}
