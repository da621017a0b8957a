// Small device records for the tests of this folder.
import type { Device } from "../core/types";

export function usb(id: string, alias = id, serial = `${id}-serial`, lastSessionStartedAt: number | null = null): Device {
  return { id, alias, kind: "usb", serial, ip: "", port: 0, lastSessionStartedAt, connectionId: serial.trim() };
}

export function wifi(id: string, alias = id, ip = "192.168.1.20", port = 5555, lastSessionStartedAt: number | null = null): Device {
  return { id, alias, kind: "wifi", serial: "", ip, port, lastSessionStartedAt, connectionId: `${ip}:${port}` };
}
