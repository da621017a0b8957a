// A text field that acts on Enter: the key's default is kept from the form, and an Enter that ends an
// input method's composition is the composition's, not the field's.
export function onEnter(action: () => unknown): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.key !== "Enter" || event.isComposing) return;
    event.preventDefault();
    void action();
  };
}
