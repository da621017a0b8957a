// Byte counts as people read them: steps of 1024, whole bytes, one decimal from KB on.
const UNITS = ["B", "KB", "MB", "GB"] as const;

export function formatBytes(bytes: number): string {
  const value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (Math.round(value) < 1024) return `${Math.round(value)} B`;
  let unit = 1;
  let scaled = value / 1024;
  // Decided on the rounded figure, so 1,048,575 bytes reads "1.0 MB" rather than "1024.0 KB".
  while (unit < UNITS.length - 1 && Number(scaled.toFixed(1)) >= 1024) {
    scaled /= 1024;
    unit += 1;
  }
  return `${scaled.toFixed(1)} ${UNITS[unit]}`;
}
