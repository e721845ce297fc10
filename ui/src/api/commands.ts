// Every command the engine answers on the bridge, with its arguments, its result and the
// failure kinds it may answer with, and every event it pushes: generated from the one
// declaration, engine/app/commands.schema.json (see docs/architecture.md, "The bridge").
export * from './bridge.generated';
import type { Commands } from './bridge.generated';

export type CommandName = keyof Commands;
