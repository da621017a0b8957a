// The line under the local control switch: a spinner while the service starts, its address and the
// documentation link while it runs, nothing otherwise.
import type { RuntimeStatus } from "../core/types";

export type LocalControlLine = { kind: "starting" } | { kind: "running"; address: string } | null;

export function localControlLine(enabled: boolean, status: RuntimeStatus | null): LocalControlLine {
  if (!enabled) return null;
  const kind = status?.status;
  if (kind === "running") return { kind: "running", address: withoutScheme(status?.baseUrl ?? "") };
  if (kind === "error") return null;
  return { kind: "starting" };
}

export function withoutScheme(url: string): string {
  return url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
}
