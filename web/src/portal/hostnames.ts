// The host names the device enrols and configures Wazuh with, and the name the
// status header shows.
import { readStored, writeStored } from "../storage/localStore";

export const k_enrolled_hostname_key = "orvexia_enrolled_hostname";
export const k_demo_hostname_key = "orvexia_demo_hostname_v1";
export const k_default_hostname = "Orvexia-Device";
const k_max_hostname = 253;

// Letters and digits of any script, dots and hyphens; white space runs become one
// hyphen; at most 253 characters; never empty.
export function sanitizeHostname(name: string): string {
  const trimmed = name.trim();
  if (trimmed === "") return k_default_hostname;
  const kept = trimmed.replace(/\s+/gu, "-").replace(/[^\p{L}\p{Nd}.-]/gu, "");
  const cut = Array.from(kept).slice(0, k_max_hostname).join("");
  return cut === "" ? k_default_hostname : cut;
}

export function storeEnrolledHostname(name: string): void {
  writeStored(k_enrolled_hostname_key, sanitizeHostname(name));
}

export function readEnrolledHostname(): string | null {
  const stored = readStored(k_enrolled_hostname_key)?.trim();
  return stored ? stored : null;
}

// The enrolled name; before any enrolment a generated one, made once and kept.
export function displayHostname(): string {
  const enrolled = readEnrolledHostname();
  if (enrolled) return enrolled;
  try {
    const generated = window.localStorage.getItem(k_demo_hostname_key);
    if (generated) return generated;
    const name = `Orvexia-WIN-${Date.now().toString(36)}-${Math.floor(Math.random() * 1_000_000)
      .toString(36)
      .toUpperCase()}`;
    window.localStorage.setItem(k_demo_hostname_key, name);
    return name;
  } catch {
    return "Orvexia-WIN-DEMO";
  }
}
