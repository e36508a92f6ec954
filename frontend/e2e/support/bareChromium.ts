// A Chromium driven through its debugging pipe with only the commands a
// measurement needs. The test driver keeps a network inspector on every page
// it opens; for a large response the inspector copies and decodes the whole
// body on the page's own thread, work that no listener's page does, and that
// falls on one side of a comparison only.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Readable, Writable } from "node:stream";
import { chromiumArgs, chromiumPath } from "./chromium";

type Message = { id?: number; result?: unknown; error?: { message: string } };

export class BareChromium {
  private readonly commands: Writable;
  private nextId = 0;
  private readonly waiting = new Map<number, (message: Message) => void>();
  private received = "";

  private constructor(
    private readonly child: ChildProcess,
    private readonly profile: string,
  ) {
    this.commands = child.stdio[3] as Writable;
    (child.stdio[4] as Readable).on("data", (chunk: Buffer) => this.receive(chunk.toString()));
  }

  static start(): BareChromium {
    const profile = mkdtempSync(join(tmpdir(), "mervo-bare-chromium-"));
    const child = spawn(
      chromiumPath,
      [...chromiumArgs, "--headless=new", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "about:blank"],
      { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
    );
    return new BareChromium(child, profile);
  }

  /** Messages on the pipe end with a NUL. */
  private receive(text: string) {
    this.received += text;
    for (let end = this.received.indexOf("\0"); end >= 0; end = this.received.indexOf("\0")) {
      const message = JSON.parse(this.received.slice(0, end)) as Message;
      this.received = this.received.slice(end + 1);
      if (message.id === undefined) continue;
      this.waiting.get(message.id)?.(message);
      this.waiting.delete(message.id);
    }
  }

  send<T = Record<string, unknown>>(method: string, params: object = {}, sessionId?: string): Promise<T> {
    const id = ++this.nextId;
    return new Promise<T>((resolve, reject) => {
      this.waiting.set(id, (message) =>
        message.error ? reject(new Error(`${method}: ${message.error.message}`)) : resolve(message.result as T),
      );
      this.commands.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    });
  }

  /** Opens the address in a fresh profile-less context of the given size,
   * with a script that runs before the page's own, and hands the page to
   * `use`; the context is gone afterwards. */
  async withPage<T>(
    address: string,
    size: { width: number; height: number },
    initScript: string,
    use: (evaluate: <R>(expression: string) => Promise<R>) => Promise<T>,
  ): Promise<T> {
    const { browserContextId } = await this.send<{ browserContextId: string }>("Target.createBrowserContext");
    try {
      const { targetId } = await this.send<{ targetId: string }>("Target.createTarget", {
        url: "about:blank",
        browserContextId,
        ...size,
      });
      const { sessionId } = await this.send<{ sessionId: string }>("Target.attachToTarget", {
        targetId,
        flatten: true,
      });
      await this.send(
        "Emulation.setDeviceMetricsOverride",
        { ...size, deviceScaleFactor: 1, mobile: false },
        sessionId,
      );
      await this.send("Page.enable", {}, sessionId);
      await this.send("Page.addScriptToEvaluateOnNewDocument", { source: initScript }, sessionId);
      await this.send("Page.navigate", { url: address }, sessionId);
      return await use(async <R>(expression: string) => {
        const answer = await this.send<{ result: { value: R }; exceptionDetails?: { text: string } }>(
          "Runtime.evaluate",
          { expression, awaitPromise: true, returnByValue: true },
          sessionId,
        );
        if (answer.exceptionDetails) throw new Error(`${expression}: ${answer.exceptionDetails.text}`);
        return answer.result.value;
      });
    } finally {
      await this.send("Target.disposeBrowserContext", { browserContextId });
    }
  }

  close() {
    this.child.kill();
    rmSync(this.profile, { recursive: true, force: true });
  }
}
