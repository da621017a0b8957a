// The clock that "5 minutes ago" reads: the time now, moved on every half minute while the scope lives.
import { onScopeDispose, ref, type Ref } from "vue";

const REFRESH_MS = 30_000;

export function useRelativeClock(refreshMs = REFRESH_MS): Readonly<Ref<number>> {
  const now = ref(Date.now());
  const clock = setInterval(() => (now.value = Date.now()), refreshMs);
  onScopeDispose(() => clearInterval(clock));
  return now;
}
