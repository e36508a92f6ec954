// A loopback stand-in for the video service's thumbnail host: every address
// /vi/<id>.svg, and /vi/<id>/hqdefault.jpg as search results name them,
// answers a small picture whose colour follows the id, so
// covers differ from song to song without any network.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

/** FNV-1a, so ids that differ in one digit still get far-apart colours. */
function hueOf(text: string): number {
  let hash = 0x811c9dc5;
  for (const char of text) hash = Math.imul(hash ^ char.charCodeAt(0), 0x01000193) >>> 0;
  return hash % 360;
}

export function thumbnailPicture(id: string): string {
  const hue = hueOf(id);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180" viewBox="0 0 320 180">` +
    `<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">` +
    `<stop offset="0" stop-color="hsl(${hue} 70% 60%)"/><stop offset="1" stop-color="hsl(${(hue + 60) % 360} 60% 25%)"/>` +
    `</linearGradient></defs><rect width="320" height="180" fill="url(#g)"/>` +
    `<circle cx="160" cy="90" r="48" fill="hsl(${(hue + 180) % 360} 60% 70% / 0.5)"/></svg>`
  );
}

export interface ThumbnailHost {
  base: string;
  close(): Promise<void>;
}

export async function startThumbnailHost(): Promise<ThumbnailHost> {
  const server: Server = createServer((request, response) => {
    const match = /^\/vi\/([^/.]+)(?:\.svg|\/hqdefault\.jpg)$/.exec(request.url ?? "");
    if (!match) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": "image/svg+xml", "Cache-Control": "max-age=3600" });
    response.end(thumbnailPicture(match[1]!));
  });
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const { port } = server.address() as AddressInfo;
  return {
    base: `http://127.0.0.1:${port}`,
    close: () => new Promise((closed) => server.close(() => closed())),
  };
}
