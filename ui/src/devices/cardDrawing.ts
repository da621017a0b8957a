// Which device cards the devices page draws in full. A short list is drawn whole: no machine strains on
// it, and nothing in it waits for an observer. A long one draws the cards near the view and keeps the
// others as stand-ins of their last height, so a status event for a thousand devices redraws the few a
// person can see.

// Lists up to this long are always drawn in full.
export const DRAWN_IN_FULL_UP_TO = 100;

// In a long list, until the observer has spoken for a card, the first ones count as near, so the first
// paint shows them in full.
export const FIRST_DRAWN = 40;

export interface CardPlace {
  index: number;
  count: number;
  // What the observer last said of the card; undefined until it has spoken.
  near: boolean | undefined;
  // Focus is in the card or on its way there, or the card is being edited, grabbed or dragged.
  held: boolean;
}

export function drawsCard({ index, count, near, held }: CardPlace): boolean {
  if (count <= DRAWN_IN_FULL_UP_TO || held) return true;
  return near ?? index < FIRST_DRAWN;
}
