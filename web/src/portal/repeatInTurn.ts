// A portal request repeated on a period, one at a time: the next run starts a
// period after the last one started, or as soon as it ends when it took
// longer. A slow answer (up to the native time-out) can so never land after a
// newer one of its kind.
export function repeatInTurn(run: () => Promise<unknown>, periodMs: number): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const next = () => {
    if (stopped) return;
    const started = Date.now();
    void run()
      .catch(() => {})
      .then(() => {
        if (stopped) return;
        const wait = started + periodMs - Date.now();
        if (wait > 0) timer = setTimeout(next, wait);
        else next();
      });
  };
  next();
  // A run under way at the stop is not waited for; its caller drops the answer.
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}
