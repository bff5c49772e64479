// Bundles the page's modules into one script with esbuild.
//   node build.mjs --juce <JUCE tree> --out <folder>
// The framework's web-side library is taken from the JUCE tree the plug-in is built with, never
// from a copy: the import name "juce-framework-frontend" resolves to that tree.
import * as esbuild from "esbuild";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

function argument(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) {
    console.error(`build.mjs: missing ${name}`);
    process.exit(2);
  }
  return process.argv[at + 1];
}

const juceTree = path.resolve(argument("--juce"));
const outDir = path.resolve(argument("--out"));
const juceLibrary = path.join(juceTree, "modules/juce_gui_extra/native/javascript/index.js");

await esbuild.build({
  entryPoints: [path.join(here, "src/main.js")],
  outfile: path.join(outDir, "bundle.js"),
  bundle: true,
  format: "iife",
  target: ["es2020"],
  // ASCII only: every other character is written as an escape, so the page reads right whatever
  // encoding the web view assumes for the bundle.
  charset: "ascii",
  legalComments: "none",
  logLevel: "warning",
  alias: { "juce-framework-frontend": juceLibrary },
});
