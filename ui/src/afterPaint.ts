// Work that must not delay the scene being drawn: the session's follow-up requests, speech.

// Runs `work` a frame after the scene now being committed was painted, so that neither that
// paint nor the work right after it waits for it; answers the cancel.
export function afterPaint(work: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let frame = requestAnimationFrame(() => {
    frame = requestAnimationFrame(() => { timer = setTimeout(work, 0); });
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}
