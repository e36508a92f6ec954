// One wrapper per backend operation. Nothing else in the page knows how a
// call travels: a failed call rejects with the backend's message as a plain
// string, which callers show after a prefix of their own.

import type { ImportedPlaylist, Song, Track, VersionInfo } from "./records";
import { currentToken } from "./session";
import { sliceBreaks } from "./slices";
export type { ImportedPlaylist, Song, Track, VersionInfo } from "./records";

async function failureText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return `${response.status} ${response.statusText}`;
  }
}

/** Rejections are always plain strings, also when the transport fails. */
const asText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Texts longer than this (the library document) are encoded a piece at a
 * time, so that sending one never holds the page for long. */
const pieceLength = 64 * 1024;

const encoder = new TextEncoder();
/** UTF-8 bytes. The encoder always gives a buffer of its own, never a shared one. */
const utf8 = (text: string) => encoder.encode(text) as Uint8Array<ArrayBuffer>;

/** The JSON string of a long text as UTF-8 bytes, escaped and encoded in
 * pieces with breaks between them, so that neither the escaping nor the
 * encoding (which fetch would otherwise do at once for a text body) holds
 * the page. Escaping works character by character, so the pieces join into
 * the text's one string; a piece never ends between the two halves of a
 * surrogate pair. */
async function longTextJson(text: string, breakIfDue: () => Promise<void> | undefined) {
  const pieces = [utf8('"')];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + pieceLength, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    pieces.push(utf8(JSON.stringify(text.slice(start, end)).slice(1, -1)));
    start = end;
    const due = breakIfDue();
    if (due) await due;
  }
  pieces.push(utf8('"'));
  return pieces;
}

/** The body of a call: the arguments' JSON, as bytes when a long text is
 * among them. */
async function argumentsBody(args: unknown[]): Promise<string | Blob> {
  if (!args.some((arg) => typeof arg === "string" && arg.length > pieceLength)) return JSON.stringify(args);
  const breakIfDue = sliceBreaks();
  const parts = [utf8("[")];
  for (const [index, arg] of args.entries()) {
    if (index > 0) parts.push(utf8(","));
    if (typeof arg === "string") parts.push(...(await longTextJson(arg, breakIfDue)));
    else parts.push(utf8(JSON.stringify(arg)));
  }
  parts.push(utf8("]"));
  return new Blob(parts);
}

async function call<T>(operation: string, ...args: unknown[]): Promise<T> {
  let response: Response;
  try {
    const token = await currentToken();
    response = await fetch(`/rpc/${operation}`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        "X-Mervo-Token": token,
      },
      body: await argumentsBody(args),
    });
  } catch (error) {
    throw asText(error);
  }
  if (response.status !== 200) throw await failureText(response);
  try {
    return (await response.json()) as T;
  } catch (error) {
    throw asText(error);
  }
}

export const DeleteDownload = (id: string) => call<null>("DeleteDownload", id);
export const DiskUsage = () => call<number>("DiskUsage");
export const Download = (id: string, cacheLimit: number) =>
  call<string[]>("Download", id, cacheLimit);
export const Downloaded = () => call<string[]>("Downloaded");
export const InstallTools = () => call<null>("InstallTools");
export const LoadLibrary = () => call<string>("LoadLibrary");
export const Match = (track: Track) => call<Song>("Match", track);
export const MissingTools = () => call<string[]>("MissingTools");
export const OpenURL = (address: string) => call<null>("OpenURL", address);
export const PickPlaylists = () => call<string[] | null>("PickPlaylists");
export const PrepareStream = (id: string) => call<null>("PrepareStream", id);
export const ReadPlaylist = (path: string) =>
  call<ImportedPlaylist>("ReadPlaylist", path);
export const Restart = () => call<null>("Restart");
export const SaveLibrary = (document: string) =>
  call<null>("SaveLibrary", document);
export const Search = (query: string) => call<Song[]>("Search", query);
export const TrimCache = (cacheLimit: number) =>
  call<string[]>("TrimCache", cacheLimit);
export const Update = () => call<null>("Update");
/** The update server's address, whose root is the manual download page. */
export const UpdateServer = () => call<string>("UpdateServer");
export const Version = () => call<VersionInfo>("Version");
