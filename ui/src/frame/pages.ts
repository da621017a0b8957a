// The pages of the interface in sidebar order. The about item is not a page: it opens a dialog.
export const PAGE_IDS = [
  "devices",
  "source",
  "video",
  "audio",
  "control",
  "record",
  "window",
  "advanced",
  "environment",
  "settings",
] as const;

export type PageId = (typeof PAGE_IDS)[number];

export function isPageId(value: unknown): value is PageId {
  return typeof value === "string" && (PAGE_IDS as readonly string[]).includes(value);
}
