// The typed client of the command bridge the host installs as `window.tesmel`.
import type { CommandName, Commands, Events } from './commands';

export type EngineEvent = { [K in keyof Events]: { name: K; payload: Events[K] } }[keyof Events];

interface NativeBridge {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(listener: (event: { name: string; payload: unknown }) => void): void;
}

export interface Bridge {
  invoke<K extends CommandName>(command: K, ...args: Commands[K]['args'] extends Record<string, never>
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
    invoke: (command, ...args) => native.invoke(command, args[0] ?? {}) as never,
    listen: (listener) => native.listen((event) => listener(event as EngineEvent)),
  };
}
