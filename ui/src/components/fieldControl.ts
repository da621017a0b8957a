// What every field control takes to tie it to its label and message, and the attributes that carry
// that onto the control element, so each control reads them the same way.
export interface FieldControlProps {
  id?: string;
  label?: string;
  labelledby?: string;
  describedby?: string;
  invalid?: boolean;
  disabled?: boolean;
}

export function fieldControlAttrs(props: FieldControlProps): Record<string, string | boolean | undefined> {
  return {
    id: props.id,
    "aria-label": props.label,
    "aria-labelledby": props.labelledby,
    "aria-describedby": props.describedby,
    // Left off rather than "false" while the value is fine.
    "aria-invalid": props.invalid || undefined,
    disabled: props.disabled,
  };
}
