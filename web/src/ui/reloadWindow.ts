// Loads the start page again: the way out of a part that failed to draw or whose
// code could not be fetched. The agent's window lets a reload of its own page
// through; everything the page keeps lives in the web view's storage and the
// native side, so nothing is lost but what was on the screen.
export function reloadWindow(): void {
  window.location.reload();
}
