// Writes a text to the clipboard through the web view's own interface. Nothing
// depends on it: a refusal (no permission, no clipboard) is left silent.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    // The user can still select the text where it is shown.
  }
}
