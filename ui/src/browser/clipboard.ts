// Copies a text for the user: through the web platform's clipboard where the page may use it, else by
// the document's copy command on a hidden text area.
export const CLIPBOARD_UNAVAILABLE = { code: "clipboard.unavailable" } as const;

export interface ClipboardEnv {
  clipboard?: { writeText(text: string): Promise<void> };
  secureContext: boolean;
  document: Document;
}

function pageEnv(): ClipboardEnv {
  return {
    clipboard: typeof navigator === "undefined" ? undefined : navigator.clipboard,
    secureContext: typeof window !== "undefined" && window.isSecureContext === true,
    document,
  };
}

function copyThroughDocument(text: string, doc: Document): boolean {
  const area = doc.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.setAttribute("aria-hidden", "true");
  area.tabIndex = -1;
  Object.assign(area.style, { position: "fixed", top: "-1000px", left: "0", opacity: "0" });
  // Selecting moves the focus; it goes back where it was, so a keyboard user keeps their place.
  const focused = doc.activeElement as HTMLElement | null;
  doc.body.appendChild(area);
  try {
    area.select();
    area.setSelectionRange(0, text.length);
    return typeof doc.execCommand === "function" && doc.execCommand("copy") === true;
  } catch {
    return false;
  } finally {
    area.remove();
    if (focused && focused !== doc.body && typeof focused.focus === "function") focused.focus();
  }
}

// Rejects with an error whose `code` is "clipboard.unavailable" when neither way copied.
export async function copyText(text: string, env: ClipboardEnv = pageEnv()): Promise<void> {
  if (env.clipboard && env.secureContext) {
    try {
      await env.clipboard.writeText(text);
      return;
    } catch {
      // falls back to the document's copy command
    }
  }
  if (!copyThroughDocument(text, env.document)) throw { ...CLIPBOARD_UNAVAILABLE };
}
