// A stand-in for the program's bridge, for unit tests and for pages loaded in a browser without the
// program. It records every call, answers from a table per command, can hold answers back and release
// them in any order, and delivers events to the page's listeners. Plain TypeScript without test-runner
// or Node imports, so a bundler can turn it into a script that runs before the page's own.
import type { CommandArgs, CommandName, CommandResult, CoreEvents } from "../core/commands";
import type { ShellBridge, ShellEvent, ShellOperations, WindowSize } from "../host";

export interface FakeCall {
  index: number; // position in `calls`
  command: string;
  args: unknown;
  time: number; // from the host's clock, when the call arrived
  settled: boolean;
}

// How a command answers: with a value, by rejecting with an error value, or by a function of the
// arguments (whose return value resolves and whose throw rejects; it may return a promise).
export type FakeAnswer<T = unknown, A = any> =
  | { value: T }
  | { error: unknown }
  | { respond(args: A, call: FakeCall): T | Promise<T> };

export const ok = <T>(value: T): FakeAnswer<T> => ({ value });
export const fail = (error: unknown): FakeAnswer<never> => ({ error });
export const respond = <T, A = any>(fn: (args: A, call: FakeCall) => T | Promise<T>): FakeAnswer<T, A> => ({
  respond: fn,
});

type ShellOperationName = keyof ShellOperations;

// Answers by command; the core's commands and the shell operations are typed by their results.
export type AnswerTable = { [C in CommandName]?: FakeAnswer<CommandResult<C>, CommandArgs<C>> } & {
  [S in ShellOperationName]?: FakeAnswer<ShellOperations[S]["result"], ShellOperations[S]["args"]>;
} & { [other: string]: FakeAnswer | undefined };

export interface WindowEvents {
  "vantrel://resized": WindowSize;
  "vantrel://close-requested": Record<string, never>;
}
export type HostEvents = CoreEvents & WindowEvents;

export interface FakeHostOptions {
  answers?: AnswerTable;
  now?: () => number;
}

export interface FakeHost {
  bridge: ShellBridge;
  calls: FakeCall[];
  // The arguments of every call of one command, in call order.
  argsOf(command: string): unknown[];
  // Sets or replaces a command's answer. Unlike the typed table it takes any value, so a test can give a
  // malformed answer on purpose.
  answer(command: string, answer: FakeAnswer): void;
  // Holds every later call of the command until it is released.
  hold(command: string): void;
  // Answers later calls of the command at once again; calls already held stay held.
  unhold(command: string): void;
  // Calls held and not yet released, oldest first.
  held(): FakeCall[];
  // Settles one held call, chosen by its index or by the first held call that matches, with the given
  // answer or else with the command's table answer at the time of release. Returns the call.
  release(which: number | ((call: FakeCall) => boolean), answer?: FakeAnswer): FakeCall;
  emit<E extends keyof HostEvents>(event: E, payload: HostEvents[E]): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

export function notFound(command: string): string {
  return `Command ${command} not found`;
}

// A value as it comes out of the program's bridge: JSON text parsed anew, so neither side ever holds the
// other's object (a page that changes an answer does not change the table, nor a sent argument the record).
function throughWire(value: unknown): unknown {
  return value === undefined ? null : JSON.parse(JSON.stringify(value));
}

export function createFakeHost(options: FakeHostOptions = {}): FakeHost {
  const answers = new Map<string, FakeAnswer>();
  for (const [command, answer] of Object.entries(options.answers ?? {})) {
    if (answer) answers.set(command, answer);
  }
  const now = options.now ?? (() => Date.now());
  const calls: FakeCall[] = [];
  const holding = new Set<string>();
  const waiting = new Map<number, (answer: FakeAnswer | undefined) => void>();
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();

  async function settle(call: FakeCall, answer: FakeAnswer | undefined): Promise<unknown> {
    call.settled = true;
    if (!answer) throw notFound(call.command);
    if ("error" in answer) throw throughWire(answer.error);
    if ("value" in answer) return throughWire(answer.value);
    let value: unknown;
    try {
      value = await answer.respond(call.args, call);
    } catch (error) {
      throw throughWire(error);
    }
    return throughWire(value);
  }

  const bridge: ShellBridge = {
    invoke(command, args) {
      let sent: unknown;
      try {
        sent = throughWire(args ?? {});
      } catch (error) {
        // As the program's bridge: arguments that are no JSON never leave the page.
        return Promise.reject(String(error));
      }
      const call: FakeCall = { index: calls.length, command, args: sent, time: now(), settled: false };
      calls.push(call);
      if (!holding.has(command)) return settle(call, answers.get(command));
      return new Promise<FakeAnswer | undefined>((resolve) => waiting.set(call.index, resolve)).then((answer) =>
        settle(call, answer ?? answers.get(command)),
      );
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      // A handler listed twice is called twice, as with the program's bridge.
      const entry = (received: ShellEvent) => handler(received);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };

  function deliver(event: string, payload: unknown) {
    for (const handler of Array.from(listeners.get(event) ?? [])) {
      try {
        handler({ event, payload: throughWire(payload) });
      } catch (error) {
        console.error(error);
      }
    }
  }

  function held(): FakeCall[] {
    return calls.filter((call) => waiting.has(call.index));
  }

  return {
    bridge,
    calls,
    argsOf: (command) => calls.filter((call) => call.command === command).map((call) => call.args),
    answer: (command, answer) => void answers.set(command, answer),
    hold: (command) => void holding.add(command),
    unhold: (command) => void holding.delete(command),
    held,
    release(which, answer) {
      const call = typeof which === "number" ? calls[which] : held().find(which);
      const resolve = call && waiting.get(call.index);
      const named = typeof which === "number" ? which : "matches";
      if (!call || !resolve) throw new Error(`fake host: no held call ${named}`);
      waiting.delete(call.index);
      resolve(answer);
      return call;
    },
    emit: deliver,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

declare global {
  interface Window {
    vantrelFakeHost?: FakeHost;
  }
}

// Makes the fake the page's bridge, and reachable as `window.vantrelFakeHost` for a browser test.
export function installFakeHost(target: Window, host: FakeHost): FakeHost {
  target.vantrel = host.bridge;
  target.vantrelFakeHost = host;
  return host;
}
