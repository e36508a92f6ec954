// One wrapper per backend operation. Nothing else in the page knows how a
// call travels: a failed call rejects with the backend's message as a plain
// string, which callers show after a prefix of their own.

import { keptFor } from "./kept";
import { PiecedText, type TextPiece } from "./piecedText";
import type { ImportedPlaylist, Song, Track, TrackCandidates, TrimPlan, VersionInfo } from "./records";
import { currentToken } from "./session";
import { sliceBreaks } from "./slices";
export type { ImportedPlaylist, Song, Track, TrackCandidates, TrimPlan, VersionInfo } from "./records";

async function failureText(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return `${response.status} ${response.statusText}`;
  }
}

/** Rejections are always plain strings, also when the transport fails. */
const asText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const encoder = new TextEncoder();
/** UTF-8 bytes. The encoder always gives a buffer of its own, never a shared one. */
const utf8 = (text: string) => encoder.encode(text) as Uint8Array<ArrayBuffer>;

/** Each piece of a long text as it stands inside the call's JSON string, as
 * UTF-8: escaped and encoded once, when the piece is first sent, and kept
 * for as long as the piece lives. Escaping works character by character, so
 * the escaped pieces join into the escaped whole. */
const escapedPieces = new WeakMap<TextPiece, Uint8Array<ArrayBuffer>>();

const escapedPiece = (piece: TextPiece) =>
  keptFor(escapedPieces, piece, () => utf8(JSON.stringify(piece.text).slice(1, -1)));

/** Bytes copied into one part of the body at a time. Copying is the one cost
 * that grows with the text, so it is done a part at a time with breaks
 * between; a few large parts keep the final joining cheap, where a part for
 * every piece would make it cost more than the copying. */
const bodyPartBytes = 512 * 1024;

/** Joins byte pieces into a few Blobs of about bodyPartBytes, one at a time
 * with breaks between them. */
class BodyParts {
  readonly parts: Blob[] = [];
  private pending: Uint8Array<ArrayBuffer>[] = [];
  private pendingBytes = 0;

  constructor(private readonly breakIfDue: () => Promise<void> | undefined) {}

  async add(bytes: Uint8Array<ArrayBuffer>): Promise<void> {
    this.pending.push(bytes);
    this.pendingBytes += bytes.length;
    if (this.pendingBytes >= bodyPartBytes) this.flush();
    const due = this.breakIfDue();
    if (due) await due;
  }

  flush(): void {
    if (this.pending.length === 0) return;
    this.parts.push(new Blob(this.pending));
    this.pending = [];
    this.pendingBytes = 0;
  }
}

/** The body of a call: the arguments' JSON, as bytes joined from kept pieces
 * when a long text is among them. Sending a large library after a small
 * change then only escapes the changed pieces, and the copying of the rest
 * is done in slices with breaks between them. */
async function argumentsBody(args: unknown[]): Promise<string | Blob> {
  if (!args.some((arg) => arg instanceof PiecedText)) return JSON.stringify(args);
  const body = new BodyParts(sliceBreaks());
  for (const [index, arg] of args.entries()) {
    const before = index === 0 ? "[" : ",";
    if (!(arg instanceof PiecedText)) {
      await body.add(utf8(before + JSON.stringify(arg)));
      continue;
    }
    await body.add(utf8(`${before}"`));
    for (const piece of arg.pieces) await body.add(escapedPiece(piece));
    await body.add(utf8('"'));
  }
  await body.add(utf8("]"));
  body.flush();
  return new Blob(body.parts);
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

export const CancelDownload = (id: string) => call<null>("CancelDownload", id);
export const DeleteDownload = (id: string) => call<null>("DeleteDownload", id);
export const DiskUsage = () => call<number>("DiskUsage");
export const Download = (id: string, cacheLimit: number) => call<string[]>("Download", id, cacheLimit);
/** How far each running download is, in whole percent by id. */
export const DownloadProgress = () => call<Record<string, number>>("DownloadProgress");
export const Downloaded = () => call<string[]>("Downloaded");
export const InstallTools = () => call<null>("InstallTools");
export const LoadLibrary = () => call<string>("LoadLibrary");
/** The command that installs the missing tools where Mervo can't install
 * them itself; "" where it can. */
export const ManualInstallCommand = () => call<string>("ManualInstallCommand");
export const Match = (track: Track) => call<Song>("Match", track);
/** The scored candidates behind `Match`'s answer, from the same search. */
export const MatchCandidates = (track: Track) => call<TrackCandidates>("MatchCandidates", track);
export const MissingTools = () => call<string[]>("MissingTools");
export const OpenURL = (address: string) => call<null>("OpenURL", address);
export const PickPlaylists = () => call<string[] | null>("PickPlaylists");
export const PrepareStream = (id: string) => call<null>("PrepareStream", id);
export const ReadPlaylist = (path: string) => call<ImportedPlaylist>("ReadPlaylist", path);
export const Restart = () => call<null>("Restart");
/** The document arrives in pieces from the saver, or as one text. */
export const SaveLibrary = (document: string | PiecedText) => call<null>("SaveLibrary", document);
export const Search = (query: string) => call<Song[]>("Search", query);
export const TrimCache = (cacheLimit: number) => call<string[]>("TrimCache", cacheLimit);
/** What TrimCache would remove at this limit; removes nothing. */
export const TrimPreview = (cacheLimit: number) => call<TrimPlan>("TrimPreview", cacheLimit);
export const Update = () => call<null>("Update");
/** The update server's address, whose root is the manual download page. */
export const UpdateServer = () => call<string>("UpdateServer");
export const Version = () => call<VersionInfo>("Version");
