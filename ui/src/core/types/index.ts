// The records the commands take and answer and the events carry.
export type * from "./config";
export type * from "./devices";
export type * from "./environment";
export type * from "./errors";
export type * from "./sessions";
export type * from "./shell";
export type * from "./update";
export { isAppUpdateError, isUserError } from "./errors";
