import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterEach, beforeEach, expect } from "vitest";
import { resultsDir, test } from "./support/browser";
import { fakeDesktop, type Desktop } from "./support/desktop";
import { openFrame, sidebar } from "./support/frame";
import { mervoExecutable } from "./support/mervo";
import { startUpdateServer, type UpdateHost } from "./support/updateServer";

// The new release: answers --version, and leaves a mark when it is started.
const release = (mark: string) =>
  `#!/bin/sh\nif [ "$1" = --version ]; then echo "mervo 0.2.0"; exit 0; fi\ntouch '${mark}'\n`;

let folder: string;
let executable: string;
let desktop: Desktop;
let host: UpdateHost | undefined;
beforeEach(() => {
  // An update replaces the file it runs from, so each test runs a copy.
  folder = mkdtempSync(join(tmpdir(), "mervo-update-"));
  executable = join(folder, "mervo");
  copyFileSync(mervoExecutable, executable);
  execFileSync("chmod", ["755", executable]);
  desktop = fakeDesktop();
});
afterEach(async () => {
  await host?.close();
  host = undefined;
  desktop.remove();
  rmSync(folder, { recursive: true, force: true });
});

// Each test makes certificates and keys and starts a server and a page.
const updateTime = { timeout: 120_000 };

const updateButton = (page: Page) => sidebar(page).getByRole("button", { name: /^Update|^Downloading|^Restart/ });

test("offers the new version, downloads it, and restarts into it", updateTime, async ({ page, mervo }) => {
  const mark = join(folder, "started");
  host = await startUpdateServer({ version: "0.2.0", executable: release(mark) });
  const server = await mervo({ executable, env: { ...host.env, ...desktop.env } });
  await openFrame(page, server.address);

  const button = updateButton(page);
  await expect(button.textContent()).resolves.toBe("Update to v0.2.0");
  await page.screenshot({ path: join(resultsDir, "update-offered.png") });
  await button.click();
  await sidebar(page).getByRole("button", { name: "Restart to apply update" }).waitFor();
  expect(execFileSync(executable, ["--version"], { encoding: "utf8" })).toBe("mervo 0.2.0\n");

  await sidebar(page).getByRole("button", { name: "Restart to apply update" }).click();
  await server.ended();
  await expect.poll(() => existsSync(mark)).toBe(true);
});

test(
  "a release with a bad signature is refused, and the button then opens the download page",
  updateTime,
  async ({ page, mervo }) => {
    host = await startUpdateServer({
      version: "0.2.0",
      executable: release(join(folder, "started")),
      badSignature: true,
    });
    const before = readFileSync(executable);
    const server = await mervo({ executable, env: { ...host.env, ...desktop.env } });
    await openFrame(page, server.address);

    await updateButton(page).click();
    await expect(page.getByRole("alert").textContent()).resolves.toMatch(/^Update failed: update refused/);
    const failed = sidebar(page).getByRole("button", { name: "Update failed · download manually" });
    await failed.waitFor();
    expect(readFileSync(executable).equals(before)).toBe(true);

    const opened = page.waitForResponse((response) => response.url().endsWith("/rpc/OpenURL"));
    await failed.click();
    expect((await opened).status()).toBe(200);
    expect(desktop.openedAddresses()).toEqual([host.env.MERVO_UPDATE_SERVER]);
    await expect(failed.getAttribute("title")).resolves.toBe(
      `Opens ${new URL(host.env.MERVO_UPDATE_SERVER!).hostname}`,
    );
  },
);

test("with the same version on the server the version line shows", updateTime, async ({ page, mervo }) => {
  host = await startUpdateServer({ version: "0.1.0", executable: "" });
  const server = await mervo({ executable, env: host.env });
  await openFrame(page, server.address);
  await sidebar(page).getByText("Version 0.1.0").waitFor();
  await sidebar(page).getByRole("button", { name: "Check for updates" }).click();
  await sidebar(page).getByRole("status").getByText("Mervo is up to date").waitFor();
  await expect.poll(() => host!.requests.filter((path) => path.startsWith("/manifest")).length).toBe(2);
});
