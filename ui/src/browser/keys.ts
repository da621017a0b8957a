// The name of a pressed key. WebKitGTK names the Tab key "Unidentified" when Shift is held (it has no
// name for the keyboard's back-tab symbol), so a Shift+Tab would slip past every check for "Tab".
export function keyName(event: Pick<KeyboardEvent, "key" | "code">): string {
  return event.key === "Unidentified" && event.code === "Tab" ? "Tab" : event.key;
}
