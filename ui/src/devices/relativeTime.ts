// "5 minutes ago" and its kin for a device's last session start.
import type { TextKey } from "../texts/translate";

export interface TextRef {
  key: TextKey;
  params?: Record<string, unknown>;
}

const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;
const month = 30 * day;

// Whole units elapsed; a time in the future (a clock set back) counts as just now.
export function relativeTime(past: number, now: number): TextRef {
  const elapsed = now - past;
  const minutes = Math.floor(elapsed / minute);
  if (!(minutes >= 1)) return { key: "device.relative.justNow" };
  if (minutes < 60) return minutes === 1 ? { key: "device.relative.minute" } : { key: "device.relative.minutes", params: { n: minutes } };
  const hours = Math.floor(elapsed / hour);
  if (hours < 24) return hours === 1 ? { key: "device.relative.hour" } : { key: "device.relative.hours", params: { n: hours } };
  const days = Math.floor(elapsed / day);
  if (days < 30) return days === 1 ? { key: "device.relative.day" } : { key: "device.relative.days", params: { n: days } };
  const months = Math.floor(elapsed / month);
  return months === 1 ? { key: "device.relative.month" } : { key: "device.relative.months", params: { n: months } };
}
