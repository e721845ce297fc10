// The shell's update state: the phase (pushed by the engine as update_phase events and
// handed in through `onPhase`), whether the banner was dismissed, the start-up check and
// the learner's requests.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Bridge } from '../api/bridge';
import type { UpdatePhase, UpdateStatus } from '../api/commands';

export interface Updates {
  status: UpdateStatus | null;  // null until read
  phase: UpdatePhase;
  dismissed: boolean;
  onPhase(phase: UpdatePhase): void;
  check(): void;
  install(): void;
  later(): void;
}

// `autoCheck` is the stored setting, null until the settings are read.
export function useUpdates(bridge: Bridge, autoCheck: boolean | null): Updates {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [phase, setPhase] = useState<UpdatePhase>({ kind: 'idle' });
  const [dismissed, setDismissed] = useState(false);
  const startedCheck = useRef(false);

  useEffect(() => {
    void bridge.invoke('update_status').then((read) => {
      setStatus(read);
      setPhase(read.phase);
    }, () => {});
  }, [bridge]);

  // Once the screens are up and the setting is known: the start-up check, without
  // showing `checking`.
  useEffect(() => {
    if (startedCheck.current || status === null || autoCheck === null) return;
    startedCheck.current = true;
    if (status.configured && autoCheck) void bridge.invoke('update_check', { asked: false }).catch(() => {});
  }, [bridge, status, autoCheck]);

  const check = useCallback(() => {
    setDismissed(false);
    void bridge.invoke('update_check', { asked: true }).catch(() => {});
  }, [bridge]);
  const install = useCallback(() => { void bridge.invoke('update_install').catch(() => {}); }, [bridge]);
  const later = useCallback(() => setDismissed(true), []);
  const onPhase = useCallback((next: UpdatePhase) => setPhase(next), []);

  return { status, phase, dismissed, onPhase, check, install, later };
}
