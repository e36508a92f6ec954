// Starts the real `mervo serve` for a test: a temporary home folder (so the
// data folder, the library file and the downloads are the test's own), the
// fake yt-dlp in place of the real one, and image addresses on loopback.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const repository = resolve(import.meta.dirname, "../../..");
export const mervoExecutable = process.env.MERVO_EXECUTABLE ?? join(repository, "build/mervo");
export const fakeYtDlp = join(repository, "backend/tests/fakes/yt-dlp");

/** A rule of the fake yt-dlp (see backend/tests/fakes/yt-dlp). */
export interface YtDlpRule {
  match?: string;
  stdout?: string;
  stderr?: string;
  exit?: number;
  delay?: number;
  write_output?: string;
  /** A file copied to the place named by -o. */
  copy_output?: string;
  /** Lines printed one at a time, `step_delay` seconds apart, while the file
   * named by -o grows; it takes its name at the end. */
  progress?: string[];
  step_delay?: number;
}

export interface MervoOptions {
  /** Text of ~/Mervo/library.json; no file when absent. */
  library?: string;
  /** Ids of songs whose audio file is on disk. */
  downloads?: string[];
  /** What the fake yt-dlp answers. */
  ytDlpRules?: YtDlpRule[];
  /** Replaces the fake yt-dlp, e.g. with a path where no file is. */
  ytDlpPath?: string;
  /** Where song artwork is served from (its origin is allowed by the page's policy). */
  thumbnailBase?: string;
  /** A PEM file of certificate authorities trusted besides the system's. */
  extraCACerts?: string;
  /** Runs this copy of the executable instead of the build's own (an update
   * replaces the file it runs from). */
  executable?: string;
  /** Further environment variables of the backend. */
  env?: Record<string, string>;
}

export interface Mervo {
  /** The address printed at start, with its #token= fragment. */
  readonly address: string;
  readonly origin: string;
  readonly token: string;
  readonly home: string;
  readonly dataDir: string;
  /** The argument lists of every yt-dlp run so far. */
  ytDlpCalls(): string[][];
  /** One line per request of the page so far: method, path, Range header
   * ("-" when none) and status. */
  requestLog(): string[];
  /** Calls an operation the way the page does. */
  call(operation: string, args?: unknown[]): Promise<Response>;
  /** Stops the server and starts a new one on the same home folder; the
   * address (and its token) changes. */
  restart(): Promise<void>;
  stop(): Promise<void>;
  /** Settles when the running server ends by itself (a restart of the app). */
  ended(): Promise<void>;
}

const startLine = /^Mervo is running at (\S+)/;

function prepareHome(options: MervoOptions): { home: string; dataDir: string } {
  const home = mkdtempSync(join(tmpdir(), "mervo-e2e-"));
  const dataDir = join(home, "Mervo");
  mkdirSync(join(dataDir, "audio"), { recursive: true });
  if (options.library !== undefined) writeFileSync(join(dataDir, "library.json"), options.library);
  for (const id of options.downloads ?? []) writeFileSync(join(dataDir, "audio", `${id}.m4a`), "audio");
  writeFileSync(join(home, "ytdlp-rules.json"), JSON.stringify(options.ytDlpRules ?? []));
  return { home, dataDir };
}

/** The lines of a log file; none while it does not exist yet. */
function lines(file: string): string[] {
  return existsSync(file)
    ? readFileSync(file, "utf8")
        .split("\n")
        .filter((line) => line !== "")
    : [];
}

function exited(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once("exit", () => done()));
}

/** Resolves with the address from the first line of standard output. */
function addressOf(child: ChildProcess, errors: () => string): Promise<string> {
  return new Promise((found, failed) => {
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (line) => {
      const match = startLine.exec(line);
      if (match) found(match[1]!);
      else failed(new Error(`unexpected first line from mervo serve: ${line}\n${errors()}`));
    });
    child.once("exit", (code, signal) =>
      failed(new Error(`mervo serve ended (${code ?? signal}) before it printed its address\n${errors()}`)),
    );
    child.once("error", failed);
  });
}

interface Running {
  child: ChildProcess;
  address: string;
}

async function launch(home: string, options: MervoOptions): Promise<Running> {
  let stderr = "";
  const child = spawn(options.executable ?? mervoExecutable, ["serve"], {
    env: {
      ...process.env,
      HOME: home,
      YT_DLP_PATH: options.ytDlpPath ?? fakeYtDlp,
      FAKE_YTDLP_SCRIPT: join(home, "ytdlp-rules.json"),
      FAKE_YTDLP_LOG: join(home, "ytdlp-calls.log"),
      // The page asks for the latest version at once; no test reaches out
      // for it unless it brings an update server of its own.
      MERVO_UPDATE_SERVER: "https://127.0.0.1:1",
      MERVO_REQUEST_LOG: join(home, "requests.log"),
      ...(options.thumbnailBase ? { MERVO_THUMBNAIL_BASE: options.thumbnailBase } : {}),
      ...(options.extraCACerts ? { MERVO_EXTRA_CA_CERTS: options.extraCACerts } : {}),
      ...options.env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stderr!.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  try {
    return { child, address: await addressOf(child, () => stderr) };
  } catch (error) {
    await end(child);
    throw error;
  }
}

async function end(child: ChildProcess): Promise<void> {
  child.kill("SIGTERM");
  await exited(child);
}

export async function startMervo(options: MervoOptions = {}): Promise<Mervo> {
  const { home, dataDir } = prepareHome(options);
  let running: Running;
  try {
    running = await launch(home, options);
  } catch (error) {
    rmSync(home, { recursive: true, force: true });
    throw error;
  }

  const url = () => new URL(running.address);
  const token = () => new URLSearchParams(url().hash.slice(1)).get("token") ?? "";
  const call = (operation: string, args: unknown[] = []) =>
    fetch(`${url().origin}/rpc/${operation}`, {
      method: "POST",
      // No idle connection may stay behind: stopping the server waits for them.
      headers: { "Content-Type": "application/json", "X-Mervo-Token": token(), Connection: "close" },
      body: JSON.stringify(args),
    });

  return {
    get address() {
      return running.address;
    },
    get origin() {
      return url().origin;
    },
    get token() {
      return token();
    },
    home,
    dataDir,
    ytDlpCalls: () => lines(join(home, "ytdlp-calls.log")).map((line) => JSON.parse(line) as string[]),
    requestLog: () => lines(join(home, "requests.log")),
    call,
    async restart() {
      await end(running.child);
      running = await launch(home, options);
    },
    ended: () => exited(running.child),
    async stop() {
      await end(running.child);
      rmSync(home, { recursive: true, force: true });
    },
  };
}
