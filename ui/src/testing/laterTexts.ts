// Vitest set-up: the texts of the later pages and dialogs are there from the start, as they are in the
// page by the time any of them is built. A test of their arrival takes them away itself.
import { LATER_TEXTS } from "../texts/later";
import { installLaterTexts } from "../texts/languageStore";

installLaterTexts(LATER_TEXTS);
