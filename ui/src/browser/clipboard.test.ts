import { afterEach, describe, expect, it, vi } from "vitest";
import { copyText, type ClipboardEnv } from "./clipboard";

// jsdom has no copy command; each case gives the document one.
function withCopyCommand(result: boolean | Error) {
  const seen: { text: string; inPage: boolean }[] = [];
  const execCommand = vi.fn((command: string) => {
    const area = document.querySelector("textarea")!;
    seen.push({ text: area.value.slice(area.selectionStart, area.selectionEnd), inPage: area.isConnected });
    if (result instanceof Error) throw result;
    return command === "copy" && result;
  });
  Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
  return { execCommand, seen };
}

function env(overrides: Partial<ClipboardEnv> = {}): ClipboardEnv {
  return { secureContext: true, document, ...overrides };
}

afterEach(() => {
  delete (document as { execCommand?: unknown }).execCommand;
  document.body.innerHTML = "";
});

describe("copyText", () => {
  it("writes to the platform clipboard in a secure context", async () => {
    const writeText = vi.fn(async () => {});
    const { execCommand } = withCopyCommand(true);
    await copyText("scrcpy -s abc", env({ clipboard: { writeText } }));
    expect(writeText).toHaveBeenCalledWith("scrcpy -s abc");
    expect(execCommand).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<ClipboardEnv>]>([
    ["no platform clipboard", {}],
    ["not a secure context", { secureContext: false, clipboard: { writeText: async () => {} } }],
    ["the platform clipboard refuses", { clipboard: { writeText: async () => Promise.reject(new Error("denied")) } }],
  ])("falls back to a hidden text area when there is %s", async (_, overrides) => {
    const { seen } = withCopyCommand(true);
    await copyText("2.7.0", env(overrides));
    expect(seen).toEqual([{ text: "2.7.0", inPage: true }]);
    expect(document.querySelector("textarea")).toBeNull();
  });

  it.each<[string, boolean | Error]>([
    ["reports failure", false],
    ["throws", new Error("not allowed")],
  ])('fails with "clipboard.unavailable" when the copy command %s, leaving no text area', async (_, result) => {
    withCopyCommand(result);
    await expect(copyText("x", env())).rejects.toEqual({ code: "clipboard.unavailable" });
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("places the text area out of view and gives the focus back", async () => {
    const button = document.createElement("button");
    document.body.append(button);
    button.focus();
    let style = "";
    Object.defineProperty(document, "execCommand", {
      value: () => {
        const area = document.querySelector("textarea")!;
        style = `${area.style.position} ${area.style.top} ${String(area.readOnly)}`;
        return true;
      },
      configurable: true,
    });
    await copyText("x", env());
    expect(style).toBe("fixed -1000px true");
    expect(document.activeElement).toBe(button);
  });
});
