// A short message that disappears by itself; a newer message replaces the shown one and restarts the
// delay.
import type { TextKey, Translate } from "../texts/translate";
import { joinNames, type Tone } from "./display";

export const FLASH_MS = 2800;

export interface FlashState<M> {
  message: M | null;
}

export function createFlash<M>(state: FlashState<M> = { message: null }, durationMs = FLASH_MS) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  function clear(): void {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  }
  return {
    state,
    show(message: M): void {
      clear();
      state.message = message;
      timer = setTimeout(() => {
        timer = undefined;
        state.message = null;
      }, durationMs);
    },
    dispose: clear,
  };
}

export type Flash<M> = ReturnType<typeof createFlash<M>>;

// The flash of the environment page and of the log card, kept as a key so that it follows the language;
// `missing` fills the placeholder of the same name with the names joined in that language.
export interface KeyMessage {
  key: TextKey;
  missing?: readonly string[];
  tone: Tone;
}

export function flashText(message: KeyMessage, t: Translate): string {
  return message.missing ? t(message.key, { missing: joinNames(message.missing, t) }) : t(message.key);
}
