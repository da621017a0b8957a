// The local control service's status, the system fonts and the program's web links.

export type RuntimeStatusKind = "disabled" | "starting" | "running" | "error";

// The "local-control-status" event and the answer of `get_local_control_status`. Absent values are
// left out: `message` comes only with "error", the two addresses only with "running".
export interface RuntimeStatus {
  status: RuntimeStatusKind;
  message?: string;
  baseUrl?: string;
  apiDocsUrl?: string;
}

export interface SystemFont {
  family: string;
  aliases: string[]; // every name of the family, the family name first
  monospaced: boolean;
}

export type ExternalLink = "website" | "repo" | "license";
