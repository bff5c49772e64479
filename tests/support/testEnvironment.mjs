// Checks that every test ctest knows in this build folder runs with each variable of the tests'
// environment: node testEnvironment.mjs <ctest> <NAME=value>...
// A test registered without one (a list whose `;` split on its way to ctest, say) would run with
// the machine's fonts or in the real home folder, and nothing else would show it.
import { execFileSync } from "node:child_process";

const [ctest, ...wanted] = process.argv.slice(2);
const listed = JSON.parse(execFileSync(ctest, ["--show-only=json-v1"], { encoding: "utf8", maxBuffer: 256 << 20 }));

const environmentOf = (test) => (test.properties || []).find((p) => p.name === "ENVIRONMENT")?.value || [];
const lacking = listed.tests
  .map((test) => ({ name: test.name, missing: wanted.filter((v) => !environmentOf(test).includes(v)) }))
  .filter((t) => t.missing.length > 0);

for (const t of lacking) console.error(`${t.name} runs without ${t.missing.join(", ")}`);
console.log(`${listed.tests.length - lacking.length} of ${listed.tests.length} tests run in the tests' environment`);
process.exit(lacking.length === 0 && listed.tests.length > 0 ? 0 : 1);
