// The end of a rename or a port edit on a card: what, if anything, to send.

export type RenameOutcome =
  | { action: "none" }
  | { action: "error"; code: "device.aliasEmpty" }
  | { action: "rename"; alias: string };

export function renameOutcome(edit: string, currentAlias: string, cancelled: boolean): RenameOutcome {
  const alias = edit.trim();
  if (cancelled || alias === currentAlias) return { action: "none" };
  if (alias === "") return { action: "error", code: "device.aliasEmpty" };
  return { action: "rename", alias };
}

export type PortOutcome =
  | { action: "none" }
  | { action: "error"; code: "wireless.editPort.invalid" }
  | { action: "setPort"; port: number };

// Only plain decimal digits make a port: "12.5", "1e3", "0x50" and "" do not.
export function parsePort(edit: string | number): number | null {
  const text = typeof edit === "number" ? String(edit) : edit.trim();
  if (!/^\d{1,5}$/.test(text)) return null;
  const port = Number(text);
  return port >= 1 && port <= 65535 ? port : null;
}

export function portOutcome(edit: string | number, currentPort: number, cancelled: boolean): PortOutcome {
  if (cancelled) return { action: "none" };
  const port = parsePort(edit);
  if (port === currentPort) return { action: "none" };
  if (port === null) return { action: "error", code: "wireless.editPort.invalid" };
  return { action: "setPort", port };
}
