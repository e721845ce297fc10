// The typed client of the command bridge the host installs as `window.tesmel`.
import type { CommandName, Commands, Events, FailureKind } from './commands';

export type EngineEvent = { [K in keyof Events]: { name: K; payload: Events[K] } }[keyof Events];

// A command's failure: the screens branch on `kind`. A message `forLearner` is the
// engine's Japanese text, shown as it is; any other is for the log, and the screen says
// what the kind means in its own words.
export class CommandError extends Error {
  constructor(readonly command: string, readonly kind: FailureKind, message: string, readonly forLearner: boolean) {
    super(message);
    this.name = 'CommandError';
  }
}

// Every failure of `invoke` is a CommandError; anything else that reaches a catch is
// treated as an internal one.
export function asCommandError(error: unknown, command = ''): CommandError {
  if (error instanceof CommandError) return error;
  const failure = (error ?? {}) as { kind?: unknown; message?: unknown; forLearner?: unknown };
  const kind = typeof failure.kind === 'string' ? (failure.kind as FailureKind) : 'internal';
  const message = typeof failure.message === 'string' ? failure.message : String(error);
  return new CommandError(command, kind, message, failure.forLearner === true);
}

interface NativeBridge {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(listener: (event: { name: string; payload: unknown }) => void): void;
}

export interface Bridge {
  invoke<K extends CommandName>(command: K, ...args: keyof Commands[K]['args'] extends never
    ? [] : [Commands[K]['args']]): Promise<Commands[K]['result']>;
  listen(listener: (event: EngineEvent) => void): void;
}

declare global {
  interface Window {
    tesmel?: NativeBridge;
  }
}

// The bridge of the native host; null in a plain browser, where the screens have no engine.
export function nativeBridge(): Bridge | null {
  const native = window.tesmel;
  if (!native) return null;
  return {
    invoke: (command, ...args) => native.invoke(command, args[0] ?? {})
      .catch((error: unknown) => Promise.reject(asCommandError(error, command))) as never,
    listen: (listener) => native.listen((event) => listener(event as EngineEvent)),
  };
}
