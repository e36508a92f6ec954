#!/usr/bin/env node
// The page's folder graph from the imports between files under src/, and
// every cycle in it, like the backend's scripts/check-layers --report. The
// layer order of ../layers.txt is enforced by the lint; this shows what the
// folders use of each other and fails (status 1) when any two of them reach
// each other round a cycle, or a folder is missing from the order. Tests and their helpers are left out: they stand
// above every folder.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { folderOf, isTest, pageRoot, readLayers } from "./layers.js";

const sources = join(pageRoot, "src");
const specifier = /(?:\bfrom\s*|\bimport\s*\(?\s*)"(\.{1,2}\/[^"]+)"/g;

function sourceFiles() {
  return readdirSync(sources, { recursive: true, encoding: "utf8" })
    .filter((path) => /\.tsx?$/.test(path))
    .map((path) => path.split("\\").join("/"))
    .filter((path) => !isTest(path));
}

/** How many imports lead from each folder to each other folder. */
function folderGraph() {
  const edges = new Map();
  for (const path of sourceFiles()) {
    const text = readFileSync(join(sources, path), "utf8");
    for (const [, target] of text.matchAll(specifier)) {
      const from = folderOf(path);
      const to = folderOf(
        relative(sources, join(sources, dirname(path), target))
          .split("\\")
          .join("/"),
      );
      if (from === to) continue;
      const key = `${from} -> ${to}`;
      edges.set(key, (edges.get(key) ?? 0) + 1);
    }
  }
  return edges;
}

/** The groups of two or more folders that reach each other (Tarjan's
 * strongly connected components). */
function cycles(edges) {
  const next = new Map();
  for (const key of edges.keys()) {
    const [from, to] = key.split(" -> ");
    next.set(from, [...(next.get(from) ?? []), to]);
    if (!next.has(to)) next.set(to, []);
  }
  const index = new Map();
  const low = new Map();
  const stack = [];
  const found = [];
  const visit = (folder) => {
    index.set(folder, index.size);
    low.set(folder, index.get(folder));
    stack.push(folder);
    for (const to of next.get(folder)) {
      if (!index.has(to)) visit(to);
      if (stack.includes(to)) low.set(folder, Math.min(low.get(folder), low.get(to)));
    }
    if (low.get(folder) !== index.get(folder)) return;
    const group = stack.splice(stack.indexOf(folder));
    if (group.length > 1) found.push(group.sort());
  };
  for (const folder of next.keys()) if (!index.has(folder)) visit(folder);
  return found;
}

const edges = folderGraph();
console.log("folder -> folder (imports)");
for (const [key, count] of [...edges].sort()) console.log(`  ${key} (${count})`);
const found = cycles(edges);
console.log(`${found.length} folder cycles`);
for (const group of found) console.log(`  ${group.join(" <-> ")}`);
const levels = readLayers();
const unlisted = [...new Set([...edges.keys()].flatMap((key) => key.split(" -> ")))].filter((f) => !levels.has(f));
for (const folder of unlisted) console.log(`folder ${folder} is not in layers.txt`);
process.exit(found.length > 0 || unlisted.length > 0 ? 1 : 0);
