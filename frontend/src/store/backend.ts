// One wrapper per backend operation. Nothing else in the page knows how a
// call travels: a failed call rejects with the backend's message as a plain
// string, which callers show after a prefix of their own.

import type { ImportedPlaylist, Song, Track, VersionInfo } from "./records";
import { currentToken } from "./session";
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
      body: JSON.stringify(args),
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
export const Version = () => call<VersionInfo>("Version");
