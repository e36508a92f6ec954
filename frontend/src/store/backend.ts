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

/** The JSON string of a long text, encoded in pieces with breaks between
 * them. Escaping works character by character, so the pieces join into the
 * text's one string; a piece never ends between the two halves of a
 * surrogate pair. */
async function longTextJson(text: string): Promise<string> {
  const breakIfDue = sliceBreaks();
  const pieces: string[] = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(start + pieceLength, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    pieces.push(JSON.stringify(text.slice(start, end)).slice(1, -1));
    start = end;
    const due = breakIfDue();
    if (due) await due;
  }
  return `"${pieces.join("")}"`;
}

async function argumentsJson(args: unknown[]): Promise<string> {
  if (!args.some((arg) => typeof arg === "string" && arg.length > pieceLength)) return JSON.stringify(args);
  const encoded: string[] = [];
  for (const arg of args) encoded.push(typeof arg === "string" ? await longTextJson(arg) : JSON.stringify(arg));
  return `[${encoded.join(",")}]`;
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
      body: await argumentsJson(args),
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
