// Waiting in the flows: for a state, with a deadline, never for a stretch of time that usually suffices.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The usual deadline: it catches what never comes, not a machine that is slow to get there. Under ctest
// the real windows share the machine with the browser tests, where one round trip of the driver has been
// seen to take seconds.
export const USUAL_LIMIT_MS = 60000;

export async function until(what, check, limitMs = USUAL_LIMIT_MS) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    let value;
    try {
      value = await check();
    } catch (error) {
      // The page changed between finding an element and taking hold of it: look again.
      if (error?.name !== "StaleElementReferenceError") throw error;
    }
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
