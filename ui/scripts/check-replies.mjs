// Checks replies of the engine's command table against the declaration of the bridge, for
// the C++ contract test (tests/app_sync/bridge_contract_test.cpp):
//   node ui/scripts/check-replies.mjs REPLIES.json
// REPLIES.json: {"registered": [names], "calls": [{command, args, expect, reply}]} where
// `expect` is "valid" (args fit the declaration) or "invalid" (they do not), and `reply` is
// the bridge's envelope: {ok: true, value} or {ok: false, error: {kind, message, forLearner}}.
// Prints one line per problem and exits 1 when there is any.
import { readFileSync } from 'node:fs';
import Ajv2020 from 'ajv/dist/2020.js';
import { DECLARATION } from './bridge-types.mjs';

const declaration = JSON.parse(readFileSync(DECLARATION, 'utf8'));
const { registered, calls } = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const ajv = new Ajv2020({ strict: true, allErrors: true });
ajv.addKeyword('commands').addKeyword('events');
ajv.addSchema(declaration);
const errorShape = ajv.compile({
  type: 'object', additionalProperties: false, required: ['kind', 'message', 'forLearner'],
  properties: { kind: { $ref: 'tesmel-bridge#/$defs/FailureKind' }, message: { type: 'string', minLength: 1 }, forLearner: { type: 'boolean' } },
});

const problems = [];
const declared = Object.keys(declaration.commands).sort();
const seen = [...registered].sort();
for (const name of declared) if (!seen.includes(name)) problems.push(`${name}: declared but not registered`);
for (const name of seen) if (!declared.includes(name)) problems.push(`${name}: registered but not declared`);

const called = new Set();
for (const { command, args, expect, reply } of calls) {
  const where = `${command} ${JSON.stringify(args)}`;
  const spec = declaration.commands[command];
  if (!spec) continue;
  called.add(command);
  const argsFit = ajv.getSchema(`tesmel-bridge#/commands/${command}/args`)(args);
  if (argsFit !== (expect === 'valid')) problems.push(`${where}: the test meant these arguments to be ${expect}`);
  if (reply.ok) {
    if (expect === 'invalid') problems.push(`${where}: accepted arguments the declaration refuses`);
    const result = ajv.getSchema(`tesmel-bridge#/commands/${command}/result`);
    if (!result(reply.value)) problems.push(`${where}: result ${JSON.stringify(reply.value)}: ${ajv.errorsText(result.errors)}`);
  } else if (!errorShape(reply.error)) {
    problems.push(`${where}: failure ${JSON.stringify(reply.error)}: ${ajv.errorsText(errorShape.errors)}`);
  } else if (expect === 'invalid' && reply.error.kind !== 'invalidArgument') {
    problems.push(`${where}: refused with ${reply.error.kind}, not invalidArgument`);
  } else if (!spec.failures.includes(reply.error.kind)) {
    problems.push(`${where}: failed with ${reply.error.kind} (${reply.error.message}), not a declared failure (${spec.failures})`);
  }
}
for (const name of registered) if (!called.has(name)) problems.push(`${name}: never called`);

for (const problem of problems) console.log(problem);
console.log(`${calls.length} replies checked, ${problems.length} problems`);
process.exit(problems.length ? 1 : 0);
