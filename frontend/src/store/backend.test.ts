import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "./backend";
import { PiecedText, TextPiece } from "./piecedText";
import { forgetToken, startSession, takeToken } from "./session";

type Answer = { status: number; body: string; type?: string };

function answer({ status, body, type = "application/json" }: Answer) {
  return new Response(status === 204 ? null : body, {
    status,
    headers: { "Content-Type": type },
  });
}

let fetchMock: ReturnType<typeof vi.fn>;

function respondWith(a: Answer) {
  fetchMock.mockResolvedValue(answer(a));
}

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  sessionStorage.clear();
  forgetToken();
  history.replaceState(null, "", "/#token=secret-token");
  takeToken();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the token", () => {
  test("moves from the address fragment into session storage", () => {
    expect(window.location.hash).toBe("");
    expect(window.location.pathname).toBe("/");
    expect(sessionStorage.getItem("mervo.token")).toBe("secret-token");
  });

  test("survives a reload from session storage", () => {
    forgetToken();
    expect(takeToken()).toBe("secret-token");
  });

  test("is exchanged for the audio cookie", async () => {
    respondWith({ status: 204, body: "" });
    await startSession();
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("/session");
    expect(init.method).toBe("POST");
    expect(init.headers["X-Mervo-Token"]).toBe("secret-token");
  });

  test("is exchanged once for every caller, and again after a failure", async () => {
    fetchMock.mockResolvedValueOnce(answer({ status: 403, body: "forbidden", type: "text/plain" }));
    await expect(startSession()).rejects.toBe("forbidden");
    fetchMock.mockResolvedValueOnce(answer({ status: 204, body: "" }));
    await Promise.all([startSession(), startSession()]);
    await startSession();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe("a one-time code", () => {
  beforeEach(() => {
    sessionStorage.clear();
    forgetToken();
    history.replaceState(null, "", "/#code=one-time");
    takeToken();
  });

  const urls = () => fetchMock.mock.calls.map(([url]) => url as string);

  test("leaves the address bar and is traded once for the token that calls carry", async () => {
    expect(window.location.hash).toBe("");
    fetchMock.mockImplementation(async (url: string) =>
      url === "/token"
        ? answer({ status: 200, body: "real-token", type: "text/plain" })
        : answer({ status: 200, body: "[]" }),
    );
    await Promise.all([backend.Downloaded(), backend.Search("x")]);
    expect(urls().filter((url) => url === "/token")).toHaveLength(1);
    const [, tokenInit] = fetchMock.mock.calls.find(([url]) => url === "/token")!;
    expect(tokenInit.headers["X-Mervo-Code"]).toBe("one-time");
    for (const [url, init] of fetchMock.mock.calls) {
      if (url !== "/token") expect(init.headers["X-Mervo-Token"]).toBe("real-token");
    }
    expect(sessionStorage.getItem("mervo.token")).toBe("real-token");
  });

  test("that is refused fails every call with the reason, and no call goes out", async () => {
    fetchMock.mockResolvedValue(answer({ status: 403, body: "forbidden: used", type: "text/plain" }));
    await expect(backend.Downloaded()).rejects.toBe("forbidden: used");
    await expect(backend.Search("x")).rejects.toBe("forbidden: used");
    expect(urls()).toEqual(["/token"]);
  });
});

describe("a call", () => {
  test("posts its arguments as a JSON array with the token", async () => {
    respondWith({ status: 200, body: "[]" });
    await backend.Download("dQw4w9WgXcQ", 2147483648);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("/rpc/Download");
    expect(init.method).toBe("POST");
    expect(init.headers["Content-Type"]).toBe("application/json");
    expect(init.headers["X-Mervo-Token"]).toBe("secret-token");
    expect(init.body).toBe('["dQw4w9WgXcQ",2147483648]');
  });

  test("with a text in pieces sends what JSON.stringify sends for the whole, also when pieces come again", async () => {
    respondWith({ status: 200, body: "null" });
    const pieces = ['{"a":"', 'x"\\\n\u0001é🎵\u2028', "", '"}', "y".repeat(600_000)].map(
      (text) => new TextPiece(text),
    );
    const texts = [new PiecedText(pieces), new PiecedText([pieces[4]!, ...pieces, pieces[1]!])];
    for (const text of texts) {
      fetchMock.mockClear();
      respondWith({ status: 200, body: "null" });
      await backend.SaveLibrary(text);
      const body = fetchMock.mock.calls[0]![1].body as Blob;
      expect(await body.text()).toBe(JSON.stringify([String(text)]));
    }
  });

  test("with a long plain text sends its JSON", async () => {
    respondWith({ status: 200, body: "null" });
    const text = 'a"\\é🎵'.repeat(20_000);
    await backend.SaveLibrary(text);
    expect(fetchMock.mock.calls[0]![1].body).toBe(JSON.stringify([text]));
  });

  test("without arguments sends an empty array", async () => {
    respondWith({ status: 200, body: "[]" });
    await backend.MissingTools();
    expect(fetchMock.mock.calls[0]![1].body).toBe("[]");
  });

  test.each([
    ["an object", '{"current":"0.1.0","latest":""}', { current: "0.1.0", latest: "" }],
    ["null", "null", null],
    ["a string", '""', ""],
    ["a number", "0", 0],
  ])("fulfils with %s decoded from JSON", async (_, body, expected) => {
    respondWith({ status: 200, body });
    await expect(backend.Version()).resolves.toEqual(expected);
  });

  test.each([
    [422, "yt-dlp failed: Video unavailable"],
    [400, "error parsing arguments: expected a whole number"],
    [403, "forbidden"],
    [404, "unknown operation"],
    [500, "internal error"],
  ])("answered with %i rejects with exactly the text", async (status, text) => {
    respondWith({ status, body: text, type: "text/plain; charset=utf-8" });
    const rejection = await backend.TrimCache(1).catch((reason) => reason);
    expect(rejection).toBe(text);
    expect(typeof rejection).toBe("string");
  });

  test("with an answer that is not JSON rejects with a string", async () => {
    respondWith({ status: 200, body: "<html>" });
    await expect(backend.Version()).rejects.toEqual(expect.any(String));
  });

  test("that cannot reach the backend rejects with a string", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(backend.Search("x")).rejects.toBe("Failed to fetch");
  });
});
