import { describe, expect, it } from "vitest";
import { createTestFrame } from "../testing/frame";
import { useAboutStore } from "./aboutStore";

describe("about dialog", () => {
  it("hands the request to the dialog once", () => {
    createTestFrame();
    const about = useAboutStore();
    about.openAbout({ mode: "check" });
    expect(about.aboutOpen).toBe(true);
    expect(about.takeAboutRequest()).toEqual({ mode: "check" });
    expect(about.takeAboutRequest()).toBeNull();
    about.closeAbout();
    expect(about.aboutOpen).toBe(false);
  });
});
