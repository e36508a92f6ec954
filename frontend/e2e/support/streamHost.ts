// A loopback HTTPS stand-in for the video service's media servers: it serves
// fragmented AAC that ffmpeg made, under a certificate signed by
// a certificate authority made for this run (Mervo trusts it through
// MERVO_EXTRA_CA_CERTS, nothing else does).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface StreamHost {
  /** The https address of the stream. */
  address: string;
  /** PEM file of the authority that signed the host's certificate. */
  authority: string;
  close(): Promise<void>;
}

/** A certificate authority (ca.pem) and a certificate for 127.0.0.1 and
 * localhost signed by it (host.key, host.pem), made in the folder. */
export function makeCertificates(folder: string): void {
  const openssl = (args: string[]) => execFileSync("openssl", args, { cwd: folder, stdio: "ignore" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl([
    "req",
    "-x509",
    ...ec,
    "-days",
    "2",
    "-subj",
    "/CN=Mervo test authority",
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
  ]);
  openssl(["req", ...ec, "-subj", "/CN=127.0.0.1", "-keyout", "host.key", "-out", "host.csr"]);
  execFileSync("sh", ["-c", "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > host.ext"], { cwd: folder });
  openssl([
    "x509",
    "-req",
    "-in",
    "host.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-days",
    "2",
    "-extfile",
    "host.ext",
    "-out",
    "host.pem",
  ]);
}

/** Audio of the given length (a multiple of 30 seconds) as the service sends
 * it: fragmented MP4 whose index of fragments (sidx) stands at the front,
 * after the header. 30 seconds of noise encoded once and repeated, so a long
 * stream costs little to make. */
function makeStream(folder: string, seconds: number, bitrate: string): Buffer {
  const ffmpeg = (args: string[]) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { cwd: folder });
  const fragmented = [
    "-movflags",
    "+frag_keyframe+empty_moov+default_base_moof",
    "-frag_duration",
    "1000000",
    "-f",
    "mp4",
  ];
  const indexed = [
    "-movflags",
    "+frag_keyframe+default_base_moof+global_sidx+dash",
    "-frag_duration",
    "10000000",
    "-f",
    "mp4",
  ];
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "anoisesrc=d=30:c=pink:a=0.1",
    "-c:a",
    "aac",
    "-b:a",
    bitrate,
    ...fragmented,
    "part.m4a",
  ]);
  ffmpeg(["-stream_loop", String(seconds / 30 - 1), "-i", "part.m4a", "-c", "copy", ...indexed, "stream.m4a"]);
  return readFileSync(join(folder, "stream.m4a"));
}

/** The first byte of "Range: bytes=<n>-", 0 for any other request. */
function rangeStart(header: string | undefined, length: number): number {
  const start = Number(/^bytes=(\d+)-$/.exec(header ?? "")?.[1] ?? 0);
  return start < length ? start : 0;
}

/** Sends the stream at `pace` times real time, as a connection to the
 * service of that speed would, in small timed writes. */
function sendPaced(response: ServerResponse, stream: Buffer, bytesPerSecond: number, ended: () => void): void {
  const started = performance.now();
  let sent = 0;
  const sendDue = () => {
    if (response.destroyed) return;
    const due = Math.min(stream.length, Math.ceil(((performance.now() - started) / 1000) * bytesPerSecond));
    if (due > sent) response.write(stream.subarray(sent, due));
    sent = Math.max(sent, due);
    if (sent === stream.length) response.end(ended);
    else setTimeout(sendDue, 50);
  };
  sendDue();
}

export interface StreamHostOptions {
  /** Sends at this multiple of real time instead of at once. */
  pace?: number;
  /** The audio's bit rate, 320k by default. */
  bitrate?: string;
  /** Ends the first answer, unfinished, after this many bytes, and refuses
   * every later request with 403, as a host does whose address expired. */
  failAfter?: number;
}

/** A host for a stream of the given length that answers "bytes=<n>-" with
 * the stream from there; `requests` lists the Range headers it was sent. */
export async function startStreamHost(
  seconds: number,
  options: StreamHostOptions = {},
): Promise<StreamHost & { requests: string[] }> {
  const folder = mkdtempSync(join(tmpdir(), "mervo-stream-host-"));
  makeCertificates(folder);
  const stream = makeStream(folder, seconds, options.bitrate ?? "320k");
  const requests: string[] = [];
  const server: Server = createServer(
    { key: readFileSync(join(folder, "host.key")), cert: readFileSync(join(folder, "host.pem")) },
    (request, response) => {
      // A query is ignored: an element pointed straight at the host gets an
      // address of its own per turn, which no cache of the browser has seen.
      if (request.url?.split("?")[0] !== "/stream") {
        response.writeHead(404).end();
        return;
      }
      requests.push(request.headers.range ?? "");
      if (options.failAfter !== undefined && requests.length > 1) {
        response.writeHead(403).end();
        return;
      }
      const start = rangeStart(request.headers.range, stream.length);
      const head: Record<string, string | number> = {
        "Content-Type": "audio/mp4",
        "Content-Length": stream.length - start,
      };
      if (start > 0) head["Content-Range"] = `bytes ${start}-${stream.length - 1}/${stream.length}`;
      response.writeHead(start > 0 ? 206 : 200, head);
      const body =
        options.failAfter === undefined ? stream.subarray(start) : stream.subarray(start, start + options.failAfter);
      const ending = options.failAfter === undefined ? () => {} : () => response.destroy();
      if (options.pace) sendPaced(response, body, (stream.length / seconds) * options.pace, ending);
      else response.end(body, ending);
    },
  );
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const { port } = server.address() as AddressInfo;
  return {
    requests,
    address: `https://127.0.0.1:${port}/stream`,
    authority: join(folder, "ca.pem"),
    async close() {
      server.closeAllConnections();
      await new Promise<void>((closed) => server.close(() => closed()));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
