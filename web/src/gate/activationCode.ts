// The pairing code the portal shows under "Add device": seven symbols of an
// alphabet without the easily confused 0, 1, O and I.
export const k_activation_code_length = 7;
const k_code_symbols = /^[23456789ABCDEFGHJKLMNPQRSTUVWXYZ]{7}$/;

// The code as the portal issued it, from what the user typed or pasted (any
// case, blanks anywhere); null when that is not a valid code.
export function normalizeActivationCode(text: string): string | null {
  const code = text.trim().toUpperCase().replace(/\s/gu, "");
  return k_code_symbols.test(code) ? code : null;
}
