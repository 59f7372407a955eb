// What kind of failure an error text describes, and whether it is the passing
// kind that the sync rides out.

export type SyncErrorKind =
  | "no_token"
  | "timeout"
  | "connection_refused"
  | "connection_reset"
  | "dns"
  | "tls"
  | "offline"
  | "generic"
  | "http";

// First matching row wins.
const k_kind_markers: [Exclude<SyncErrorKind, "http" | "no_token" | "generic">, string[]][] = [
  ["timeout", ["timed out", "timeout", "etimedout", "deadline exceeded"]],
  ["connection_refused", ["econnrefused", "connection refused"]],
  ["connection_reset", ["econnreset", "connection reset", "broken pipe", "socket hang up", "hang up", "unexpected eof"]],
  ["dns", ["dns", "getaddrinfo", "name resolution", "nodename nor servname", "failed to lookup address"]],
  ["tls", ["certificate", "invalidcert", "tls", "ssl", "handshake"]],
  ["offline", ["failed to fetch", "error sending request", "network error", "offline"]],
];

export function classifySyncError(text: string): Exclude<SyncErrorKind, "http"> {
  const lower = text.toLowerCase();
  if (lower.includes("no_token")) return "no_token";
  for (const [kind, markers] of k_kind_markers) {
    if (markers.some((m) => lower.includes(m))) return kind;
  }
  return "generic";
}

export const k_portal_interrupted_text = "Connection to the portal was interrupted. Please try again shortly.";

// The error text of a failed sync command call, by kind.
export function syncErrorUserText(kind: SyncErrorKind, text: string): string {
  if (kind === "no_token") return "Not enrolled — no device token.";
  if (kind === "generic" || kind === "http") return text;
  return k_portal_interrupted_text;
}

// Plain "connection refused" (without the "econn" form) is not in the list.
const k_transient_markers = [
  "socket hang up",
  "hang up",
  "connection reset",
  "econnreset",
  "econnrefused",
  "broken pipe",
  "unexpected eof",
  "etimedout",
  "timed out",
  "timeout",
  "failed to fetch",
  "network error",
  "error sending request",
  "connection to the portal was interrupted",
];

export function isTransientPortalError(text: string): boolean {
  const lower = text.toLowerCase();
  return k_transient_markers.some((m) => lower.includes(m));
}
