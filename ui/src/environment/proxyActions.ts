// The proxy mirrors of the channel list: adding from the field and removing a row; failures are shown
// under the list.
export interface ProxyState {
  field: string;
  error: unknown; // null when there is none
}

export interface ProxyOptions {
  // The frame's proxy list operations, which keep the list and the configuration's copy.
  addProxy: (url: string) => Promise<unknown>;
  removeProxy: (url: string) => Promise<unknown>;
  state?: ProxyState;
}

export function createProxyActions({ addProxy, removeProxy, state = { field: "", error: null } }: ProxyOptions) {
  // The button is offered only for a field that is not blank; Enter sends whatever the field holds and
  // the core says what is wrong with it.
  const addEnabled = () => state.field.trim() !== "";

  async function add(): Promise<void> {
    state.error = null;
    const url = state.field;
    try {
      await addProxy(url);
      if (state.field === url) state.field = "";
    } catch (error) {
      state.error = error;
    }
  }

  async function remove(url: string): Promise<void> {
    state.error = null;
    try {
      await removeProxy(url);
    } catch (error) {
      state.error = error;
    }
  }

  return { state, addEnabled, add, remove };
}
