import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { effectScope } from "vue";
import { COPIED_MS, useCopyFeedback } from "./useCopyFeedback";

describe("copy feedback", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function feedbackWith(copy: (text: string) => Promise<unknown>) {
    const scope = effectScope();
    const feedback = scope.run(() => useCopyFeedback<string>({ copy }))!;
    return { feedback, scope };
  }

  function shown(feedback: ReturnType<typeof feedbackWith>["feedback"]) {
    return { copied: feedback.copied.value, error: feedback.error.value };
  }

  it("marks what was copied for the mark's time; a newer copy restarts it", async () => {
    const written: string[] = [];
    const { feedback, scope } = feedbackWith(async (text) => void written.push(text));
    expect(await feedback.copy("scrcpy -s a", "line")).toBe(true);
    expect(feedback.copied.value).toBe("line");
    vi.advanceTimersByTime(COPIED_MS - 1);
    await feedback.copy("scrcpy -s b", "line");
    vi.advanceTimersByTime(COPIED_MS - 1);
    expect(feedback.copied.value).toBe("line");
    vi.advanceTimersByTime(1);
    expect(feedback.copied.value).toBeNull();
    expect(written).toEqual(["scrcpy -s a", "scrcpy -s b"]);
    scope.stop();
  });

  it("a failure takes the place of the mark and stays until a copy works", async () => {
    let failing = false;
    const { feedback, scope } = feedbackWith(async () => {
      if (failing) throw { code: "clipboard.unavailable" };
    });
    await feedback.copy("2.7.0", "app");
    failing = true;
    expect(await feedback.copy("5.0.1", "scrcpy")).toBe(false);
    expect(shown(feedback)).toEqual({ copied: null, error: { code: "clipboard.unavailable" } });
    // The first copy's timer went with its mark: nothing is left to fire.
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(COPIED_MS * 2);
    expect(shown(feedback)).toEqual({ copied: null, error: { code: "clipboard.unavailable" } });
    failing = false;
    await feedback.copy("5.0.1", "scrcpy");
    expect(shown(feedback)).toEqual({ copied: "scrcpy", error: null });
    scope.stop();
  });

  it("reset forgets the mark, the failure and the timer", async () => {
    const { feedback, scope } = feedbackWith(async () => {});
    await feedback.copy("x", "line");
    feedback.reset();
    expect(shown(feedback)).toEqual({ copied: null, error: null });
    expect(vi.getTimerCount()).toBe(0);
    scope.stop();
  });

  it("leaves no timer once its scope is gone, even for a copy that answers afterwards", async () => {
    let answer: () => void = () => {};
    const { feedback, scope } = feedbackWith(() => new Promise<void>((resolve) => (answer = resolve)));
    const late = feedback.copy("x", "line");
    scope.stop();
    answer();
    expect(await late).toBe(true);
    expect(vi.getTimerCount()).toBe(0);

    const second = feedbackWith(async () => {});
    await second.feedback.copy("y", "line");
    expect(vi.getTimerCount()).toBe(1);
    second.scope.stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("copies through the page's clipboard when given no copy of its own", async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    vi.stubGlobal("isSecureContext", true);
    try {
      const scope = effectScope();
      const feedback = scope.run(() => useCopyFeedback())!;
      await feedback.copy("scrcpy -s a", true);
      expect(writeText).toHaveBeenCalledWith("scrcpy -s a");
      expect(feedback.copied.value).toBe(true);
      scope.stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
