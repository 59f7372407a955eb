// A rejected native call carries a text, or sometimes an error object: the text a
// user or a log line gets is the error's message, else the text itself, else the
// caller's own word. An empty message or text counts as none.
export function rejectionText(reason: unknown, fallback: string): string {
  if (typeof reason === "object" && reason !== null && "message" in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  if (typeof reason === "string" && reason !== "") return reason;
  return fallback;
}
