// Reads the page's layer order (../layers.txt) for the lint config and the
// folder report.
import { readFileSync } from "node:fs";

export const pageRoot = new URL("..", import.meta.url).pathname;

/** Each folder's level, 0 for the bottom line, counting up. */
export function readLayers() {
  const levels = new Map();
  const lines = readFileSync(new URL("../layers.txt", import.meta.url), "utf8").split("\n");
  for (const line of lines) {
    const folders = line.split("#", 1)[0].split(/\s+/).filter(Boolean);
    if (folders.length === 0) continue;
    const level = new Set(levels.values()).size;
    for (const folder of folders) levels.set(folder, level);
  }
  return levels;
}

/** The folder a path under src/ belongs to; "main" for the files at its top. */
export function folderOf(relativePath) {
  const parts = relativePath.split("/");
  return parts.length > 1 ? parts[0] : "main";
}

export const isTest = (relativePath) => /\.test\.tsx?$/.test(relativePath) || folderOf(relativePath) === "test";
