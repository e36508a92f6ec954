// The backend hands the page a per-start token in the address fragment. The
// token authorises every call; it must not linger in the address bar, and it
// has to survive a reload, so it moves into session storage at once.

const tokenKey = "mervo.token";

let token: string | null = null;

function tokenFromFragment(): string | null {
  const fragment = window.location.hash.replace(/^#/, "");
  if (fragment === "") return null;
  return new URLSearchParams(fragment).get("token");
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

/** Takes the token from the address fragment (or from an earlier load of this
 * tab) and removes the fragment from the address bar. */
export function takeToken(): string {
  const fromFragment = tokenFromFragment();
  if (fromFragment !== null) {
    storeToken(fromFragment);
    stripFragment();
    token = fromFragment;
  } else if (token === null) {
    token = storedToken();
  }
  return token ?? "";
}

export function currentToken(): string {
  return token ?? takeToken();
}

async function exchangeToken(): Promise<void> {
  const response = await fetch("/session", {
    method: "POST",
    headers: { "X-Mervo-Token": takeToken() },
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

/** Test hook: forget the token and the session kept in memory. */
export function forgetToken() {
  token = null;
  session = undefined;
}
