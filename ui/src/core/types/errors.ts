// The three error shapes a command rejects with, and the messages carried inside answers.

// Placeholder values of a text key; the core sends them as a JSON object.
export type TextParams = Record<string, unknown>;

// Most commands' error: `code` is a text key, `detail` the core's own (Chinese) explanation shown after
// the translated text. `params` and `detail` are left out when absent.
export interface UserError {
  code: string;
  params?: TextParams;
  detail?: string;
}

// A warning or notice inside an answer; `params` is left out when absent.
export interface UserMessage {
  code: string;
  params?: TextParams;
}

export type AppUpdateErrorKind = "check" | "write" | "download" | "noAsset";

// The error of the application-update commands; `message` is shown unchanged.
export interface AppUpdateError {
  kind: AppUpdateErrorKind;
  message: string;
}

// What a rejected command carries: one of the records above, or a plain text (the commands that answer
// plain text errors, and the framework's own errors such as "Command {name} not found").
export type CommandError = UserError | AppUpdateError | string;

export function isUserError(error: unknown): error is UserError {
  return typeof error === "object" && error !== null && typeof (error as UserError).code === "string";
}

export function isAppUpdateError(error: unknown): error is AppUpdateError {
  return (
    typeof error === "object" &&
    error !== null &&
    typeof (error as AppUpdateError).kind === "string" &&
    typeof (error as AppUpdateError).message === "string"
  );
}
