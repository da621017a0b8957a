// How the app, its components and its Pinia setup stores reach the api: the app provides one, and
// `useApi()` injects it, so nothing holds a module-level instance and every test can provide a fake.
import { inject, type App, type InjectionKey } from "vue";
import type { Api } from "./api";

export const apiKey: InjectionKey<Api> = Symbol("vantrel api");

export function provideApi(app: App, api: Api): void {
  app.provide(apiKey, api);
}

// Callable where inject() is: component setup, and the setup of a Pinia store of an app that installed
// Pinia (Pinia runs store setup in the app's context).
export function useApi(): Api {
  const api = inject(apiKey, null);
  if (!api) throw new Error("useApi: no api was provided to this app");
  return api;
}
