// The declaration of the bridge is itself checked: every schema in it compiles under a
// strict validator, and every example a command is called with in the C++ contract test
// fits that command's arguments.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import Ajv2020 from 'ajv/dist/2020';
import { describe, expect, test } from 'vitest';
import { AUTOMATION_COMMANDS, COMMAND_NAMES } from './commands';

// Vitest runs in ui/.
const declarationPath = resolve(process.cwd(), '../engine/app/commands.schema.json');
const declaration = JSON.parse(readFileSync(declarationPath, 'utf8'));
const ajv = new Ajv2020({ strict: true, allErrors: true });
ajv.addKeyword('commands').addKeyword('events');
ajv.addSchema(declaration);

describe('the declaration of the bridge', () => {
  test('names every command once, and the generated list follows it', () => {
    expect([...COMMAND_NAMES]).toEqual(Object.keys(declaration.commands));
    expect(AUTOMATION_COMMANDS).toContain('review_graded');
  });

  test.each(Object.keys(declaration.commands))('%s: its shapes compile and its examples fit', (name) => {
    const command = declaration.commands[name];
    expect(Object.keys(command).sort()).toEqual(expect.arrayContaining(['args', 'failures', 'result', 'service']));
    const args = ajv.getSchema(`tesmel-bridge#/commands/${name}/args`);
    expect(ajv.getSchema(`tesmel-bridge#/commands/${name}/result`)).toBeTypeOf('function');
    expect(args).toBeTypeOf('function');
    for (const example of command.examples ?? [{}]) {
      expect(args!(example), `${JSON.stringify(example)}: ${ajv.errorsText(args!.errors)}`).toBe(true);
    }
    for (const kind of command.failures) expect(declaration.$defs.FailureKind.enum).toContain(kind);
  });
});
