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
  openssl(["req", "-x509", ...ec, "-days", "2", "-subj", "/CN=Mervo test authority", "-keyout", "ca.key", "-out", "ca.pem"]);
  openssl(["req", ...ec, "-subj", "/CN=127.0.0.1", "-keyout", "host.key", "-out", "host.csr"]);
  execFileSync("sh", ["-c", "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > host.ext"], { cwd: folder });
  openssl(["x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
    "-extfile", "host.ext", "-out", "host.pem"]);
}

/** Audio of the given length (a multiple of 30 seconds) as the service sends
 * it, fragmented MP4 at 320 kb/s: 30 seconds of noise encoded once and
 * repeated, so a long stream costs little to make. */
function makeStream(folder: string, seconds: number): Buffer {
  const ffmpeg = (args: string[]) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args], { cwd: folder });
  const fragmented = ["-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "1000000", "-f", "mp4"];
  ffmpeg(["-f", "lavfi", "-i", "anoisesrc=d=30:c=pink:a=0.1", "-c:a", "aac", "-b:a", "320k", ...fragmented, "part.m4a"]);
  ffmpeg(["-stream_loop", String(seconds / 30 - 1), "-i", "part.m4a", "-c", "copy", ...fragmented, "stream.m4a"]);
  return readFileSync(join(folder, "stream.m4a"));
}

/** Sends the stream at `pace` times real time, as a connection to the
 * service of that speed would, in small timed writes. */
function sendPaced(response: ServerResponse, stream: Buffer, seconds: number, pace: number): void {
  const bytesPerSecond = stream.length / (seconds / pace);
  const started = performance.now();
  let sent = 0;
  const sendDue = () => {
    if (response.destroyed) return;
    const due = Math.min(stream.length, Math.ceil(((performance.now() - started) / 1000) * bytesPerSecond));
    if (due > sent) response.write(stream.subarray(sent, due));
    sent = Math.max(sent, due);
    if (sent === stream.length) response.end();
    else setTimeout(sendDue, 50);
  };
  sendDue();
}

/** A host for a stream of the given length; with a pace, it sends at that
 * multiple of real time instead of at once. */
export async function startStreamHost(seconds: number, options: { pace?: number } = {}): Promise<StreamHost> {
  const folder = mkdtempSync(join(tmpdir(), "mervo-stream-host-"));
  makeCertificates(folder);
  const stream = makeStream(folder, seconds);
  const server: Server = createServer(
    { key: readFileSync(join(folder, "host.key")), cert: readFileSync(join(folder, "host.pem")) },
    (request, response) => {
      if (request.url !== "/stream") {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": "audio/mp4", "Content-Length": stream.length });
      if (options.pace) sendPaced(response, stream, seconds, options.pace);
      else response.end(stream);
    },
  );
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const { port } = server.address() as AddressInfo;
  return {
    address: `https://127.0.0.1:${port}/stream`,
    authority: join(folder, "ca.pem"),
    async close() {
      server.closeAllConnections();
      await new Promise<void>((closed) => server.close(() => closed()));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
