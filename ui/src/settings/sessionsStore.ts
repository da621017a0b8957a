// The mirroring sessions of this run of the program, and the sessions panel's selection.
import { defineStore } from "pinia";
import { ref, shallowRef } from "vue";
import { useApi } from "../core/useApi";
import type { SessionInfo } from "../core/types";

export const useSessionsStore = defineStore("sessions", () => {
  const api = useApi();

  const sessions = shallowRef<SessionInfo[]>([]);
  const selectedSessionId = ref<string | null>(null);

  function isListed(id: string | null): boolean {
    return id !== null && sessions.value.some((session) => session.id === id);
  }

  function replace(list: SessionInfo[]): void {
    sessions.value = Array.isArray(list) ? list : [];
    if (!isListed(selectedSessionId.value)) selectedSessionId.value = null;
  }

  function selectSession(id: string | null): void {
    selectedSessionId.value = isListed(id) ? id : null;
  }

  async function load(): Promise<void> {
    replace(await api.listSessions());
  }

  async function disconnectSession(id: string): Promise<SessionInfo[]> {
    const list = await api.disconnectSession(id);
    replace(list);
    return list;
  }

  return { sessions, selectedSessionId, replace, selectSession, load, disconnectSession };
});
