// A loopback HTTPS update server for the update tests: a manifest naming
// the offered version, and a release signed with a key made for this run
// (Mervo is told the key through MERVO_UPDATE_PUBLIC_KEY).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { makeCertificates } from "./streamHost";

const signRelease = resolve(import.meta.dirname, "../../../scripts/sign-release");

export interface ReleaseOptions {
  /** The version the manifest offers. */
  version: string;
  /** The bytes of the new executable. */
  executable: string;
  /** Signs other bytes than those served, as a tampered download would be. */
  badSignature?: boolean;
}

export interface UpdateHost {
  /** Environment for `mervo serve`: the server, its authority and the key. */
  env: Record<string, string>;
  /** The paths asked for, in order. */
  requests: string[];
  close(): Promise<void>;
}

function signed(folder: string, bytes: string): string {
  const file = join(folder, "release");
  writeFileSync(file, bytes);
  execFileSync(signRelease, [join(folder, "release-key.pem"), file]);
  return readFileSync(`${file}.sig`, "utf8");
}

export async function startUpdateServer(release: ReleaseOptions): Promise<UpdateHost> {
  const folder = mkdtempSync(join(tmpdir(), "mervo-update-host-"));
  makeCertificates(folder);
  execFileSync(
    "openssl",
    ["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "release-key.pem"],
    {
      cwd: folder,
      stdio: "ignore",
    },
  );
  const publicKey = execFileSync(signRelease, ["--public-key", join(folder, "release-key.pem")], {
    encoding: "utf8",
  }).trim();
  const signature = signed(folder, release.badSignature ? `${release.executable}tampered` : release.executable);
  const answers: Record<string, string> = {
    "/manifest": JSON.stringify({ version: release.version }),
    "/downloads/linux/latest": release.executable,
    "/downloads/linux/latest.sig": signature,
    "/": "<!doctype html><title>Mervo downloads</title>",
  };
  const requests: string[] = [];
  const server: Server = createServer(
    { key: readFileSync(join(folder, "host.key")), cert: readFileSync(join(folder, "host.pem")) },
    (request, response) => {
      requests.push(request.url ?? "");
      const body = answers[(request.url ?? "").split("?")[0]!];
      if (body === undefined) response.writeHead(404).end();
      else response.writeHead(200).end(body);
    },
  );
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const { port } = server.address() as AddressInfo;
  return {
    env: {
      MERVO_UPDATE_SERVER: `https://127.0.0.1:${port}`,
      MERVO_EXTRA_CA_CERTS: join(folder, "ca.pem"),
      MERVO_UPDATE_PUBLIC_KEY: publicKey,
    },
    requests,
    async close() {
      server.closeAllConnections();
      await new Promise<void>((closed) => server.close(() => closed()));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
