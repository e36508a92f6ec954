// The backend hands the page a per-start token in the address fragment, or,
// when the address was on a command line that other local users can read, a
// one-time code that the page trades for the token. The token authorises
// every call; it must not linger in the address bar, and it has to survive a
// reload, so it moves into session storage at once.

const tokenKey = "mervo.token";

let token: string | null = null;
let pendingCode: string | null = null;
let redemption: Promise<string> | undefined;

function fragmentParameters(): URLSearchParams | null {
  const fragment = window.location.hash.replace(/^#/, "");
  return fragment === "" ? null : new URLSearchParams(fragment);
}

function storedToken(): string | null {
  try {
    return window.sessionStorage.getItem(tokenKey);
  } catch {
    return null;
  }
}

function storeToken(value: string) {
  try {
    window.sessionStorage.setItem(tokenKey, value);
  } catch {
    // The token still lives in memory for this page life.
  }
}

function stripFragment() {
  const { pathname, search } = window.location;
  window.history.replaceState(window.history.state, "", pathname + search);
}

/** Takes the token or the one-time code from the address fragment (or the
 * token from an earlier load of this tab) and removes the fragment from the
 * address bar. A code is redeemed by the first caller of currentToken. */
export function takeToken(): string {
  const parameters = fragmentParameters();
  const fromFragment = parameters?.get("token") ?? null;
  const code = parameters?.get("code") ?? null;
  if (fromFragment !== null || code !== null) stripFragment();
  if (fromFragment !== null) {
    storeToken(fromFragment);
    token = fromFragment;
  } else if (code !== null) {
    pendingCode = code;
  } else if (token === null) {
    token = storedToken();
  }
  return token ?? "";
}

async function redeemCode(code: string): Promise<string> {
  const response = await fetch("/token", {
    method: "POST",
    headers: { "X-Mervo-Code": code },
    credentials: "same-origin",
  });
  if (!response.ok) throw await response.text();
  const value = await response.text();
  storeToken(value);
  token = value;
  return value;
}

/** The token for a call. A one-time code is redeemed once, by the first
 * caller; every caller waits for that, and a failed redemption (the code was
 * used by someone else or has expired) fails every call with its reason. */
export function currentToken(): Promise<string> {
  if (token === null && redemption === undefined) takeToken();
  if (pendingCode !== null) {
    const code = pendingCode;
    pendingCode = null;
    redemption = redeemCode(code);
  }
  return redemption ?? Promise.resolve(token ?? "");
}

async function exchangeToken(): Promise<void> {
  const response = await fetch("/session", {
    method: "POST",
    headers: { "X-Mervo-Token": await currentToken() },
    credentials: "same-origin",
  });
  if (!response.ok) throw await response.text();
}

let session: Promise<void> | undefined;

/** The audio element cannot send headers, so the token is exchanged once for
 * the cookie that the audio route asks for. Every caller (the boot, and the
 * player before its first song) shares that one exchange; a failed exchange
 * is tried again by the next caller. */
export function startSession(): Promise<void> {
  session ??= exchangeToken().catch((reason: unknown) => {
    session = undefined;
    throw reason;
  });
  return session;
}

/** Test hook: forget the token, the code and the session kept in memory. */
export function forgetToken() {
  token = null;
  pendingCode = null;
  redemption = undefined;
  session = undefined;
}
