// Loads the option parts (optionParts.ts) once, as a chunk: the configuration load asks for them beside
// the configuration itself, and the launch bar draws its command line once they are there.
export type OptionParts = typeof import("./optionParts");

let loaded: OptionParts | null = null;
let loading: Promise<OptionParts> | null = null;

export function loadOptionParts(): Promise<OptionParts> {
  loading ??= import("./optionParts").then(
    (parts) => (loaded = parts),
    (error: unknown) => {
      // A later call tries again.
      loading = null;
      throw error;
    },
  );
  return loading;
}

// The parts once they have loaded, else null.
export function loadedOptionParts(): OptionParts | null {
  return loaded;
}
