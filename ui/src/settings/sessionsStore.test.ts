import { describe, expect, it } from "vitest";
import type { SessionInfo } from "../core/types";
import { createTestFrame } from "../testing/frame";
import { sampleSessions } from "../testing/defaultAnswers";
import { ok } from "../testing/fakeHost";
import { useSessionsStore } from "./sessionsStore";

const session = (id: string): SessionInfo => ({ ...sampleSessions()[0], id });

describe("sessions store", () => {
  it("keeps the selected session only while it is listed", () => {
    createTestFrame();
    const sessions = useSessionsStore();
    sessions.replace([session("a"), session("b")]);
    sessions.selectSession("b");
    sessions.replace([session("b"), session("c")]);
    expect(sessions.selectedSessionId).toBe("b");
    sessions.replace([session("c")]);
    expect(sessions.selectedSessionId).toBeNull();
    sessions.selectSession("gone");
    expect(sessions.selectedSessionId).toBeNull();
  });

  it("treats a list that is not a list as empty", () => {
    createTestFrame();
    const sessions = useSessionsStore();
    sessions.replace(null as unknown as SessionInfo[]);
    expect(sessions.sessions).toEqual([]);
  });

  it("replaces the list with the answer of a session disconnect", async () => {
    const { host } = createTestFrame({ answers: { disconnect_session: ok([session("b")]) } });
    const sessions = useSessionsStore();
    sessions.replace([session("a"), session("b")]);
    sessions.selectSession("a");
    await sessions.disconnectSession("a");
    expect(host.argsOf("disconnect_session")).toEqual([{ sessionId: "a" }]);
    expect(sessions.sessions.map((listed) => listed.id)).toEqual(["b"]);
    expect(sessions.selectedSessionId).toBeNull();
  });
});
