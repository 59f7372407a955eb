// The frame every page of the shell shares above its own content: the update
// notices, the isolation banner and the status header. They read the agent
// state, which the shell does not provide yet; until they land they draw
// nothing, and the shell already gives each its place.
export function UpdateNotices() {
  return null;
}

export function IsolationBanner() {
  return null;
}

export function StatusHeader() {
  return null;
}
