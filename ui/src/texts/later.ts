// The texts of the pages and dialogs that load after the first paint, both languages in one chunk: the
// language store loads it with the frame's other later parts (`loadLaterTexts`), and a language switch
// then needs no load of its own.
import { enLater } from "./enLater";
import { zhLater } from "./zhLater";

export const LATER_TEXTS = { en: enLater, zh: zhLater } as const;

export type LaterTexts = typeof LATER_TEXTS;
