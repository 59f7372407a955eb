// The one way the page opens a link: in the default browser, and only an
// https: address without user information. Portal data (release links among
// it) arrives over a request the portal's pins do not cover, so a link is
// checked when it is read and again when it is opened.
import { opener } from "../native";

// No link the portal means to offer is longer; a longer text is not read as one.
const k_max_link_length = 8_192;

export function safeExternalUrl(text: unknown): string | undefined {
  if (typeof text !== "string") return undefined;
  const trimmed = text.trim();
  if (trimmed === "" || trimmed.length > k_max_link_length) return undefined;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return undefined;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "" || url.hostname === "") return undefined;
  return url.href;
}

// Opens the link; resolves false when it was refused or the opener failed
// (the page then stays as it is).
export async function openExternalUrl(url: string): Promise<boolean> {
  const safe = safeExternalUrl(url);
  if (safe === undefined) return false;
  try {
    await opener.openUrl(safe);
    return true;
  } catch {
    return false;
  }
}
