// The name of a download channel as the user reads it.
import type { ChannelView } from "../core/types";
import type { Translate } from "../texts/translate";

export function channelName(view: ChannelView | null | undefined, t: Translate): string {
  if (!view) return "";
  if (view.kind === "proxy") return t("channel.proxy", { url: typeof view.url === "string" ? view.url : "" });
  return t("channel.official");
}
