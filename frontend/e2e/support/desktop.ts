// Stand-ins for the desktop's own programs, so the browser tests reach the
// file dialog and the browser opener through the product's real code: the
// backend runs them from PATH as it would run the real ones.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface Desktop {
  /** Environment for `mervo serve` that turns its desktop services on. */
  env: Record<string, string>;
  /** The files the next file dialog answers with; none means it is cancelled. */
  answerFileDialog(paths: string[] | null): void;
  /** The addresses handed to the system's browser, in order. */
  openedAddresses(): string[];
  remove(): void;
}

function script(path: string, text: string) {
  writeFileSync(path, `#!/bin/sh\n${text}`);
  chmodSync(path, 0o755);
}

export function fakeDesktop(): Desktop {
  const folder = mkdtempSync(join(tmpdir(), "mervo-desktop-"));
  const answer = join(folder, "dialog-answer");
  const opened = join(folder, "opened.log");
  // zenity prints one chosen path per line, and exits with 1 when cancelled.
  script(join(folder, "zenity"), `[ -f '${answer}' ] || exit 1\ncat '${answer}'\n`);
  script(join(folder, "xdg-open"), `printf '%s\\n' "$1" >> '${opened}'\n`);
  return {
    env: { PATH: `${folder}:${process.env.PATH}`, MERVO_DESKTOP_SERVICES: "1" },
    answerFileDialog(paths) {
      if (paths === null) rmSync(answer, { force: true });
      else writeFileSync(answer, paths.map((path) => `${path}\n`).join(""));
    },
    openedAddresses: () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
